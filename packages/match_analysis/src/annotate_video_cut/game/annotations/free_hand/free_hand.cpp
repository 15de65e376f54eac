#include "annotate_video_cut/game/annotations/free_hand/free_hand.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/quadrilateral/shape_style.h"
#include "annotate_video_cut/game/helpers/control_handles.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

Json FreeHandMetadata::toJson() const {
  Json j = Json::object();
  Json points = Json::array();
  for (auto& p : referencePoints) points.push_back(Vector2JsonConverter::toJson(p));
  j["reference_points"] = std::move(points);
  j["position"] = KeyframesMapConverter::toJson(position);
  j["border_width"] = static_cast<double>(borderWidth);
  j["border_type"] = borderType == LineFillType::solid ? "solid" : "dashed";
  j["fill_color"] = ColorJsonConverter::toJson(fillColor);
  j["border_color"] = ColorJsonConverter::toJson(borderColor);
  j["close_path"] = closePath;
  return j;
}

FreeHandMetadata FreeHandMetadata::fromJson(const Json& json) {
  MetadataReader r(json, "FreeHandMetadata");
  FreeHandMetadata m;
  const Json& points = r.require("reference_points");
  if (!points.is_array()) r.fail("reference_points", "is not a list");
  m.referencePoints.reserve(points.size());
  for (auto& p : points) m.referencePoints.push_back(Vector2JsonConverter::fromJson(p, "FreeHandMetadata", "reference_points"));
  m.position = r.keyframes("position");
  m.borderWidth = r.number("border_width");
  m.borderType = static_cast<LineFillType>(r.enumIndex("border_type", {"solid", "dashed"}));
  m.fillColor = r.colour("fill_color");
  m.borderColor = r.colour("border_color");
  m.closePath = r.boolean("close_path");
  return m;
}

FreeHand::FreeHand(Tsid id, std::string name, double startAt, double endAt)
    : GameAnnotation(id, std::move(name), startAt, endAt),
      position_(AnnotationKeyframedProperty::Kind::position, {0, 0}, [this](Vec2 v) { setPosition(v); }, startAt) {}

std::shared_ptr<FreeHand> FreeHand::init(std::string name, Tsid id, double startAt, double endAt, double ratio) {
  auto f = std::make_shared<FreeHand>(id, std::move(name), startAt, endAt);
  f->borderWidth_ *= ratio;
  return f;
}

std::shared_ptr<FreeHand> FreeHand::fromAnnotation(const persistence::Annotation& row) {
  auto f = std::make_shared<FreeHand>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  f->populateMetadataFromJson(row.metadata.value);
  return f;
}

void FreeHand::populateMetadataFromJson(const Json& metadata) {
  auto m = FreeHandMetadata::fromJson(metadata);
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(m.position), [this](Vec2 v) { setPosition(v); });
  setPosition(position_.initialValue());
  points_ = std::move(m.referencePoints);
  borderColor_ = m.borderColor;
  borderWidth_ = m.borderWidth;
  borderType_ = m.borderType;
  fillColor_ = m.fillColor;
  closePath_ = m.closePath;
  updateDrawingPath();
}

Json FreeHand::metadataToJson() const {
  return FreeHandMetadata{points_, position_.keyframes(), borderWidth_, borderType_, fillColor_, borderColor_, closePath_}
      .toJson();
}

void FreeHand::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  populateMetadataFromJson(row.metadata.value);
  repositionControllHandles();
}

void FreeHand::setPoints(std::vector<Vec2> points) {
  points_ = std::move(points);
  updateDrawingPath();
}

void FreeHand::setClosePath(bool closePath) {
  closePath_ = closePath;
  updateDrawingPath();
}

void FreeHand::updateDrawingPath() {
  drawingPath_ = sc::Path();
  if (!points_.empty()) drawingPath_.addPolygon(points_, closePath_);
  dashedPath_ = dashedOutline(drawingPath_);  // capped at the dash limit, however long the stroke
  hitSegments_.clear();
  double w = borderWidth_ + 24;
  for (std::size_t i = 0; i + 1 < points_.size(); ++i) hitSegments_.push_back(lineBox(points_[i], points_[i + 1], w));
  if (closePath_ && points_.size() >= 2) hitSegments_.push_back(lineBox(points_.back(), points_.front(), w));
}

void FreeHand::renderFreeHand(cairo_t* cr) const {
  cairo_save(cr);
  if (closePath_) {
    cairo_new_path(cr);
    drawingPath_.appendTo(cr);
    sc::setSourceArgb(cr, fillColor_);
    cairo_fill(cr);
  }
  cairo_new_path(cr);
  (borderType_ == LineFillType::solid ? drawingPath_ : dashedPath_).appendTo(cr);
  sc::setSourceArgb(cr, borderColor_);
  cairo_set_line_width(cr, std::isfinite(borderWidth_) ? std::max(0.0, borderWidth_) : 0.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void FreeHand::render(cairo_t* cr) { renderFreeHand(cr); }

bool FreeHand::temporaryRender(cairo_t* cr, const std::vector<Vec2>& points) {
  if (points.size() < 2) return false;
  points_ = points;
  updateDrawingPath();
  renderFreeHand(cr);
  return (points.front() - points.back()).length() <= borderWidth_;
}

bool FreeHand::isPointOnHitRegion(Vec2 p) const {
  return std::any_of(hitSegments_.begin(), hitSegments_.end(), [&](auto& s) { return s.contains(p); });
}

bool FreeHand::containsLocalPoint(Vec2 p) const {
  if (!canBeEdited()) return false;
  if (isPointOnHitRegion(p)) return true;
  return closePath_ && drawingPath_.contains(p);
}

std::pair<Vec2, Vec2> FreeHand::extent() const {
  if (points_.empty()) return {{0, 0}, {0, 0}};
  Vec2 lo = points_.front(), hi = points_.front();
  for (auto& p : points_) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  return {lo, hi - lo};
}

GameAnnotation::BoundingBox FreeHand::annotationBoundingBox() const {
  auto [m, e] = extent();
  auto* g = analysisGame();
  double r = 10 * (g ? g->annotationsRatio() : 1);
  return {e + Vec2{2 * r, 2 * r}, position() + m - Vec2{r, r}};
}

Vec2 FreeHand::editMenuPosition() const {
  auto [m, e] = extent();
  return {position().x + m.x + e.x / 2, position().y + m.y + e.y + 10 + 12};
}

void FreeHand::addControlHandles() {
  auto [m, e] = extent();
  double w = borderWidth_ + 10;
  Vec2 a = m - Vec2{w / 2, w / 2};
  Vec2 initial = e + Vec2{w, w};
  auto last = std::make_shared<Vec2>(initial);
  auto controls = std::make_shared<RectangleControls>(
      [this, a, last](Vec2 size, Vec2 displacement) {
        double sx = last->x != 0 ? size.x / last->x : 1, sy = last->y != 0 ? size.y / last->y : 1;
        *last = size;
        if (sx != 1 || sy != 1) {
          for (auto& q : points_) q = {q.x * sx + a.x * (1 - sx), q.y * sy + a.y * (1 - sy)};
          updateDrawingPath();
        }
        setPosition(position() + displacement);
        position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
        onMetadataChanged();
      },
      initial);
  controls->setPosition(a);
  (void)add(std::move(controls));
}

void FreeHand::removeControlHandles() {
  for (auto* c : childrenOfType<RectangleControls>()) c->removeFromParent();
}

void FreeHand::onDragEnd(sc::DragEndEvent& event) {
  GameAnnotation::onDragEnd(event);
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  onMetadataChanged();
}

}  // namespace veltra::match_analysis::game
