#include "veltra/core/shared/theme/color_schemes.h"

namespace veltra::core {

const ColorScheme& lightColorScheme() {
  static const ColorScheme scheme{
      Brightness::light,
      Color(0xFF003292),  // primary
      Color(0xFFFFFFFF),  // onPrimary
      Color(0xFFDBE1FF),  // primaryContainer
      Color(0xFF02174B),  // onPrimaryContainer
      Color(0xFF595E72),  // secondary
      Color(0xFFFFFFFF),  // onSecondary
      Color(0xFFDDE1F9),  // secondaryContainer
      Color(0xFF161B2C),  // onSecondaryContainer
      Color(0xFF745470),  // tertiary
      Color(0xFFFFFFFF),  // onTertiary
      Color(0xFFFFD6F7),  // tertiaryContainer
      Color(0xFF2B122A),  // onTertiaryContainer
      Color(0xFFBA1A1A),  // error
      Color(0xFFFFFFFF),  // onError
      Color(0xFFFFDAD6),  // errorContainer
      Color(0xFF410002),  // onErrorContainer
      Color(0xFFFAF8FF),  // surface
      Color(0xFF1A1B21),  // onSurface
      Color(0xFFDAD9E0),  // surfaceDim
      Color(0xFFFAF8FF),  // surfaceBright
      Color(0xFFFFFFFF),  // surfaceContainerLowest
      Color(0xFFF4F3FA),  // surfaceContainerLow
      Color(0xFFEEEDF4),  // surfaceContainer
      Color(0xFFE9E7EF),  // surfaceContainerHigh
      Color(0xFFE3E1E9),  // surfaceContainerHighest
      Color(0xFF45464F),  // onSurfaceVariant
      Color(0xFF767680),  // outline
      Color(0xFFC6C6D0),  // outlineVariant
      Color(0xFF000000),  // shadow
      Color(0xFF000000),  // scrim
      Color(0xFF2F3036),  // inverseSurface
      Color(0xFFF1F0F7),  // onInverseSurface
      Color(0xFFB5C4FF),  // inversePrimary
      Color(0xFF4C5C92),  // surfaceTint
  };
  return scheme;
}

const ColorScheme& darkColorScheme() {
  static const ColorScheme scheme{
      Brightness::dark,
      Color(0xFFFFA600),  // primary
      Color(0xFF462A00),  // onPrimary
      Color(0xFF643F00),  // primaryContainer
      Color(0xFFFFDDB6),  // onPrimaryContainer
      Color(0xFFDEC2A2),  // secondary
      Color(0xFF3F2D17),  // onSecondary
      Color(0xFF575656),  // secondaryContainer
      Color(0xFFFFFFFF),  // onSecondaryContainer
      Color(0xFFBACD9F),  // tertiary
      Color(0xFF263514),  // onTertiary
      Color(0xFF3C4C28),  // tertiaryContainer
      Color(0xFFD6E9B9),  // onTertiaryContainer
      Color(0xFFFFB4AB),  // error
      Color(0xFF690005),  // onError
      Color(0xFF93000A),  // errorContainer
      Color(0xFFFFDAD6),  // onErrorContainer
      Color(0xFF1E1E1E),  // surface
      Color(0xFFCDCDCD),  // onSurface
      Color(0xFF17130E),  // surfaceDim
      Color(0xFF3E3833),  // surfaceBright
      Color(0xFF110E09),  // surfaceContainerLowest
      Color(0xFF232323),  // surfaceContainerLow
      Color(0xFF2A2A2A),  // surfaceContainer
      Color(0xFF313131),  // surfaceContainerHigh
      Color(0xFF383838),  // surfaceContainerHighest
      Color(0xFFD3D3D3),  // onSurfaceVariant
      Color(0xFF9A9999),  // outline
      Color(0xFF565656),  // outlineVariant
      Color(0xFF000000),  // shadow
      Color(0xFF000000),  // scrim
      Color(0xFFEBE1D9),  // inverseSurface
      Color(0xFF1F1B16),  // onInverseSurface
      Color(0xFF845400),  // inversePrimary
      Color(0xFFFFB95A),  // surfaceTint
  };
  return scheme;
}

const ColorScheme& darkSetLightColorScheme() {
  static const ColorScheme scheme{
      Brightness::light,
      Color(0xFF845400),  // primary
      Color(0xFFFFFFFF),  // onPrimary
      Color(0xFFEBE1D9),  // primaryContainer
      Color(0xFF4C4640),  // onPrimaryContainer
      Color(0xFF705B40),  // secondary
      Color(0xFFFFFFFF),  // onSecondary
      Color(0xFFFCDEBC),  // secondaryContainer
      Color(0xFF271905),  // onSecondaryContainer
      Color(0xFF53643E),  // tertiary
      Color(0xFFFFFFFF),  // onTertiary
      Color(0xFFD6E9B9),  // tertiaryContainer
      Color(0xFF121F03),  // onTertiaryContainer
      Color(0xFFBA1A1A),  // error
      Color(0xFFFFFFFF),  // onError
      Color(0xFFFFDAD6),  // errorContainer
      Color(0xFF410002),  // onErrorContainer
      Color(0xFFFFF8F4),  // surface
      Color(0xFF1F1B16),  // onSurface
      Color(0xFFE2D8D0),  // surfaceDim
      Color(0xFFFFF8F4),  // surfaceBright
      Color(0xFFFFFFFF),  // surfaceContainerLowest
      Color(0xFFFCF2EA),  // surfaceContainerLow
      Color(0xFFF6ECE4),  // surfaceContainer
      Color(0xFFF0E6DE),  // surfaceContainerHigh
      Color(0xFFEBE1D9),  // surfaceContainerHighest
      Color(0xFF504539),  // onSurfaceVariant
      Color(0xFF827568),  // outline
      Color(0xFFD4C4B4),  // outlineVariant
      Color(0xFF000000),  // shadow
      Color(0xFF000000),  // scrim
      Color(0xFF35302A),  // inverseSurface
      Color(0xFFF9EFE7),  // onInverseSurface
      Color(0xFFFFB95A),  // inversePrimary
      Color(0xFF845400),  // surfaceTint
  };
  return scheme;
}

ColorSchemeExtension ColorSchemeExtension::lerp(const ColorSchemeExtension*, double) const {
  return ColorSchemeExtension{};
}

}  // namespace veltra::core
