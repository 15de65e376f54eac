#pragma once
// The drop of a dragged annotation on a tracked object, shared by every kind that links as a whole: the preview
// while dragging and the link or unlink asked for at the drop.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "annotate_video_cut/game/helpers/json_converters.h"

namespace veltra::match_analysis::game {

class GameAnnotation;

// Marks the track under the drop point while dragging.
void previewTrackDrop(GameAnnotation& annotation, Vec2 dropPoint);
// Asks the editor to link to the track under the drop point, or to unlink a linked annotation dropped beside every
// track; nothing while the tracked objects are not shown.
void handleTrackDrop(GameAnnotation& annotation, Vec2 dropPoint, std::string_view typeName);

// The same for one element of a kind whose elements follow tracks one by one (a connector's ring, a polygon's
// vertex), told by its index: while the tracked objects are not shown the drop is declined (and logged); otherwise
// the element is selected first and the request carries its index. `current` is the element's track now.
void handleElementTrackDrop(GameAnnotation& annotation, int index, Vec2 anchor, std::string_view elementName,
                            std::optional<std::string> current, const std::function<void()>& select);

}  // namespace veltra::match_analysis::game
