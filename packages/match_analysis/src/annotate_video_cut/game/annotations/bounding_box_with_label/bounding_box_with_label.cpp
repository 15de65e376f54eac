#include "annotate_video_cut/game/annotations/bounding_box_with_label/bounding_box_with_label.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/text/text.h"
#include "annotate_video_cut/game/helpers/control_handles.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

namespace {

constexpr const char* kBoxClass = "BoundingBoxWithIdMetadata";

std::optional<Json> vectorFromList(const Json& v) {
  if (v.is_array() && v.size() >= 2) return Json{{"x", v[0]}, {"y", v[1]}};
  return std::nullopt;
}

}  // namespace

Json BoundingBoxWithIdMetadata::toJson() const {
  Json j = Json::object();
  j["positions"] = KeyframesMapConverter::toJson(positions);
  j["size"] = Vector2JsonConverter::toJson(size);
  style.writeTo(j);
  j["label_text"] = labelText;
  j["font_size"] = static_cast<double>(fontSize);
  j["text_color"] = ColorJsonConverter::toJson(textColor);
  return j;
}

BoundingBoxWithIdMetadata BoundingBoxWithIdMetadata::fromJson(const Json& json) {
  Json copy = json;
  if (copy.is_object() && copy.contains("position") && !copy.contains("positions")) {
    Json positions = Json::object();
    if (copy["position"].is_object()) {
      for (auto& [moment, value] : copy["position"].items()) {
        if (auto v = vectorFromList(value)) {
          positions[moment] = *v;
        } else if (value.is_object()) {
          positions[moment] = Json{{"x", value.contains("x") ? value["x"] : Json()},
                                   {"y", value.contains("y") ? value["y"] : Json()}};
        }
      }
    }
    copy["positions"] = std::move(positions);
  }
  if (copy.is_object() && copy.contains("size")) {
    if (auto v = vectorFromList(copy["size"])) copy["size"] = *v;
  }
  MetadataReader r(copy, kBoxClass);
  BoundingBoxWithIdMetadata m;
  m.positions = r.keyframes("positions");
  m.size = r.vec2("size");
  m.style = ShapeStyle::read(r);
  m.labelText = r.text("label_text");
  m.fontSize = r.number("font_size");
  m.textColor = r.colour("text_color");
  return m;
}

BoundingBoxWithId::BoundingBoxWithId(Tsid id, std::string name, double startAt, double endAt)
    : GameAnnotation(id, std::move(name), startAt, endAt),
      position_(AnnotationKeyframedProperty::Kind::position, {0, 0}, [this](Vec2 v) { setPosition(v); }, startAt),
      size_(AnnotationKeyframedProperty::Kind::size, {100, 60}, [this](Vec2 v) { setSize(v); }, startAt) {}

std::shared_ptr<BoundingBoxWithId> BoundingBoxWithId::init(std::string name, Tsid id, double startAt, double endAt,
                                                           double ratio) {
  auto b = std::make_shared<BoundingBoxWithId>(id, std::move(name), startAt, endAt);
  b->style_.borderWidth *= ratio;
  b->fontSize_ *= ratio;
  b->setSize(Vec2{100, 60} * ratio);
  b->size_ = AnnotationKeyframedProperty(AnnotationKeyframedProperty::Kind::size, b->size(),
                                         [p = b.get()](Vec2 v) { p->setSize(v); }, startAt);
  return b;
}

std::shared_ptr<BoundingBoxWithId> BoundingBoxWithId::fromAnnotation(const persistence::Annotation& row) {
  auto b = std::make_shared<BoundingBoxWithId>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  b->populateMetadataFromJson(row.metadata.value);
  return b;
}

void BoundingBoxWithId::populateMetadataFromJson(const Json& metadata) {
  auto m = BoundingBoxWithIdMetadata::fromJson(metadata);
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(m.positions), [this](Vec2 v) { setPosition(v); });
  setPosition(position_.initialValue());
  setSize(m.size);
  size_ = AnnotationKeyframedProperty(AnnotationKeyframedProperty::Kind::size, m.size, [this](Vec2 v) { setSize(v); },
                                      startAt());
  style_ = m.style;
  labelText_ = std::move(m.labelText);
  fontSize_ = m.fontSize;
  textColor_ = m.textColor;
}

Json BoundingBoxWithId::metadataToJson() const {
  return BoundingBoxWithIdMetadata{position_.keyframes(), size(), style_, labelText_, fontSize_, textColor_}.toJson();
}

sc::TextBlock BoundingBoxWithId::labelPainter() const {
  auto b = Text::getTextPainter(labelText_, TextAlignment::center, textColor_, fontSize_);
  b.style.family = "Sans";
  b.style.weight = 500;
  // One line, no ellipsis: a stored text with line breaks shows up to its first break.
  b.text = b.text.substr(0, std::min(b.text.find_first_of("\r\n"), b.text.find("\u2029")));
  b.maxLines = 0;
  return b;
}

void BoundingBoxWithId::render(cairo_t* cr) {
  double w = size().x, h = size().y;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  if (style_.fillType == FillType::filled) {
    sc::setSourceArgb(cr, style_.fillColor);
    cairo_fill_preserve(cr);
  }
  sc::setSourceArgb(cr, style_.borderColor);
  cairo_set_line_width(cr, std::isfinite(style_.borderWidth) ? std::max(0.0, style_.borderWidth) : 0.0);
  cairo_stroke(cr);
  cairo_restore(cr);
  auto label = labelPainter();
  // One line: no width limit, so the label overhangs a narrower box on both sides.
  Vec2 s = sc::measureText(label);
  sc::drawText(cr, label, {(w - s.x) / 2, -8 - s.y});
}

bool BoundingBoxWithId::containsLocalPoint(Vec2 p) const {
  return canBeEdited() && p.x >= 0 && p.y >= 0 && p.x < size().x && p.y < size().y;
}

void BoundingBoxWithId::addControlHandles() {
  (void)add(std::make_shared<RectangleControls>(
      [this](Vec2 newSize, Vec2 displacement) {
        setSize(newSize);
        // The size's one keyframe follows, or the next seek would give the box its old size back.
        size_ = AnnotationKeyframedProperty(AnnotationKeyframedProperty::Kind::size, newSize,
                                            [this](Vec2 v) { setSize(v); }, startAt());
        setPosition(position() + displacement);
        position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
        onMetadataChanged();
      },
      size()));
}

void BoundingBoxWithId::removeControlHandles() {
  for (auto* c : childrenOfType<RectangleControls>()) c->removeFromParent();
}

void BoundingBoxWithId::onDragEnd(sc::DragEndEvent& event) {
  GameAnnotation::onDragEnd(event);
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  onMetadataChanged();
}

}  // namespace veltra::match_analysis::game
