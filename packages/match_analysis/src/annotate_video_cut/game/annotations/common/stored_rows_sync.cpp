#include "annotate_video_cut/game/annotations/common/stored_rows_sync.h"

#include "annotate_video_cut/game/analysis_game.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"

namespace veltra::match_analysis::game {

namespace p = persistence;

std::vector<Tsid> updateAnnotationsFromRows(AnalysisGame& game, const std::vector<persistence::Annotation>& rows) {
  std::vector<Tsid> changed;
  for (auto& row : rows) {
    if (row.type == AnnotationType::pause || row.type == AnnotationType::boundingBoxWithId) continue;
    auto* drawn = game.getAnnotationById(row.id);
    if (!drawn || drawn->type() != row.type) continue;
    bool same = drawn->name() == row.name && toDuration(drawn->startAt()) == row.startDuration &&
                toDuration(drawn->endAt()) == row.endDuration &&
                p::DigestedValue::fromValue(drawn->metadataToJsonMap()).digest ==
                    p::DigestedValue::fromValue(row.metadata.value).digest;
    if (same) continue;
    try {
      drawn->updateAnnotation(row);
      changed.push_back(row.id);
    } catch (const std::exception& e) {
      platform::logging::Logger("GameAnnotation.updateAnnotation")
          .warning("Failed to update annotation " + row.id.toString() + ": " + e.what(), e.what());
    }
  }
  // New keyframes need new effects, standing at the moment the scene shows.
  if (!changed.empty()) GamePlayback(game).seekTo(toDuration(game.animationPosition()));
  return changed;
}

}  // namespace veltra::match_analysis::game
