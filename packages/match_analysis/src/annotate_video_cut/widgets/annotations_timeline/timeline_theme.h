#pragma once
// The timeline's own colours, sizes and font (a dark and a light variant), and the texts its painters show.

#include <memory>
#include <optional>
#include <string>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_metrics.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis {
class MatchAnalysisLocalizations;
}

namespace veltra::match_analysis::annotate {

using platform::scene::Argb;

struct TimelineTheme {
  Argb surface;
  Argb rulerBackground;
  Argb rowBackground;
  Argb rowAlternateBackground;
  Argb divider;
  Argb textPrimary;
  Argb textSecondary;
  Argb tickColor;
  Argb trimAccent;
  Argb trimText;
  Argb onTrimAccent;
  Argb pauseAccent;
  Argb pauseText;
  Argb onPauseAccent;
  Argb pauseRegionFill;
  Argb pauseHatch;
  Argb outsideCutShade;
  Argb selectionOutline;
  Argb playheadColor;
  Argb onPlayhead;
  Argb tooltipBackground;
  Argb tooltipText;
  Argb barLabel;
  Argb gripBorder;
  Argb gripActive;
  Argb gripIdle;
  Argb gripInactive;
  Argb gripFill;
  Argb resizeReadoutBackground;
  Argb resizeReadoutText;
  std::optional<Argb> barBorder;
  double outsideFillOpacity;
  double outsideBorderShade;
  double outsideLabelShade;
  TimelineMetrics metrics = TimelineMetrics::desktop();
  std::optional<std::string> fontFamily;

  static TimelineTheme dark();
  static TimelineTheme light();

  // The theme a timeline uses: the application's extension when it has one, else the variant that suits its
  // surface colour; then the ambient font family and the metrics of the platform.
  static TimelineTheme of(const std::optional<TimelineTheme>& extension, Argb surfaceColour, bool touchPlatform,
                          const std::string& ambientFontFamily);

  TimelineTheme copyWith(std::optional<std::string> fontFamily, const TimelineMetrics& metrics) const;
  TimelineTheme lerp(const TimelineTheme* other, double t) const;

  platform::scene::TextStyle textStyle(Argb colour, double size, int fontWeight = 400) const;
  Argb outsideFillOf(Argb c) const;
  Argb outsideBorderOf(Argb c) const { return shade(c, outsideBorderShade); }
  Argb outsideLabelOf(Argb c) const { return shade(c, outsideLabelShade); }
  // Red, green and blue times the factor, alpha kept; a factor of 1 gives the colour unchanged.
  static Argb shade(Argb c, double factor);
  // Relative luminance of an sRGB colour (0 black, 1 white).
  static double luminance(Argb c);

  bool operator==(const TimelineTheme&) const = default;
};

struct TimelineStrings {
  std::string inLabel;
  std::string outLabel;
  std::string backInCut;
  std::string outsideCut;
  std::string startLabel;
  std::string endLabel;
  std::shared_ptr<const MatchAnalysisLocalizations> texts;

  std::string pauseOff(const std::string& label) const;
  std::string overviewCut(const std::string& start, const std::string& end) const;
  std::string edgeAtMatch(const std::string& edge, const std::string& cutTime, const std::string& matchTime) const;
  std::string edgeFrozenOn(const std::string& edge, const std::string& cutTime, const std::string& matchTime) const;

  // Portuguese for the Portuguese localisation, English for any other.
  static TimelineStrings of(std::shared_ptr<const MatchAnalysisLocalizations> texts);
};

}  // namespace veltra::match_analysis::annotate
