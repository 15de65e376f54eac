#include "annotate_video_cut/game/helpers/association_provider.h"

#include "annotate_video_cut/game/annotations/common/game_annotation.h"

namespace veltra::match_analysis::game {

std::string TrackLinkable::associatedTrackIdsAsText() const {
  std::string out;
  for (const auto& id : linkedAnnotation().associatedTrackIds()) out += (out.empty() ? "" : ", ") + id;
  return out;
}

bool TrackLinkable::linkSelectedToTrackData(const TrackBoundingBoxKeyframes& keyframes) {
  if (keyframes.isEmpty()) return false;
  linkToTrackData(keyframes);
  return true;
}

void TrackLinkable::setSelectedAssociatedTrackId(const std::string& trackId) {
  linkedAnnotation().updateAssociatedTrackIds({trackId});
}

void TrackLinkable::unlinkSelectedFromTrack(Vec2 position, double moment) {
  if (!hasTrackAssociation()) return;
  unlinkFromTrackData(position, moment);
  linkedAnnotation().updateAssociatedTrackIds({});
}

void TrackLinkable::relinkTrack(const TrackBoundingBoxKeyframes& keyframes, const std::string& trackId) {
  if (keyframes.isEmpty() || associatedTrackIdsAsText() != trackId) return;
  linkToTrackData(keyframes);
}

std::vector<std::string> TrackLinkable::linkedTrackIds() const { return linkedAnnotation().associatedTrackIds(); }

}  // namespace veltra::match_analysis::game
