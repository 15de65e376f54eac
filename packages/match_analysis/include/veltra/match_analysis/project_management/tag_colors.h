#pragma once
// The look of a tag button from its one colour: the readable text colour (by lightness contrast), the keycap's
// colours, the flash of a confirmed button, and the key frames of the pulse ring and of the fired-tag toast.
// Colours are ARGB words.

#include <cstdint>
#include <optional>

namespace veltra::match_analysis {

struct TagShortcutTheme {
  std::uint32_t lightForeground = 0xFFFFFFFF;
  std::uint32_t darkForeground = 0xFF1A1A1A;
  double keycapFillShift = 0.115;
  double keycapShadeDarkening = 0.36;
  double keycapEdgeAlpha = 0.3;
  double pressedOverlayAlpha = 0.12;
  double flashPeakBrightness = 1.3;
  std::uint32_t pulseColor = 0xFFFFFFFF;
  std::uint32_t toastBackground = 0xEB121212;
  std::uint32_t toastSecondary = 0xFFBDBDBD;
  double pulseStartOpacity = 0.95;
  double pulseMidOpacity = 0.85;

  // This theme when `other` is absent; else colours channel by channel and numbers linearly at t.
  TagShortcutTheme lerp(const std::optional<TagShortcutTheme>& other, double t) const;
  friend bool operator==(const TagShortcutTheme&, const TagShortcutTheme&) = default;
};

struct TagKeycapColors {
  std::uint32_t fill = 0, edge = 0, bottomEdge = 0, label = 0;
  friend bool operator==(const TagKeycapColors&, const TagKeycapColors&) = default;
};

struct TagColors {
  std::uint32_t background = 0;
  std::uint32_t foreground = 0;
  TagKeycapColors keycap;
  TagKeycapColors firedKeycap;
  std::uint32_t pressedOverlay = 0;

  // Cached per (colour, theme) for the program's run, at most 256 entries.
  static TagColors from(std::uint32_t tagColor, const TagShortcutTheme& theme = {});
  // Red, green and blue of every colour but the pressed overlay times the factor, clamped; opacities kept.
  TagColors brightened(double factor) const;
  friend bool operator==(const TagColors&, const TagColors&) = default;
};

// Colour interpolation channel by channel, and a colour with another opacity.
std::uint32_t lerpColor(std::uint32_t a, std::uint32_t b, double t);
std::uint32_t withOpacity(std::uint32_t color, double opacity);
// WCAG 2 relative luminance.
double relativeLuminance(std::uint32_t color);
// The lightness contrast of text on a background, as a magnitude (0 when too close to tell).
double lightnessContrast(std::uint32_t text, std::uint32_t background);

// The brightness factor of a confirmed button at animation value t: 1.3 at the start falling to 1; 1 when
// motion is reduced.
double flashFactor(double t, bool reduceMotion, const TagShortcutTheme& theme = {});

struct PulseFrame {
  double width = 0;
  double opacity = 0;
};
// The ring at animation value t (700 ms; 300 ms of a constant thin ring when motion is reduced).
PulseFrame pulseAt(double t, bool reduceMotion, const TagShortcutTheme& theme = {});
inline constexpr int kPulseMs = 700;
inline constexpr int kReducedPulseMs = 300;

struct ToastFrame {
  double opacity = 0;
  double offset = 0;  // vertical, in pixels
};
// The toast `elapsedMs` into its 1800 ms: a fade in over 180 ms while sliding down 6, a hold, a fade out over the
// last 360 ms.
ToastFrame toastAt(double elapsedMs, bool reduceMotion);
inline constexpr int kToastMs = 1800;

}  // namespace veltra::match_analysis
