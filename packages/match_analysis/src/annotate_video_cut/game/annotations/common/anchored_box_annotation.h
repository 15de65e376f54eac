#pragma once
// A box with an anchor (the ring's centre, the light beam's foot, the middle of the text's bottom edge), resized
// with box grips, moved by its body, its position keyed over time and linked as a whole to a tracked player.

#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/association_provider.h"
#include "annotate_video_cut/game/helpers/track_association.h"

namespace veltra::match_analysis::game {

class AnchoredBoxAnnotation : public GameAnnotation, public TrackLinkable {
 public:
  AnchoredBoxAnnotation(Tsid id, std::string name, double startAt, double endAt);

  // From the position (top-left corner) to the anchor.
  virtual Vec2 positionDisplacement() const = 0;
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }
  double sizeRatio() const { return sizeRatio_; }

  // Puts the anchor on the point, keyed at the start.
  void placeAnchorAt(Vec2 point);
  void addControlHandles() override;
  void removeControlHandles() override;
  KeyframedList keyframedProperties() override { return {&position_}; }
  void onDragUpdate(scene::DragUpdateEvent& event) override;
  // The drop on a track, then the moved body keyed at the current moment and reported, as the grips are, so the
  // next seek keeps it where it was put.
  void onDragEnd(scene::DragEndEvent& event) override;
  void onDragCancel(scene::DragCancelEvent& event) override;

  // Nothing without box keyframes; otherwise the anchor stands on the tracked box's point of `trackAlignment` at
  // every moment.
  void linkToTrackData(const TrackBoundingBoxKeyframes& keyframes) override;
  void unlinkFromTrackData(Vec2 position, double moment) override;

 protected:
  GameAnnotation& linkedAnnotation() override { return *this; }
  const GameAnnotation& linkedAnnotation() const override { return *this; }
  virtual const char* typeName() const = 0;
  // The point of the tracked box the anchor follows (-1..1 per axis): the feet unless the kind says otherwise.
  virtual Vec2 trackAlignment() const { return {0, 1}; }
  // After the grips changed the size.
  virtual void onBoxResized() {}
  // Where the grips' box lies in local coordinates.
  virtual Vec2 controlsPosition() const { return {0, 0}; }
  void updateControlsPosition();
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
