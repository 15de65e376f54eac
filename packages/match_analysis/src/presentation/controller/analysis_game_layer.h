#pragma once
// The drawing layer of the player view as the presentation's controller uses it.

#include <memory>

#include "annotate_video_cut/game/analysis_game.h"
#include "presentation/controller/multiple_playable_annotated_controller.h"

namespace veltra::match_analysis::presentation {

class AnalysisGameLayer final : public PresentationLayer {
 public:
  explicit AnalysisGameLayer(std::shared_ptr<game::AnalysisGame> game);

  Future<void> loaded() override { return Future<void>::value(); }
  Future<void> ready() override { return Future<void>::value(); }
  void viewOnly() override { game_->viewOnly(); }
  Resolution cameraResolution() const override;
  void changeCameraResolution(Resolution resolution) override;
  std::vector<Failure> replaceAnnotations(const std::vector<Annotation>& gameAnnotations) override;
  std::shared_ptr<annotate::AnnotationsPlayback> playback() override { return playback_; }
  const std::shared_ptr<game::AnalysisGame>& game() const { return game_; }

 private:
  std::shared_ptr<game::AnalysisGame> game_;
  std::shared_ptr<annotate::AnnotationsPlayback> playback_;
};

}  // namespace veltra::match_analysis::presentation
