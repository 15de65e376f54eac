#include "annotate_video_cut/game/helpers/track_drop.h"

#include <sstream>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/helpers/track_association.h"

namespace veltra::match_analysis::game {

void previewTrackDrop(GameAnnotation& annotation, Vec2 dropPoint) {
  if (auto* g = annotation.analysisGame()) {
    auto& surface = g->trackAssociation();
    surface.setHoveredTrackId(surface.trackIdAt(dropPoint));
  }
}

void handleTrackDrop(GameAnnotation& annotation, Vec2 dropPoint, std::string_view typeName) {
  auto* g = annotation.analysisGame();
  if (!g) return;
  auto& surface = g->trackAssociation();
  auto target = surface.trackIdAt(dropPoint);
  std::string current;
  for (auto& id : annotation.associatedTrackIds()) current += (current.empty() ? "" : ", ") + id;
  std::ostringstream s;
  s << "drop annotation=" << annotation.id() << " type=" << typeName << " at=(" << dropPoint.x << ", "
    << dropPoint.y << ") droppedOn=" << target.value_or("<none>") << " currentTrack=\"" << current
    << "\" overlayActive=" << (surface.isAssociationActive() ? "true" : "false");
  TrackAssociationLog::step(s.str());
  surface.setHoveredTrackId(std::nullopt);
  if (!surface.isAssociationActive()) return;
  auto& cb = g->callbacks().onTrackAssociationChanged;
  if (target) {
    if (cb) cb(annotation.id(), target, std::nullopt);
  } else if (!current.empty()) {
    if (cb) cb(annotation.id(), std::nullopt, std::nullopt);
  }
}

void handleElementTrackDrop(GameAnnotation& annotation, int index, Vec2 anchor, std::string_view elementName,
                            std::optional<std::string> current, const std::function<void()>& select) {
  auto* g = annotation.analysisGame();
  if (!g) return;
  auto& surface = g->trackAssociation();
  auto target = surface.trackIdAt(anchor);
  surface.setHoveredTrackId(std::nullopt);
  std::ostringstream s;
  s << "drop " << elementName << " index=" << index << " annotation=" << annotation.id() << " at=(" << anchor.x
    << ", " << anchor.y << ") droppedOn=" << target.value_or("<none>") << " currentTrack=\"" << current.value_or("")
    << "\" overlayActive=" << (surface.isAssociationActive() ? "true" : "false");
  TrackAssociationLog::step(s.str());
  if (!surface.isAssociationActive()) {
    TrackAssociationLog::declined();
    return;
  }
  if (select) select();
  auto& cb = g->callbacks().onTrackAssociationChanged;
  if (target) {
    if (cb) cb(annotation.id(), target, index);
  } else if (current) {
    if (cb) cb(annotation.id(), std::nullopt, index);
  }
}

}  // namespace veltra::match_analysis::game
