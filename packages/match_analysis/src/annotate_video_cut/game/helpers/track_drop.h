#pragma once
// The drop of a dragged annotation on a tracked object, shared by every kind that links as a whole: the preview
// while dragging and the link or unlink asked for at the drop.

#include <string_view>

#include "annotate_video_cut/game/helpers/json_converters.h"

namespace veltra::match_analysis::game {

class GameAnnotation;

// Marks the track under the drop point while dragging.
void previewTrackDrop(GameAnnotation& annotation, Vec2 dropPoint);
// Asks the editor to link to the track under the drop point, or to unlink a linked annotation dropped beside every
// track; nothing while the tracked objects are not shown.
void handleTrackDrop(GameAnnotation& annotation, Vec2 dropPoint, std::string_view typeName);

}  // namespace veltra::match_analysis::game
