#include "annotate_video_cut/game/annotations/circle/circle.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

Json CircleMetadata::toJson() const {
  Json j = Json::object();
  j["size"] = Vector2JsonConverter::toJson(size);
  j["position"] = KeyframesMapConverter::toJson(position);
  style.writeTo(j);
  return j;
}

CircleMetadata CircleMetadata::fromJson(const Json& json) {
  MetadataReader r(json, "CircleMetadata");
  CircleMetadata m;
  m.size = r.vec2("size");
  m.position = r.keyframes("position");
  m.style = ShapeStyle::read(r);
  return m;
}

Circle::Circle(Tsid id, std::string name, double startAt, double endAt)
    : GameAnnotation(id, std::move(name), startAt, endAt),
      position_(AnnotationKeyframedProperty::Kind::position, {0, 0}, [this](Vec2 v) { setPosition(v); }, startAt) {}

std::shared_ptr<Circle> Circle::init(std::string name, Tsid id, double startAt, double endAt, double ratio) {
  auto c = std::make_shared<Circle>(id, std::move(name), startAt, endAt);
  c->updatePropertiesRatio(ratio);
  return c;
}

std::shared_ptr<Circle> Circle::fromAnnotation(const persistence::Annotation& row) {
  auto c = std::make_shared<Circle>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  c->populateMetadataFromJson(row.metadata.value);
  return c;
}

void Circle::populateMetadataFromJson(const Json& metadata) {
  auto m = CircleMetadata::fromJson(metadata);
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(m.position), [this](Vec2 v) { setPosition(v); });
  setPosition(position_.initialValue());
  setSize(m.size);
  style_ = m.style;
  setBorderType(m.style.borderType);
}

Json Circle::metadataToJson() const { return CircleMetadata{size(), position_.keyframes(), style_}.toJson(); }

void Circle::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  populateMetadataFromJson(row.metadata.value);
  repositionControllHandles();
}

sc::Path Circle::ellipse() const {
  sc::Path p;
  p.addEllipse({0, 0, size().x, size().y});
  return p;
}

void Circle::updateCircleDash() {
  if (style_.borderType == LineFillType::dashed) {
    dashed_ = dashedOutline(ellipse());
  } else {
    dashed_.reset();
  }
}

void Circle::setBorderType(LineFillType type) {
  style_.borderType = type;
  updateCircleDash();
}

void Circle::render(cairo_t* cr) {
  auto outline = ellipse();
  if (style_.borderType == LineFillType::dashed && !dashed_) updateCircleDash();
  style_.paint(cr, outline, dashed_ ? *dashed_ : outline);
}

Vec2 Circle::creationAnchor(Vec2 start, Vec2 current) const {
  return {std::min(start.x, current.x), std::min(start.y, current.y)};
}

void Circle::temporaryRender(cairo_t* cr, Vec2 start, Vec2 current, double /*elapsed*/) {
  Vec2 anchor = creationAnchor(start, current);
  setSize({std::abs(current.x - start.x), std::abs(current.y - start.y)});
  position_.addOrUpdateKeyframe(anchor, startAt());
  cairo_save(cr);
  cairo_translate(cr, anchor.x, anchor.y);
  render(cr);
  cairo_restore(cr);
}

// The ellipse itself, not any point: a hit that ignored the point would take every click on the video.
bool Circle::containsLocalPoint(Vec2 p) const {
  if (!canBeEdited()) return false;
  double rx = size().x / 2, ry = size().y / 2;
  if (!(rx > 0) || !(ry > 0)) return false;
  double dx = (p.x - rx) / rx, dy = (p.y - ry) / ry;
  return dx * dx + dy * dy <= 1;
}

void Circle::addControlHandles() {
  (void)add(std::make_shared<RectangleControls>(
      [this](Vec2 newSize, Vec2 displacement) {
        setSize(newSize);
        setPosition(position() + displacement);
        position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
        updateCircleDash();
        onMetadataChanged();
      },
      size()));
}

void Circle::removeControlHandles() {
  for (auto* c : childrenOfType<RectangleControls>()) c->removeFromParent();
}

// Keyed and reported as the quadrilateral's move is: otherwise the next seek would put the circle back.
void Circle::onDragEnd(sc::DragEndEvent& event) {
  GameAnnotation::onDragEnd(event);
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  onMetadataChanged();
}

}  // namespace veltra::match_analysis::game
