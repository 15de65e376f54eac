#include "annotate_video_cut/widgets/annotations_timeline/timeline_theme.h"

#include <algorithm>
#include <cmath>

#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis::annotate {

TimelineTheme TimelineTheme::dark() {
  return {0xFF1C1C1F, 0xFF202024, 0xFF232327, 0xFF26262B, 0xFF303036, 0xFFECECEE, 0xFFA3A3AB, 0xFF5C5C64,
          0xFFF5A524, 0xFFF5A524, 0xFF1A1300, 0xFF2EC4B2, 0xFF3FD3C1, 0xFF04201C, 0x122EC4B2, 0x2B2EC4B2,
          0x9E060608, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF111114, 0xFF0B0B0D, 0xFFFFFFFF, 0xFF111114, 0xFF3A3A41,
          0xFFFFFFFF, 0x73FFFFFF, 0xFF7A7A83, 0xFF26262B, 0xF00B0B0D, 0xFFFFFFFF, std::nullopt, 0.1, 1.0, 1.0,
          TimelineMetrics::desktop(), std::nullopt};
}

TimelineTheme TimelineTheme::light() {
  return {0xFFF3F3F5, 0xFFECECEF, 0xFFFFFFFF, 0xFFF8F8FA, 0xFFE1E1E6, 0xFF1B1B1F, 0xFF5E5E66, 0xFFB4B4BC,
          0xFFE08A00, 0xFF8A5200, 0xFF1A1000, 0xFF14A594, 0xFF0A6E62, 0xFF03211D, 0x0F14A594, 0x2914A594,
          0x12000000, 0xFF1B1B1F, 0xFF1B1B1F, 0xFFFFFFFF, 0xFF1B1B1F, 0xFFFFFFFF, 0xFF111114, 0xFFD2D2D9,
          0xFF1B1B1F, 0x401B1B1F, 0xFF9A9AA3, 0xFFF3F3F5, 0xF01B1B1F, 0xFFFFFFFF, 0x29000000, 0.12, 0.55, 0.42,
          TimelineMetrics::desktop(), std::nullopt};
}

double TimelineTheme::luminance(Argb c) {
  auto linear = [](unsigned v) {
    double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((c >> 16) & 0xff) + 0.7152 * linear((c >> 8) & 0xff) + 0.0722 * linear(c & 0xff);
}

TimelineTheme TimelineTheme::of(const std::optional<TimelineTheme>& extension, Argb surfaceColour,
                                bool touchPlatform, const std::string& ambientFontFamily) {
  TimelineTheme base = extension ? *extension : (luminance(surfaceColour) >= 0.5 ? light() : dark());
  std::optional<std::string> family;
  if (!ambientFontFamily.empty()) family = ambientFontFamily;
  return base.copyWith(family, touchPlatform ? TimelineMetrics::touch() : TimelineMetrics::desktop());
}

TimelineTheme TimelineTheme::copyWith(std::optional<std::string> family, const TimelineMetrics& m) const {
  TimelineTheme t = *this;
  t.metrics = m;
  if (family) t.fontFamily = std::move(family);
  return t;
}

namespace {

Argb lerpColour(Argb a, Argb b, double t) {
  auto ch = [&](int shift) {
    double va = (a >> shift) & 0xff, vb = (b >> shift) & 0xff;
    return static_cast<Argb>(std::clamp(std::lround(va + (vb - va) * t), 0L, 255L)) << shift;
  };
  return ch(24) | ch(16) | ch(8) | ch(0);
}

}  // namespace

TimelineTheme TimelineTheme::lerp(const TimelineTheme* other, double t) const {
  if (!other) return *this;
  TimelineTheme r = *this;
  Argb TimelineTheme::*colours[] = {
      &TimelineTheme::surface, &TimelineTheme::rulerBackground, &TimelineTheme::rowBackground,
      &TimelineTheme::rowAlternateBackground, &TimelineTheme::divider, &TimelineTheme::textPrimary,
      &TimelineTheme::textSecondary, &TimelineTheme::tickColor, &TimelineTheme::trimAccent, &TimelineTheme::trimText,
      &TimelineTheme::onTrimAccent, &TimelineTheme::pauseAccent, &TimelineTheme::pauseText,
      &TimelineTheme::onPauseAccent, &TimelineTheme::pauseRegionFill, &TimelineTheme::pauseHatch,
      &TimelineTheme::outsideCutShade, &TimelineTheme::selectionOutline, &TimelineTheme::playheadColor,
      &TimelineTheme::onPlayhead, &TimelineTheme::tooltipBackground, &TimelineTheme::tooltipText,
      &TimelineTheme::barLabel, &TimelineTheme::gripBorder, &TimelineTheme::gripActive, &TimelineTheme::gripIdle,
      &TimelineTheme::gripInactive, &TimelineTheme::gripFill, &TimelineTheme::resizeReadoutBackground,
      &TimelineTheme::resizeReadoutText};
  for (auto member : colours) r.*member = lerpColour(this->*member, other->*member, t);
  // An absent colour stands for transparent black on its side of the blend.
  if (barBorder || other->barBorder) {
    r.barBorder = lerpColour(barBorder.value_or(0), other->barBorder.value_or(0), t);
  } else {
    r.barBorder.reset();
  }
  r.outsideFillOpacity = outsideFillOpacity + (other->outsideFillOpacity - outsideFillOpacity) * t;
  r.outsideBorderShade = outsideBorderShade + (other->outsideBorderShade - outsideBorderShade) * t;
  r.outsideLabelShade = outsideLabelShade + (other->outsideLabelShade - outsideLabelShade) * t;
  r.metrics = t >= 0.5 ? other->metrics : metrics;
  r.fontFamily = t >= 0.5 ? other->fontFamily : fontFamily;
  return r;
}

platform::scene::TextStyle TimelineTheme::textStyle(Argb colour, double size, int fontWeight) const {
  platform::scene::TextStyle s;
  if (fontFamily) s.family = *fontFamily;
  s.size = size;
  s.weight = fontWeight;
  s.colour = colour;
  s.lineHeight = 1.0;
  return s;
}

Argb TimelineTheme::outsideFillOf(Argb c) const { return platform::scene::withAlpha(c, outsideFillOpacity); }

Argb TimelineTheme::shade(Argb c, double f) {
  if (f == 1.0) return c;
  auto ch = [&](int shift) {
    return static_cast<Argb>(std::clamp(std::lround(((c >> shift) & 0xff) * f), 0L, 255L)) << shift;
  };
  return (c & 0xff000000u) | ch(16) | ch(8) | ch(0);
}

std::string TimelineStrings::pauseOff(const std::string& label) const { return texts->timelinePauseOff(label); }
std::string TimelineStrings::overviewCut(const std::string& a, const std::string& b) const {
  return texts->timelineOverviewCut(a, b);
}
std::string TimelineStrings::edgeAtMatch(const std::string& e, const std::string& c, const std::string& m) const {
  return texts->timelineEdgeAtMatch(e, c, m);
}
std::string TimelineStrings::edgeFrozenOn(const std::string& e, const std::string& c, const std::string& m) const {
  return texts->timelineEdgeFrozenOn(e, c, m);
}

TimelineStrings TimelineStrings::of(std::shared_ptr<const MatchAnalysisLocalizations> texts) {
  if (!texts) texts = lookupMatchAnalysisLocalizations(core::Locale("en"));
  if (texts->localeName() == "pt") {
    return {"IN", "OUT", "de volta ao corte", "fora do corte", "Início", "Fim", std::move(texts)};
  }
  return {"IN", "OUT", "back in the cut", "outside the cut", "Start", "End", std::move(texts)};
}

}  // namespace veltra::match_analysis::annotate
