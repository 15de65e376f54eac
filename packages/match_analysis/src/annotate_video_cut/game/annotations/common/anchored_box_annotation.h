#pragma once
// A box placed by one click on an anchor inside it (the ring's centre, the light beam's foot), resized with box
// grips, moved by its body, its position keyed over time and linked as a whole to a tracked player's feet.

#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/track_association.h"

namespace veltra::match_analysis::game {

class AnchoredBoxAnnotation : public GameAnnotation, public SingleClickCreationAnnotation {
 public:
  AnchoredBoxAnnotation(Tsid id, std::string name, double startAt, double endAt);

  // From the position (top-left corner) to the anchor.
  virtual Vec2 positionDisplacement() const = 0;
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }
  double sizeRatio() const { return sizeRatio_; }

  void renderPosition(Vec2 point) override;
  void addControlHandles() override;
  void removeControlHandles() override;
  KeyframedList keyframedProperties() override { return {&position_}; }
  void onDragUpdate(scene::DragUpdateEvent& event) override;
  // The drop on a track, then the moved body keyed at the current moment and reported, as the grips are, so the
  // next seek keeps it where it was put.
  void onDragEnd(scene::DragEndEvent& event) override;

  // Nothing without box keyframes; otherwise the anchor stands on the box's bottom centre at every moment.
  void linkToTrackData(const TrackBoundingBoxKeyframes& keyframes);
  void unlinkFromTrackData(Vec2 position, double moment);

 protected:
  virtual const char* typeName() const = 0;
  // What a link takes from the track's boxes besides their places (the ring its width).
  virtual void adoptTrackSize(const TrackBoundingBoxKeyframes& /*keyframes*/) {}
  // The derived widths follow the ratio; a new annotation's size is scaled too.
  virtual void applyRatio(double /*ratio*/) {}
  void setRatio(double ratio, bool scaleSize);
  void readPosition(Keyframes keyframes);
  // The game's ratio while in a game, else the one it was made with.
  double currentRatio() const;
  Vec2 anchor() const { return position() + positionDisplacement(); }

  AnnotationKeyframedProperty position_;

 private:
  double sizeRatio_ = 1;
};

}  // namespace veltra::match_analysis::game
