#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"

#include <cairo.h>

#include <algorithm>

#include "annotate_video_cut/game/analysis_game.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

Json QuadrilateralMetadata::toJson() const {
  Json j = Json::object();
  j["p1"] = Vector2JsonConverter::toJson(p1);
  j["p2"] = Vector2JsonConverter::toJson(p2);
  j["p3"] = Vector2JsonConverter::toJson(p3);
  j["p4"] = Vector2JsonConverter::toJson(p4);
  j["position"] = KeyframesMapConverter::toJson(position);
  style.writeTo(j);
  return j;
}

QuadrilateralMetadata QuadrilateralMetadata::fromJson(const Json& json) {
  MetadataReader r(json, "QuadrilateralMetadata");
  QuadrilateralMetadata m;
  m.p1 = r.vec2("p1");
  m.p2 = r.vec2("p2");
  m.p3 = r.vec2("p3");
  m.p4 = r.vec2("p4");
  m.position = r.keyframes("position");
  m.style = ShapeStyle::read(r);
  return m;
}

Quadrilateral::Quadrilateral(Tsid id, std::string name, double startAt, double endAt)
    : GameAnnotation(id, std::move(name), startAt, endAt),
      position_(AnnotationKeyframedProperty::Kind::position, {0, 0}, [this](Vec2 v) { setPosition(v); }, startAt) {}

std::shared_ptr<Quadrilateral> Quadrilateral::init(std::string name, Tsid id, double startAt, double endAt,
                                                   double ratio) {
  auto q = std::make_shared<Quadrilateral>(id, std::move(name), startAt, endAt);
  q->updatePropertiesRatio(ratio);
  return q;
}

std::shared_ptr<Quadrilateral> Quadrilateral::fromAnnotation(const persistence::Annotation& row) {
  auto q = std::make_shared<Quadrilateral>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  q->populateMetadataFromJson(row.metadata.value);
  return q;
}

void Quadrilateral::populateMetadataFromJson(const Json& metadata) {
  auto m = QuadrilateralMetadata::fromJson(metadata);
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(m.position), [this](Vec2 v) { setPosition(v); });
  setPosition(position_.initialValue());
  p1_ = m.p1;
  p2_ = m.p2;
  p3_ = m.p3;
  p4_ = m.p4;
  outline_ = buildQuadrilateral();
  style_ = m.style;
  setBorderType(m.style.borderType);
}

Json Quadrilateral::metadataToJson() const {
  return QuadrilateralMetadata{p1_, p2_, p3_, p4_, position_.keyframes(), style_}.toJson();
}

void Quadrilateral::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  populateMetadataFromJson(row.metadata.value);
  repositionControllHandles();
}

sc::Path Quadrilateral::buildQuadrilateral() const {
  sc::Path p;
  p.moveTo(p1_);
  p.lineTo(p2_);
  p.lineTo(p4_);
  p.lineTo(p3_);
  p.close();
  return p;
}

void Quadrilateral::updateQuadrilateralPath() {
  outline_ = buildQuadrilateral();
  dashed_ = dashedOutline(outline_);
}

void Quadrilateral::setBorderType(LineFillType type) {
  style_.borderType = type;
  if (type == LineFillType::dashed) dashed_ = dashedOutline(outline_);
}

void Quadrilateral::setCorner(int index, Vec2 p) {
  switch (index) {
    case 0: p1_ = p; break;
    case 1: p2_ = p; break;
    case 2: p3_ = p; break;
    case 3: p4_ = p; break;
    default: return;
  }
  updateQuadrilateralPath();
}

void Quadrilateral::render(cairo_t* cr) { style_.paint(cr, outline_, dashed_); }

void Quadrilateral::temporaryRender(cairo_t* cr, Vec2 start, Vec2 current, double /*elapsed*/) {
  Vec2 size = current - start;
  setSize(size);
  position_.addOrUpdateKeyframe(start, startAt());
  p1_ = {0, 0};
  p2_ = {size.x, 0};
  p3_ = {0, size.y};
  p4_ = size;
  cairo_save(cr);
  cairo_translate(cr, start.x, start.y);
  outline_ = buildQuadrilateral();
  dashed_ = outline_;
  style_.paint(cr, outline_, dashed_);
  cairo_restore(cr);
}

GameAnnotation::BoundingBox Quadrilateral::annotationBoundingBox() const {
  auto c = corners();
  Vec2 lo = c[0], hi = c[0];
  for (auto& p : c) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  return {hi - lo, position() + lo};
}

void Quadrilateral::onControlHandleUpdate() {
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  updateMenuPosition();
  updateQuadrilateralPath();
  onMetadataChanged();
}

void Quadrilateral::addControlHandles() {
  std::vector<std::shared_ptr<NotifyingVec2>> points;
  auto c = corners();
  for (int i = 0; i < 4; ++i) {
    auto p = std::make_shared<NotifyingVec2>(c[i]);
    p->addListener([this, p = p.get(), i] {
      switch (i) {
        case 0: p1_ = p->value(); break;
        case 1: p2_ = p->value(); break;
        case 2: p3_ = p->value(); break;
        case 3: p4_ = p->value(); break;
      }
      onControlHandleUpdate();
    });
    points.push_back(p);
  }
  (void)add(std::make_shared<FromReferencePointsControls>(points));
}

void Quadrilateral::removeControlHandles() {
  for (auto* c : childrenOfType<FromReferencePointsControls>()) {
    for (auto& p : c->referencePoints()) p->clearListeners();
    c->removeFromParent();
  }
}

void Quadrilateral::onDragEnd(sc::DragEndEvent& event) {
  GameAnnotation::onDragEnd(event);
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  onMetadataChanged();
}

}  // namespace veltra::match_analysis::game
