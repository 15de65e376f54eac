#pragma once
// The colour roles of the two themes and the extra colours both share.

#include <optional>

#include "veltra/core/shared/models/color.h"

namespace veltra::core {

enum class Brightness { light, dark };

struct ColorScheme {
  Brightness brightness;
  Color primary, onPrimary, primaryContainer, onPrimaryContainer;
  Color secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Color tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  Color error, onError, errorContainer, onErrorContainer;
  Color surface, onSurface, surfaceDim, surfaceBright, surfaceContainerLowest;
  std::optional<Color> surfaceContainerLow;
  Color surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
  std::optional<Color> onSurfaceVariant;
  Color outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;

  // The roles that may be unset fall back as the styles need them.
  Color surfaceContainerLowOrSurface() const { return surfaceContainerLow.value_or(surface); }
  Color onSurfaceVariantOrOnSurface() const { return onSurfaceVariant.value_or(onSurface); }

  friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

// The main theme's scheme.
const ColorScheme& lightColorScheme();
// The alternative theme's scheme.
const ColorScheme& darkColorScheme();
// The light scheme of the dark set, whose values a few document views use directly.
const ColorScheme& darkSetLightColorScheme();

// A theme extension of eleven colours, the same in both themes.
struct ColorSchemeExtension {
  Color green{0xFF48C865};
  Color tealLight{0xFFD8EFEB};
  Color tealDark{0xFF2A5B5B};
  Color blueLight{0xFFE5EDF9};
  Color blueDark{0xFF2364AA};
  Color redLight{0xFFFEE2E2};
  Color redDark{0xFFDC2626};
  Color white{0xFFFFFFFF};
  Color violetLight{0xFFEDE9FE};
  Color violetDark{0xFF6D28D9};
  Color offWhite{0xFFFBFBFC};

  // The colours do not change between themes, so blending gives the constant set.
  ColorSchemeExtension lerp(const ColorSchemeExtension* other, double t) const;
  friend bool operator==(const ColorSchemeExtension&, const ColorSchemeExtension&) = default;
};

inline constexpr ColorSchemeExtension lightColorExtension{};
inline constexpr ColorSchemeExtension darkColorExtension{};

}  // namespace veltra::core
