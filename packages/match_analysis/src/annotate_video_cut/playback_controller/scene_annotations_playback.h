#pragma once
// The drawing layer's playback as the cut playback controller drives it.

#include <memory>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"

namespace veltra::match_analysis::annotate {

class SceneAnnotationsPlayback final : public AnnotationsPlayback {
 public:
  explicit SceneAnnotationsPlayback(std::shared_ptr<game::AnalysisGame> game) : game_(std::move(game)) {}
  void seekTo(Microseconds anchor, bool keepPaused) override { game::GamePlayback(*game_).seekTo(anchor, keepPaused); }
  void resume() override { game::GamePlayback(*game_).resume(); }

 private:
  std::shared_ptr<game::AnalysisGame> game_;
};

}  // namespace veltra::match_analysis::annotate
