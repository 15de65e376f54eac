#pragma once
// What the editor asks of an annotation that can follow a tracked object. Kinds that follow as a whole link
// themselves; the connector and the polygon act on their selected ring or vertex, and link single elements too.

#include <string>
#include <vector>

#include "annotate_video_cut/game/helpers/track_association.h"

namespace veltra::match_analysis::game {

class GameAnnotation;

class AssociationProvider {
 public:
  virtual ~AssociationProvider() = default;
  // The track followed (by the selected element for element kinds); empty text when none.
  virtual std::string getAssociatedTrackId() const = 0;
  // Whether a link request is taken now (element kinds only while an element is selected).
  virtual bool isAssociationEnabled() const = 0;
  // False, changing nothing, when the keyframes hold no boxes or nothing is selected.
  virtual bool linkSelectedToTrackData(const TrackBoundingBoxKeyframes& keyframes) = 0;
  virtual void setSelectedAssociatedTrackId(const std::string& trackId) = 0;
  // Leaves the annotation (or element) standing at `position` from `moment` on; nothing when it follows no track.
  virtual void unlinkSelectedFromTrack(Vec2 position, double moment) = 0;
  // The track's boxes changed (the cut's pauses moved): whatever follows that track follows the new boxes.
  virtual void relinkTrack(const TrackBoundingBoxKeyframes& keyframes, const std::string& trackId) = 0;
  // Every track followed, by the whole annotation or any of its elements.
  virtual std::vector<std::string> linkedTrackIds() const = 0;
};

// Kinds whose rings or vertices follow tracks one by one.
class ElementAssociationProvider : public AssociationProvider {
 public:
  virtual void linkElementToTrack(int index, const TrackBoundingBoxKeyframes& keyframes, const std::string& trackId) = 0;
  virtual void unlinkElementFromTrack(int index) = 0;
  // Empty text when the element follows none or the index is out of range.
  virtual std::string trackOfElement(int index) const = 0;
};

// Kinds that follow a track as a whole: the kind says how its keyframed position follows the boxes and how it
// stands still again; the link's bookkeeping is shared.
class TrackLinkable : public AssociationProvider {
 public:
  virtual void linkToTrackData(const TrackBoundingBoxKeyframes& keyframes) = 0;
  virtual void unlinkFromTrackData(Vec2 position, double moment) = 0;

  bool hasTrackAssociation() const { return !associatedTrackIdsAsText().empty(); }
  std::string associatedTrackIdsAsText() const;

  std::string getAssociatedTrackId() const override { return associatedTrackIdsAsText(); }
  bool isAssociationEnabled() const override { return true; }
  bool linkSelectedToTrackData(const TrackBoundingBoxKeyframes& keyframes) override;
  void setSelectedAssociatedTrackId(const std::string& trackId) override;
  void unlinkSelectedFromTrack(Vec2 position, double moment) override;
  void relinkTrack(const TrackBoundingBoxKeyframes& keyframes, const std::string& trackId) override;
  std::vector<std::string> linkedTrackIds() const override;

 protected:
  virtual GameAnnotation& linkedAnnotation() = 0;
  virtual const GameAnnotation& linkedAnnotation() const = 0;
};

}  // namespace veltra::match_analysis::game
