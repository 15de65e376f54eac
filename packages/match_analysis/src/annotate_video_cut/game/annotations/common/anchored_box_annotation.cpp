#include "annotate_video_cut/game/annotations/common/anchored_box_annotation.h"

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/helpers/control_handles.h"
#include "annotate_video_cut/game/helpers/track_association.h"
#include "annotate_video_cut/game/helpers/track_drop.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

AnchoredBoxAnnotation::AnchoredBoxAnnotation(Tsid id, std::string name, double startAt, double endAt)
    : GameAnnotation(id, std::move(name), startAt, endAt),
      position_(AnnotationKeyframedProperty::Kind::position, {0, 0}, [this](Vec2 v) { setPosition(v); }, startAt) {}

void AnchoredBoxAnnotation::setRatio(double ratio, bool scaleSize) {
  sizeRatio_ = ratio;
  applyRatio(ratio);
  if (scaleSize) setSize(size() * ratio);
}

double AnchoredBoxAnnotation::currentRatio() const {
  auto* g = analysisGame();
  return g ? g->annotationsRatio() : sizeRatio_;
}

void AnchoredBoxAnnotation::readPosition(Keyframes keyframes) {
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(keyframes), [this](Vec2 v) { setPosition(v); });
  setPosition(position_.initialValue());
}

void AnchoredBoxAnnotation::placeAnchorAt(Vec2 point) {
  setPosition(point - positionDisplacement());
  position_.addOrUpdateKeyframe(position(), startAt());
}

void AnchoredBoxAnnotation::updateControlsPosition() {
  for (auto* c : childrenOfType<RectangleControls>()) c->setPosition(controlsPosition());
}

void AnchoredBoxAnnotation::addControlHandles() {
  auto controls = std::make_shared<RectangleControls>(
      [this](Vec2 newSize, Vec2 displacement) {
        setSize(newSize);
        setPosition(position() + displacement);
        position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
        onBoxResized();
        updateControlsPosition();
        onMetadataChanged();
      },
      size(), [this] { handleTrackDrop(*this, anchor(), typeName()); },
      [this] { previewTrackDrop(*this, anchor()); });
  controls->setPosition(controlsPosition());
  (void)add(std::move(controls));
}

void AnchoredBoxAnnotation::removeControlHandles() {
  for (auto* c : childrenOfType<RectangleControls>()) c->removeFromParent();
}

void AnchoredBoxAnnotation::onDragUpdate(sc::DragUpdateEvent& event) {
  GameAnnotation::onDragUpdate(event);
  previewTrackDrop(*this, anchor());
}

void AnchoredBoxAnnotation::onDragEnd(sc::DragEndEvent& event) {
  GameAnnotation::onDragEnd(event);
  handleTrackDrop(*this, anchor(), typeName());
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  onMetadataChanged();
}

void AnchoredBoxAnnotation::onDragCancel(sc::DragCancelEvent& event) {
  TrackAssociationLog::step("drag cancelled on " + id().toString() + " (" + typeName() +
                            "); the cancel goes on to the drag end, so the drop still runs");
  if (auto* g = analysisGame()) g->trackAssociation().setHoveredTrackId(std::nullopt);
  GameAnnotation::onDragCancel(event);
}

void AnchoredBoxAnnotation::linkToTrackData(const TrackBoundingBoxKeyframes& keyframes) {
  if (keyframes.isEmpty()) return;
  adoptTrackSize(keyframes);
  readPosition(keyframes.computePositions(trackAlignment(), positionDisplacement()));
  rebuildEffects();
  onMetadataChanged();
  updateControlsPosition();
}

void AnchoredBoxAnnotation::unlinkFromTrackData(Vec2 position, double moment) {
  position_ = AnnotationKeyframedProperty(AnnotationKeyframedProperty::Kind::position, position,
                                          [this](Vec2 v) { setPosition(v); }, moment);
  setPosition(position);
  rebuildEffects();
  onMetadataChanged();
}

}  // namespace veltra::match_analysis::game
