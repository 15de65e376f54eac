#include "veltra/match_analysis/project_management/tag_colors.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "veltra/platform/ui/animation.h"

namespace veltra::match_analysis {

namespace {

struct Channels {
  double a, r, g, b;
};

Channels channels(std::uint32_t c) {
  return {((c >> 24) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0};
}

std::uint32_t word(const Channels& c) {
  auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

double screenLuminance(std::uint32_t color) {
  auto c = channels(color);
  double y = 0.2126729 * std::pow(c.r, 2.4) + 0.7151522 * std::pow(c.g, 2.4) + 0.0721750 * std::pow(c.b, 2.4);
  if (y <= 0.022) y += std::pow(0.022 - y, 1.414);
  return y;
}

std::uint32_t keycapFill(std::uint32_t tag, std::uint32_t foreground, bool useLight, const TagShortcutTheme& theme) {
  std::uint32_t candidate = lerpColor(tag, useLight ? 0xFF000000 : 0xFFFFFFFF, theme.keycapFillShift);
  if (std::abs(relativeLuminance(candidate) - relativeLuminance(tag)) >= 0.01) return candidate;
  return lerpColor(tag, foreground, theme.keycapFillShift);
}

TagColors resolve(std::uint32_t tag, const TagShortcutTheme& theme) {
  double light = lightnessContrast(theme.lightForeground, tag);
  double dark = lightnessContrast(theme.darkForeground, tag);
  bool useLight = light >= dark;
  std::uint32_t foreground = useLight ? theme.lightForeground : theme.darkForeground;
  std::uint32_t fill = keycapFill(tag, foreground, useLight, theme);
  std::uint32_t shade = lerpColor(tag, 0xFF000000, theme.keycapShadeDarkening);
  TagColors out;
  out.background = tag;
  out.foreground = foreground;
  out.keycap = {fill, withOpacity(shade, theme.keycapEdgeAlpha), shade, foreground};
  out.firedKeycap = {foreground, foreground, foreground, tag};
  out.pressedOverlay = withOpacity(foreground, theme.pressedOverlayAlpha);
  return out;
}

auto themeKey(const TagShortcutTheme& t) {
  return std::make_tuple(t.lightForeground, t.darkForeground, t.keycapFillShift, t.keycapShadeDarkening,
                         t.keycapEdgeAlpha, t.pressedOverlayAlpha, t.flashPeakBrightness, t.pulseColor,
                         t.toastBackground, t.toastSecondary, t.pulseStartOpacity, t.pulseMidOpacity);
}

std::uint32_t scaled(std::uint32_t color, double factor) {
  auto c = channels(color);
  return word({c.a, c.r * factor, c.g * factor, c.b * factor});
}

// a -> b over the first quarter, b -> c over the rest, each eased out.
double keyframes(double a, double b, double c, double t) {
  const auto& ease = platform::ui::curves::easeOut;
  if (t <= 0.25) return platform::ui::lerp(a, b, ease.transform(std::clamp(t / 0.25, 0.0, 1.0)));
  return platform::ui::lerp(b, c, ease.transform(std::clamp((t - 0.25) / 0.75, 0.0, 1.0)));
}

}  // namespace

std::uint32_t lerpColor(std::uint32_t a, std::uint32_t b, double t) {
  auto x = channels(a), y = channels(b);
  auto mix = [t](double p, double q) { return p + (q - p) * t; };
  return word({mix(x.a, y.a), mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b)});
}

std::uint32_t withOpacity(std::uint32_t color, double opacity) {
  auto c = channels(color);
  c.a = opacity;
  return word(c);
}

double relativeLuminance(std::uint32_t color) {
  auto c = channels(color);
  auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double lightnessContrast(std::uint32_t text, std::uint32_t background) {
  double yBackground = screenLuminance(background), yText = screenLuminance(text);
  if (std::abs(yBackground - yText) < 0.0005) return 0;
  double s = yBackground > yText ? (std::pow(yBackground, 0.56) - std::pow(yText, 0.57)) * 1.14
                                 : (std::pow(yBackground, 0.65) - std::pow(yText, 0.62)) * 1.14;
  if (std::abs(s) < 0.1) return 0;
  return (std::abs(s) - 0.027) * 100;
}

TagShortcutTheme TagShortcutTheme::lerp(const std::optional<TagShortcutTheme>& other, double t) const {
  if (!other) return *this;
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  TagShortcutTheme out;
  out.lightForeground = lerpColor(lightForeground, other->lightForeground, t);
  out.darkForeground = lerpColor(darkForeground, other->darkForeground, t);
  out.keycapFillShift = mix(keycapFillShift, other->keycapFillShift);
  out.keycapShadeDarkening = mix(keycapShadeDarkening, other->keycapShadeDarkening);
  out.keycapEdgeAlpha = mix(keycapEdgeAlpha, other->keycapEdgeAlpha);
  out.pressedOverlayAlpha = mix(pressedOverlayAlpha, other->pressedOverlayAlpha);
  out.flashPeakBrightness = mix(flashPeakBrightness, other->flashPeakBrightness);
  out.pulseColor = lerpColor(pulseColor, other->pulseColor, t);
  out.toastBackground = lerpColor(toastBackground, other->toastBackground, t);
  out.toastSecondary = lerpColor(toastSecondary, other->toastSecondary, t);
  out.pulseStartOpacity = mix(pulseStartOpacity, other->pulseStartOpacity);
  out.pulseMidOpacity = mix(pulseMidOpacity, other->pulseMidOpacity);
  return out;
}

TagColors TagColors::from(std::uint32_t tagColor, const TagShortcutTheme& theme) {
  // One window's loop builds the buttons; the cache is shared by the program's windows, all on that thread.
  static std::map<std::pair<std::uint32_t, decltype(themeKey(theme))>, TagColors> cache;
  if (cache.size() > 255) cache.clear();
  auto key = std::make_pair(tagColor, themeKey(theme));
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  return cache.emplace(key, resolve(tagColor, theme)).first->second;
}

TagColors TagColors::brightened(double factor) const {
  if (factor == 1) return *this;
  auto keycapOf = [factor](const TagKeycapColors& k) {
    return TagKeycapColors{scaled(k.fill, factor), scaled(k.edge, factor), scaled(k.bottomEdge, factor),
                           scaled(k.label, factor)};
  };
  TagColors out = *this;
  out.background = scaled(background, factor);
  out.foreground = scaled(foreground, factor);
  out.keycap = keycapOf(keycap);
  out.firedKeycap = keycapOf(firedKeycap);
  return out;
}

double flashFactor(double t, bool reduceMotion, const TagShortcutTheme& theme) {
  if (reduceMotion) return 1;
  return 1 + (theme.flashPeakBrightness - 1) * (1 - platform::ui::curves::easeOut.transform(std::clamp(t, 0.0, 1.0)));
}

PulseFrame pulseAt(double t, bool reduceMotion, const TagShortcutTheme& theme) {
  if (reduceMotion) return {2, theme.pulseStartOpacity};
  return {keyframes(0, 4, 12, t), keyframes(theme.pulseStartOpacity, theme.pulseMidOpacity, 0, t)};
}

ToastFrame toastAt(double elapsedMs, bool reduceMotion) {
  double ms = std::clamp(elapsedMs, 0.0, static_cast<double>(kToastMs));
  ToastFrame out;
  if (ms < 180) {
    out.opacity = ms / 180;
  } else if (ms < 1440) {
    out.opacity = 1;
  } else {
    out.opacity = (kToastMs - ms) / 360;
  }
  if (!reduceMotion && ms < 180) {
    out.offset = platform::ui::lerp(-6, 0, platform::ui::curves::easeOut.transform(ms / 180));
  }
  return out;
}

}  // namespace veltra::match_analysis
