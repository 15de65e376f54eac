#pragma once
// Everything the timeline draws by hand, on any Cairo context: ruler, striped rows, bars, trim brackets and flags,
// playhead, overview strip and the row headers' type chip. Painters hold nothing; they read the scene when asked.

#include <chrono>
#include <optional>
#include <unordered_set>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_bar.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_scene.h"
#include "veltra/platform/tsid/tsid.h"

typedef struct _cairo cairo_t;

namespace veltra::match_analysis::annotate {

using platform::scene::Vec2;

struct TimelinePaintUtils {
  static TimelineText text(std::string text, const platform::scene::TextStyle& style,
                           double maxWidth = std::numeric_limits<double>::infinity());
  static void pauseGlyph(cairo_t* cr, Vec2 centre, Argb colour, double size);
  static void dashedRRect(cairo_t* cr, const Rect& box, double radius, Argb colour, double dash = 3, double gap = 2);
  static void hatch(cairo_t* cr, const Rect& rect, Argb colour);
  // Sets the path of a box with rounded corners only at the chosen ends.
  static void roundedEnds(cairo_t* cr, const Rect& rect, bool roundStart, bool roundEnd, double radius);
  static void roundedRect(cairo_t* cr, const Rect& rect, double radius);
  static void dashedVertical(cairo_t* cr, Argb colour, double height, double x);
  // A soft shadow of a rounded box: its mask blurred by three box passes (close to a Gaussian of `sigma`).
  static void shadow(cairo_t* cr, const Rect& box, double radius, Argb colour, double sigma, Vec2 offset = {});
  // Shades the time outside the cut and marks the pauses inside it, over the whole size.
  static void cutRegions(cairo_t* cr, const TimelineScene& scene, const TimelineTheme& theme, Vec2 size);
};

struct TimelineRulerPainter {
  // `playheadFlag`: where the playhead's flag stands over the ruler; no tick label is written under it.
  static void paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                    const TimelineStrings& strings, const std::unordered_set<platform::tsid::Tsid>& selectedPauseIds,
                    std::optional<Rect> playheadFlag = std::nullopt);
};

struct TimelineRowsBackgroundPainter {
  static void paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                    double scrollOffset);
};

struct TimelineBarPainter {
  static void paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                    const TimelineBarValues& barValues);
};

struct TimelineTrimOverlayPainter {
  static void paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                    const TimelineStrings& strings);
};

struct TimelinePlayheadPainter {
  // `position` in anchor time.
  static Rect flagRect(const TimelineScene& scene, const TimelineTheme& theme, const TimelineStrings& strings,
                       std::chrono::microseconds position);
  static void paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                    const TimelineStrings& strings, std::chrono::microseconds position);
};

struct TimelineOverviewPainter {
  static void paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                    const TimelineStrings& strings);
};

struct TimelineTypeChipPainter {
  static void paint(cairo_t* cr, Vec2 size, Argb colour, bool dashed);
};

}  // namespace veltra::match_analysis::annotate
