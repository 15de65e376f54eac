#pragma once
// The edit menu (done, copy, delete) and the in-place text field over the game view, placed where the game says.

#include <memory>

namespace veltra::platform::scene {
class SceneView;
}

namespace veltra::match_analysis::game {

class AnalysisGame;

// Registers both overlays with the view and lets the game measure them; the view must outlive nothing of the game.
void attachAnnotationOverlays(platform::scene::SceneView& view, AnalysisGame& game);

}  // namespace veltra::match_analysis::game
