#include "presentation/controller/analysis_game_layer.h"

#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "annotate_video_cut/playback_controller/scene_annotations_playback.h"
#include "annotate_video_cut/utils/draw_order.h"

namespace veltra::match_analysis::presentation {

AnalysisGameLayer::AnalysisGameLayer(std::shared_ptr<game::AnalysisGame> game)
    : game_(std::move(game)), playback_(std::make_shared<annotate::SceneAnnotationsPlayback>(game_)) {}

PresentationLayer::Resolution AnalysisGameLayer::cameraResolution() const {
  auto r = game_->cameraResolution();
  return {r.x, r.y};
}

void AnalysisGameLayer::changeCameraResolution(Resolution resolution) {
  game_->changeCameraResolution({resolution.width, resolution.height});
}

std::vector<PresentationLayer::Failure> AnalysisGameLayer::replaceAnnotations(
    const std::vector<Annotation>& gameAnnotations) {
  std::vector<Failure> failures;
  game_->removeAllAnnotations();
  std::vector<std::shared_ptr<game::GameAnnotation>> converted;
  for (const auto& row : gameAnnotations) {
    try {
      if (auto a = game::GameAnnotation::fromAnnotation(row, game_->annotationsRatio())) {
        converted.push_back(std::move(a));
      } else {
        failures.push_back({row, "not a drawn kind"});
      }
    } catch (const std::exception& e) {
      failures.push_back({row, e.what()});
    }
  }
  std::map<Tsid, int> ranks;
  for (const auto& [id, rank] : annotate::TimelineDrawOrder::ranksOf(gameAnnotations)) {
    ranks.emplace(id, static_cast<int>(rank));
  }
  game_->applyDrawRanks(std::move(ranks));
  game_->addAnnotations(converted);
  return failures;
}

}  // namespace veltra::match_analysis::presentation
