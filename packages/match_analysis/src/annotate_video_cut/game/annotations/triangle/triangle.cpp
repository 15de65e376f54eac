#include "annotate_video_cut/game/annotations/triangle/triangle.h"

#include <cairo.h>

#include <algorithm>

#include "annotate_video_cut/game/analysis_game.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

Json TriangleMetadata::toJson() const {
  Json j = Json::object();
  j["p1"] = Vector2JsonConverter::toJson(p1);
  j["p2"] = Vector2JsonConverter::toJson(p2);
  j["p3"] = Vector2JsonConverter::toJson(p3);
  j["position"] = KeyframesMapConverter::toJson(position);
  style.writeTo(j);
  return j;
}

TriangleMetadata TriangleMetadata::fromJson(const Json& json) {
  MetadataReader r(json, "TriangleMetadata");
  TriangleMetadata m;
  m.p1 = r.vec2("p1");
  m.p2 = r.vec2("p2");
  m.p3 = r.vec2("p3");
  m.position = r.keyframes("position");
  m.style = ShapeStyle::read(r);
  return m;
}

Triangle::Triangle(Tsid id, std::string name, double startAt, double endAt)
    : GameAnnotation(id, std::move(name), startAt, endAt),
      p1_{0, -kBaseTriangleSize.y / 2},
      p2_{-kBaseTriangleSize.x / 2, kBaseTriangleSize.y / 2},
      p3_{kBaseTriangleSize.x / 2, kBaseTriangleSize.y / 2},
      position_(AnnotationKeyframedProperty::Kind::position, {0, 0}, [this](Vec2 v) { setPosition(v); }, startAt) {
  updateTrianglePath();
}

std::shared_ptr<Triangle> Triangle::init(std::string name, Tsid id, double startAt, double endAt, double ratio) {
  auto t = std::make_shared<Triangle>(id, std::move(name), startAt, endAt);
  t->updatePropertiesRatio(ratio);
  return t;
}

std::shared_ptr<Triangle> Triangle::fromAnnotation(const persistence::Annotation& row) {
  auto t = std::make_shared<Triangle>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  t->populateMetadataFromJson(row.metadata.value);
  return t;
}

void Triangle::populateMetadataFromJson(const Json& metadata) {
  auto m = TriangleMetadata::fromJson(metadata);
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(m.position), [this](Vec2 v) { setPosition(v); });
  setPosition(position_.initialValue());
  p1_ = m.p1;
  p2_ = m.p2;
  p3_ = m.p3;
  style_ = m.style;
  updateTrianglePath();
}

Json Triangle::metadataToJson() const {
  return TriangleMetadata{p1_, p2_, p3_, position_.keyframes(), style_}.toJson();
}

void Triangle::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  populateMetadataFromJson(row.metadata.value);
  repositionControllHandles();
}

void Triangle::updatePropertiesRatio(double ratio) {
  p1_ = p1_ * ratio;
  p2_ = p2_ * ratio;
  p3_ = p3_ * ratio;
  style_.borderWidth *= ratio;
  updateTrianglePath();
}

void Triangle::updateTrianglePath() {
  outline_ = sc::Path();
  outline_.moveTo(p1_);
  outline_.lineTo(p2_);
  outline_.lineTo(p3_);
  outline_.close();
  dashed_ = dashedOutline(outline_);
}

void Triangle::setBorderType(LineFillType type) {
  style_.borderType = type;
  if (type == LineFillType::dashed) dashed_ = dashedOutline(outline_);
}

void Triangle::render(cairo_t* cr) { style_.paint(cr, outline_, dashed_); }

void Triangle::renderPosition(Vec2 point) {
  setPosition(point);
  position_.addOrUpdateKeyframe(point, startAt());
}

GameAnnotation::BoundingBox Triangle::annotationBoundingBox() const {
  Vec2 lo = p1_, hi = p1_;
  for (auto& p : corners()) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  return {hi - lo, position() + lo};
}

void Triangle::onControlHandleUpdate() {
  updateMenuPosition();
  updateTrianglePath();
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  onMetadataChanged();
}

void Triangle::addControlHandles() {
  std::vector<std::shared_ptr<NotifyingVec2>> points;
  auto c = corners();
  for (int i = 0; i < 3; ++i) {
    auto p = std::make_shared<NotifyingVec2>(c[i]);
    p->addListener([this, p = p.get(), i] {
      (i == 0 ? p1_ : i == 1 ? p2_ : p3_) = p->value();
      onControlHandleUpdate();
    });
    points.push_back(p);
  }
  (void)add(std::make_shared<FromReferencePointsControls>(points));
}

void Triangle::removeControlHandles() {
  for (auto* c : childrenOfType<FromReferencePointsControls>()) {
    for (auto& p : c->referencePoints()) p->clearListeners();
    c->removeFromParent();
  }
}

void Triangle::onDragEnd(sc::DragEndEvent& event) {
  GameAnnotation::onDragEnd(event);
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  onMetadataChanged();
}

}  // namespace veltra::match_analysis::game
