#pragma once
// Small rules the editor's handlers share: overlap of pauses, kind names in log lines, ranks for the scene.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "annotate_video_cut/models/pause.h"
#include "annotate_video_cut/playback_controller/pauses_handler.h"
#include "annotate_video_cut/utils/draw_order.h"
#include "veltra/core/shared/models/enum_members.h"

namespace veltra::match_analysis::annotate {

// Any two pauses overlap; touching ones (an end equal to the next start) do not.
inline bool hasOverllapedPauses(std::vector<Pause> pauses) {
  std::sort(pauses.begin(), pauses.end(), [](const Pause& a, const Pause& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < pauses.size(); ++i) {
    if (pauses[i - 1].end > pauses[i].start) return true;
  }
  return false;
}

inline bool hasOverlappedPauseAnnotations(const std::vector<Annotation>& pauseAnnotations) {
  std::vector<Pause> pauses;
  pauses.reserve(pauseAnnotations.size());
  for (const auto& a : pauseAnnotations) pauses.push_back(AnnotationPauseAdapter(a));
  return hasOverllapedPauses(std::move(pauses));
}

inline std::string kindText(persistence::AnnotationType type) { return std::string(core::enumMemberName(type)); }

inline std::map<Tsid, int> toSceneRanks(const DrawRanks& ranks) {
  std::map<Tsid, int> out;
  for (const auto& [id, rank] : ranks) out.emplace(id, static_cast<int>(rank));
  return out;
}

}  // namespace veltra::match_analysis::annotate
