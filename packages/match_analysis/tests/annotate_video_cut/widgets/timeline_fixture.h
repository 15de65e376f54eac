#pragma once

#include <memory>
#include <vector>

#include "annotate_video_cut/models/cut_timeline.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_scene.h"
#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis::annotate::testing {

inline TimelinePauseRef pauseAt(double start, double duration, std::int64_t id = 0) {
  return std::make_shared<const TimelinePause>(
      id ? std::optional<platform::tsid::Tsid>(platform::tsid::Tsid(id)) : std::nullopt, start, duration);
}

inline CutTimeline cut(double in, double out, double end, std::vector<TimelinePauseRef> pauses = {}) {
  return CutTimeline(std::move(pauses), in, out, end);
}

inline TimelineStrings strings(const char* language = "en") {
  return TimelineStrings::of(lookupMatchAnalysisLocalizations(core::Locale(language)));
}

// A laid-out scene: `zoom` 1 is 50 px a second and the view starts 1.5 s before the in point.
inline std::unique_ptr<TimelineScene> scene(CutTimeline timeline, double width = 1200, double zoom = 1) {
  auto s = std::make_unique<TimelineScene>(std::move(timeline), zoom);
  s->setWidth(width);
  return s;
}

}  // namespace veltra::match_analysis::annotate::testing
