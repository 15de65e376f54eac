#include "annotate_video_cut/game/annotations/arrow/arrow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/helpers/track_drop.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

namespace {

constexpr const char* kClass = "ArrowMetadata";

Json nullable(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Json ArrowMetadata::toJson() const {
  Json j = Json::object();
  j["p1"] = Vector2JsonConverter::toJson(p1);
  j["p2"] = Vector2JsonConverter::toJson(p2);
  j["position"] = KeyframesMapConverter::toJson(position);
  j["direction"] = direction == ArrowDirection::forward ? "forward" : "backward";
  j["fill_color"] = ColorJsonConverter::toJson(fillColor);
  j["fill_type"] = fillType == ArrowFillType::filled ? "filled" : "dashed";
  j["height"] = static_cast<double>(height);
  j["curvature"] = static_cast<double>(curvature);
  j["line_width"] = nullable(lineWidth);
  j["head_width"] = nullable(headWidth);
  j["head_length"] = nullable(headLength);
  return j;
}

ArrowMetadata ArrowMetadata::fromJson(const Json& json) {
  MetadataReader r(json, kClass);
  ArrowMetadata m;
  m.p1 = r.vec2("p1");
  m.p2 = r.vec2("p2");
  m.position = r.keyframes("position");
  m.direction = static_cast<ArrowDirection>(r.enumIndex("direction", {"forward", "backward"}));
  m.fillColor = r.colour("fill_color");
  m.fillType = static_cast<ArrowFillType>(r.enumIndex("fill_type", {"filled", "dashed"}));
  m.height = r.numberOr("height", 0);
  m.curvature = r.numberOr("curvature", 0.5);
  m.lineWidth = r.nullableNumber("line_width");
  m.headWidth = r.nullableNumber("head_width");
  m.headLength = r.nullableNumber("head_length");
  return m;
}

Arrow::Arrow(Tsid id, std::string name, double startAt, double endAt)
    : GameAnnotation(id, std::move(name), startAt, endAt),
      position_(AnnotationKeyframedProperty::Kind::position, {0, 0}, [this](Vec2 v) { setPosition(v); }, startAt) {}

std::shared_ptr<Arrow> Arrow::init(std::string name, Tsid id, double startAt, double endAt, double ratio) {
  auto a = std::make_shared<Arrow>(id, std::move(name), startAt, endAt);
  a->updatePropertiesRatio(ratio);
  return a;
}

std::shared_ptr<Arrow> Arrow::fromAnnotation(const persistence::Annotation& row, double ratio) {
  auto a = std::make_shared<Arrow>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  a->updatePropertiesRatio(ratio);
  a->populateMetadataFromJson(row.metadata.value);
  return a;
}

void Arrow::populateMetadataFromJson(const Json& metadata) {
  auto m = ArrowMetadata::fromJson(metadata);  // nothing changes when it fails
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(m.position), [this](Vec2 v) { setPosition(v); });
  setPosition(position_.initialValue());
  p1_ = m.p1;
  p2_ = m.p2;
  direction_ = m.direction;
  fillType_ = m.fillType;
  height_ = m.height;
  curvature_ = m.curvature;
  lineWidth_ = m.lineWidth;
  headWidth_ = m.headWidth;
  headLength_ = m.headLength;
  setFillColor(m.fillColor);
  invalidate();
  setSize(p2_ - p1_);
}

Json Arrow::metadataToJson() const {
  ArrowMetadata m;
  m.p1 = p1_;
  m.p2 = p2_;
  m.position = position_.keyframes();
  m.direction = direction_;
  m.fillColor = fillColor_;
  m.fillType = fillType_;
  m.height = height_;
  m.curvature = curvature_;
  m.lineWidth = lineWidth_;
  m.headWidth = headWidth_;
  m.headLength = headLength_;
  return m.toJson();
}

void Arrow::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  if (auto* g = analysisGame()) updatePropertiesRatio(g->annotationsRatio());
  populateMetadataFromJson(row.metadata.value);
  repositionControllHandles();
}

void Arrow::updatePropertiesRatio(double ratio) {
  sizeRatio_ = ratio;
  invalidate();
}

void Arrow::setP1(Vec2 p) {
  p1_ = p;
  invalidate();
}
void Arrow::setP2(Vec2 p) {
  p2_ = p;
  invalidate();
}
void Arrow::setFillColor(std::uint32_t c) {
  fillColor_ = c;
  gradient_ = {sc::withAlpha(c, 0), c};
  invalidate();
}
void Arrow::setFillType(ArrowFillType t) {
  fillType_ = t;
  invalidate();
}
void Arrow::setDirection(ArrowDirection d) {
  direction_ = d;
  invalidate();
}
void Arrow::setHeight(double h) {
  height_ = h;
  invalidate();
}
void Arrow::setCurvature(double c) {
  curvature_ = c;
  invalidate();
}
void Arrow::setLineWidth(double w) {
  lineWidth_ = w;
  invalidate();
}
void Arrow::setHeadWidth(double w) {
  headWidth_ = w;
  invalidate();
}
void Arrow::setHeadLength(double l) {
  headLength_ = l;
  invalidate();
}

std::pair<Vec2, Vec2> Arrow::effectiveEnds() const {
  return direction_ == ArrowDirection::forward ? std::pair{p1_, p2_} : std::pair{p2_, p1_};
}

const Arrow::Geometry& Arrow::geometry() const {
  if (dirty_) rebuild();
  return geometry_;
}

sc::Path Arrow::buildHeadPath(Vec2 base, Vec2 tip, Vec2 dir) const {
  Vec2 n{-dir.y, dir.x};
  double h = headWidthScaled() / 2;
  sc::Path p;
  p.moveTo(base);
  p.lineTo(base + n * h);
  p.lineTo(tip);
  p.lineTo(base - n * h);
  p.lineTo(base);
  return p;
}

sc::Path Arrow::buildDashedTrail(Vec2 tail, Vec2 tip, const ArrowCurve* curve, int* count) const {
  double s = chevronScale();
  double w = 20 * s, h = 20 * s;
  double step = 30 * s + (-10 * s);
  double total = curve ? curve->length() : tail.distanceTo(tip);
  sc::Path trail;
  int n = 0;
  // A width of 0 or less (or a length beyond any screen) would make no chevron or endless ones: draw at most the cap.
  if (step > 0 && std::isfinite(step) && std::isfinite(total)) {
    n = static_cast<int>(std::min<double>(std::floor(total / step), kMaxChevrons));
  }
  double angle = std::atan2(tip.y - tail.y, tip.x - tail.x);
  for (int i = 0; i < n; ++i) {
    double g = i * step;
    Vec2 origin;
    double a;
    if (!curve) {
      origin = tail + Vec2{std::cos(angle), std::sin(angle)} * g;
      a = angle;
    } else {
      double u = curve->parameterAtDistanceFromEnd(curve->length() - g);
      origin = curve->pointAt(u);
      Vec2 t = curve->tangentAt(u);
      a = std::atan2(t.y, t.x);
    }
    Vec2 ax{std::cos(a), std::sin(a)}, ay{-std::sin(a), std::cos(a)};
    auto place = [&](Vec2 p) { return origin + ax * p.x + ay * p.y; };
    trail.moveTo(place({0, -0.8 * h}));
    trail.lineTo(place({w, 0}));
    trail.lineTo(place({0, 0.8 * 20 * s}));
  }
  if (count) *count = n;
  return trail;
}

void Arrow::rebuild() const {
  dirty_ = false;
  Geometry g;
  auto [tail, tip] = effectiveEnds();
  if (!(height_ <= 0)) {
    ArrowCurve c(tail, tip, curvature_, height_);
    if (!c.isStraight()) g.curve = c;
  }
  Vec2 chord = tip - tail;
  double L = chord.length();
  // Shadow: the chevrons along the chord, or the union of the body's box and the head on the chord.
  if (!(height_ <= 0)) {
    if (fillType_ == ArrowFillType::dashed) {
      g.shadow = buildDashedTrail(tail, tip, nullptr, nullptr);
    } else if (L > 0) {
      Vec2 dir = chord / L;
      Vec2 base = tip - dir * headHeightScaled();
      sc::Path shadow = lineBox(tail, base, lineWidth_.value_or(4) * k()).withWinding(true);
      shadow.addPath(buildHeadPath(base, tip, dir).withWinding(true));
      g.shadow = shadow;
    }
  }
  // Hit boxes.
  if (tail != tip) {
    double w = fillType_ == ArrowFillType::dashed ? 1.6 * 20 * chevronScale() + 7 * chevronScale()
                                                   : std::max(headWidthScaled(), mainLineStrokeWidth() + 24);
    if (!g.curve) {
      g.hitSegments.push_back(lineBox(tail, tip, w));
    } else {
      auto pts = g.curve->samplePoints();
      for (std::size_t i = 0; i + 1 < pts.size(); ++i) g.hitSegments.push_back(lineBox(pts[i], pts[i + 1], w));
    }
  }
  g.dashedTrail = buildDashedTrail(tail, tip, g.curve ? &*g.curve : nullptr, &g.chevrons);
  if (L > 0) {
    bool useCurve = g.curve && g.curve->length() > headHeightScaled();
    Vec2 dir;
    Vec2 base;
    if (useCurve) {
      double t = g.curve->parameterAtDistanceFromEnd(headHeightScaled());
      dir = g.curve->tangentAt(t).normalized();
      base = g.curve->pointAt(t);
      g.mainLine = g.curve->pathUpTo(t);
    } else {
      dir = chord / L;
      base = tip - dir * headHeightScaled();
    }
    g.headBase = base;
    g.head = buildHeadPath(base, tip, dir);
  }
  geometry_ = std::move(g);
}

const std::vector<sc::Path>& Arrow::hitSegments() const { return geometry().hitSegments; }
std::optional<sc::Path> Arrow::shadowPath() const { return geometry().shadow; }
const sc::Path& Arrow::dashedTrail() const { return geometry().dashedTrail; }
const sc::Path& Arrow::headPath() const { return geometry().head; }
std::optional<Vec2> Arrow::headBase() const { return geometry().headBase; }
int Arrow::chevronCount() const { return geometry().chevrons; }

bool Arrow::isPointOnHitRegion(Vec2 p) const {
  auto& g = geometry();
  for (auto& box : g.hitSegments) {
    if (box.contains(p)) return true;
  }
  return fillType_ == ArrowFillType::filled && g.head.contains(p);
}

namespace {

void strokeWidth(cairo_t* cr, double w) { cairo_set_line_width(cr, std::isfinite(w) ? std::max(0.0, w) : 0.0); }

}  // namespace

void Arrow::renderArrow(cairo_t* cr) {
  auto& g = geometry();
  auto [tail, tip] = effectiveEnds();
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  if (g.shadow) {
    std::uint32_t shadow = sc::withAlpha(0xFF000000, sc::alphaOf(fillColor_) * 0.25);
    auto gradient = sc::linearGradient(tail, tip, {{0, sc::withAlpha(shadow, 0)}, {1, shadow}});
    cairo_new_path(cr);
    g.shadow->appendTo(cr);
    cairo_set_source(cr, gradient.get());
    if (fillType_ == ArrowFillType::dashed) {
      strokeWidth(cr, 7 * chevronScale());
      cairo_stroke(cr);
    } else {
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr);
    }
  }
  if (fillType_ == ArrowFillType::dashed) {
    auto gradient = sc::linearGradient(tail, tip, {{0, gradient_[0]}, {1, gradient_[1]}});
    cairo_new_path(cr);
    g.dashedTrail.appendTo(cr);
    cairo_set_source(cr, gradient.get());
    strokeWidth(cr, 7 * chevronScale());
    cairo_stroke(cr);
  } else if (g.headBase) {
    auto gradient = sc::linearGradient(tail, *g.headBase, {{0, gradient_[0]}, {1, gradient_[1]}});
    cairo_new_path(cr);
    if (g.mainLine) {
      g.mainLine->appendTo(cr);
    } else {
      cairo_move_to(cr, tail.x, tail.y);
      cairo_line_to(cr, g.headBase->x, g.headBase->y);
    }
    cairo_set_source(cr, gradient.get());
    strokeWidth(cr, mainLineStrokeWidth());
    cairo_stroke(cr);
    cairo_new_path(cr);
    g.head.appendTo(cr);
    sc::setSourceArgb(cr, fillColor_);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void Arrow::render(cairo_t* cr) { renderArrow(cr); }

void Arrow::temporaryRender(cairo_t* cr, Vec2 start, Vec2 end, double /*elapsed*/) {
  Vec2 size = end - start;
  setSize(size);
  position_.addOrUpdateKeyframe(start, startAt());
  setP1({0, 0});
  setP2(size);
  cairo_save(cr);
  cairo_translate(cr, start.x, start.y);
  renderArrow(cr);
  cairo_restore(cr);
}

GameAnnotation::BoundingBox Arrow::annotationBoundingBox() const {
  Vec2 size{std::abs(p2_.x - p1_.x), std::abs(p2_.y - p1_.y)};
  return {size, position() + Vec2{std::min(p1_.x, p2_.x), std::min(p1_.y, p2_.y)}};
}

Vec2 Arrow::editMenuPosition() const {
  auto box = annotationBoundingBox();
  return box.topLeft + Vec2{box.size.x / 2, box.size.y + 12};
}

void Arrow::addControlHandles() {
  auto a = std::make_shared<NotifyingVec2>(p1_);
  auto b = std::make_shared<NotifyingVec2>(p2_);
  a->addListener([this, a = a.get()] {
    setP1(a->value());
    updateMenuPosition();
    onMetadataChanged();
  });
  b->addListener([this, b = b.get()] {
    setP2(b->value());
    updateMenuPosition();
    onMetadataChanged();
  });
  (void)add(std::make_shared<FromReferencePointsControls>(std::vector<std::shared_ptr<NotifyingVec2>>{a, b}));
}

void Arrow::removeControlHandles() {
  for (auto* c : childrenOfType<FromReferencePointsControls>()) {
    for (auto& p : c->referencePoints()) p->clearListeners();
    c->removeFromParent();
  }
}

void Arrow::onDragUpdate(sc::DragUpdateEvent& event) {
  GameAnnotation::onDragUpdate(event);
  previewTrackDrop(*this, position());
}

void Arrow::onDragEnd(sc::DragEndEvent& event) {
  GameAnnotation::onDragEnd(event);
  handleTrackDrop(*this, position(), "arrow");
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  onMetadataChanged();
}

void Arrow::linkToTrackData(const TrackBoundingBoxKeyframes& keyframes) {
  if (keyframes.isEmpty()) return;
  auto positions = keyframes.computePositions({0, 1});
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(positions), [this](Vec2 v) { setPosition(v); });
  setPosition(position_.initialValue());
  rebuildEffects();
  onMetadataChanged();
}

void Arrow::onDragCancel(sc::DragCancelEvent& event) {
  std::ostringstream s;
  s << "drag cancelled on " << id() << " (arrow); the cancel goes on to the drag end, so the drop still runs";
  TrackAssociationLog::step(s.str());
  if (auto* g = analysisGame()) g->trackAssociation().setHoveredTrackId(std::nullopt);
  GameAnnotation::onDragCancel(event);
}

void Arrow::unlinkFromTrackData(Vec2 position, double moment) {
  position_ = AnnotationKeyframedProperty(AnnotationKeyframedProperty::Kind::position, position,
                                          [this](Vec2 v) { setPosition(v); }, moment);
  setPosition(position);
  rebuildEffects();
  onMetadataChanged();
}

}  // namespace veltra::match_analysis::game
