#include "annotate_video_cut/game/annotations/field_of_view/field_of_view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

Json FieldOfViewMetadata::toJson() const {
  Json j = Json::object();
  j["position"] = KeyframesMapConverter::toJson(position);
  j["angle_a"] = static_cast<double>(geometry.angleA);
  j["length_a"] = static_cast<double>(geometry.lengthA);
  j["angle_b"] = static_cast<double>(geometry.angleB);
  j["length_b"] = static_cast<double>(geometry.lengthB);
  j["border_color"] = ColorJsonConverter::toJson(borderColor);
  j["border_width"] = static_cast<double>(borderWidth);
  j["border_type"] = borderType == LineFillType::solid ? "solid" : "dashed";
  j["fill_color"] = ColorJsonConverter::toJson(fillColor);
  j["wave_color"] = ColorJsonConverter::toJson(waveColor);
  j["wave_enabled"] = waveEnabled;
  return j;
}

FieldOfViewMetadata FieldOfViewMetadata::fromJson(const Json& json) {
  Json copy = json;
  if (copy.is_object() && !copy.contains("angle_a")) {
    // The older form: 0 where a key is absent or null; any other value must be a number.
    MetadataReader older(copy, "FieldOfViewMetadata");
    auto num = [&](const char* key) { return older.numberOr(key, 0); };
    double direction = num("direction"), length = num("length"), aperture = num("aperture");
    copy["angle_a"] = direction - aperture / 2;
    copy["length_a"] = length;
    copy["angle_b"] = direction + aperture / 2;
    copy["length_b"] = length;
  }
  MetadataReader r(copy, "FieldOfViewMetadata");
  FieldOfViewMetadata m;
  m.position = r.keyframes("position");
  m.geometry = {r.number("angle_a"), r.number("length_a"), r.number("angle_b"), r.number("length_b")};
  m.borderColor = r.colour("border_color");
  m.borderWidth = r.number("border_width");
  m.borderType = static_cast<LineFillType>(r.enumIndex("border_type", {"solid", "dashed"}));
  m.fillColor = r.colour("fill_color");
  m.waveColor = r.colour("wave_color");
  m.waveEnabled = r.boolean("wave_enabled");
  return m;
}

FieldOfView::FieldOfView(Tsid id, std::string name, double startAt, double endAt)
    : GameAnnotation(id, std::move(name), startAt, endAt),
      position_(AnnotationKeyframedProperty::Kind::position, {0, 0}, [this](Vec2 v) { setPosition(v); }, startAt) {}

std::shared_ptr<FieldOfView> FieldOfView::init(std::string name, Tsid id, double startAt, double endAt, double ratio) {
  auto f = std::make_shared<FieldOfView>(id, std::move(name), startAt, endAt);
  f->geometry_.lengthA *= ratio;
  f->geometry_.lengthB *= ratio;
  f->borderWidth_ *= ratio;
  return f;
}

std::shared_ptr<FieldOfView> FieldOfView::fromAnnotation(const persistence::Annotation& row) {
  auto f = std::make_shared<FieldOfView>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  f->populateMetadataFromJson(row.metadata.value);
  f->revealClock_ = kRevealSeconds;
  return f;
}

void FieldOfView::populateMetadataFromJson(const Json& metadata) {
  auto m = FieldOfViewMetadata::fromJson(metadata);
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(m.position), [this](Vec2 v) { setPosition(v); });
  setPosition(position_.initialValue());
  geometry_ = m.geometry;
  borderColor_ = m.borderColor;
  borderWidth_ = m.borderWidth;
  borderType_ = m.borderType;
  fillColor_ = m.fillColor;
  waveColor_ = m.waveColor;
  waveEnabled_ = m.waveEnabled;
}

Json FieldOfView::metadataToJson() const {
  return FieldOfViewMetadata{position_.keyframes(), geometry_,  borderColor_, borderWidth_,
                             borderType_,           fillColor_, waveColor_,   waveEnabled_}
      .toJson();
}

void FieldOfView::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  populateMetadataFromJson(row.metadata.value);
  repositionControllHandles();
}

double FieldOfView::revealProgress() const { return std::clamp(revealClock_ / kRevealSeconds, 0.0, 1.0); }

double FieldOfView::wavePhase() const {
  double p = std::fmod(waveClock_ / kWavePeriod, 1.0);
  return p < 0 ? p + 1 : p;
}

FieldOfViewGeometry FieldOfView::renderGeometry(bool isPreview) const {
  double progress = revealProgress();
  if (isPreview || progress >= 1) return geometry_;
  return geometry_.scaled(progress);
}

sc::Path FieldOfView::boundaryRaysPath(const FieldOfViewGeometry& g, LineFillType type) {
  sc::Path rays;
  for (Vec2 end : {g.rayA(), g.rayB()}) {
    sc::Path ray;
    ray.moveTo({0, 0});
    ray.lineTo(end);
    if (type == LineFillType::dashed) {
      static constexpr double kPattern[] = {20, 5};
      rays.addPath(ray.dashed(kPattern, kMaxDashes / 2));
    } else {
      rays.addPath(ray);
    }
  }
  return rays;
}

void FieldOfView::update(double dt) {
  waveClock_ += dt;
  revealClock_ += dt;
}

const FieldOfView::ConePaint& FieldOfView::paintFor(const FieldOfViewGeometry& g) const {
  auto& c = conePaint_;
  if (c && c->geometry == g && c->borderType == borderType_ && c->fillColor == fillColor_ &&
      c->borderColor == borderColor_) {
    return *c;
  }
  auto fade = [&](std::uint32_t colour) {
    return sc::radialGradient({0, 0}, std::max(g.lengthA, g.lengthB), {{0, colour}, {1, sc::withAlpha(colour, 0)}});
  };
  c = ConePaint{g, borderType_, fillColor_, borderColor_, g.wedgePath(), boundaryRaysPath(g, borderType_),
                fade(fillColor_), fade(borderColor_)};
  return *c;
}

void FieldOfView::renderCone(cairo_t* cr, bool isPreview) const {
  auto g = renderGeometry(isPreview);
  double mean = (g.lengthA + g.lengthB) / 2;
  if (!(mean > 0) || !std::isfinite(mean)) return;
  const ConePaint& paint = paintFor(g);
  const sc::Path& wedge = paint.outline;
  cairo_save(cr);
  if (sc::alphaOf(fillColor_) > 0) {
    cairo_new_path(cr);
    wedge.appendTo(cr);
    cairo_set_source(cr, paint.fill.get());
    cairo_fill(cr);
  }
  double width = std::isfinite(borderWidth_) ? std::max(0.0, borderWidth_) : 0.0;
  double phase = wavePhase();
  if (waveEnabled_ && sc::alphaOf(waveColor_) > 0 && phase > 0) {
    cairo_save(cr);
    cairo_new_path(cr);
    wedge.appendTo(cr);
    cairo_clip(cr);
    int n = g.edgeSteps();
    double s = g.sweep();
    cairo_new_path(cr);
    for (int i = 0; i <= n; ++i) {
      double f = static_cast<double>(i) / n;
      double r = g.radiusAt(f) * phase, a = g.angleA + s * f;
      if (i == 0) {
        cairo_move_to(cr, r * std::cos(a), r * std::sin(a));
      } else {
        cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
      }
    }
    sc::setSourceArgb(cr, sc::withAlpha(waveColor_, sc::alphaOf(waveColor_) * (1 - phase)));
    cairo_set_line_width(cr, 2 * width);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  if (sc::alphaOf(borderColor_) > 0) {
    cairo_new_path(cr);
    paint.rays.appendTo(cr);
    cairo_set_source(cr, paint.border.get());
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void FieldOfView::render(cairo_t* cr) { renderCone(cr, false); }

void FieldOfView::temporaryRender(cairo_t* cr, Vec2 start, Vec2 current, double /*elapsed*/) {
  geometry_ = geometry_.withDirectionAndLengthFrom(current - start);
  position_.addOrUpdateKeyframe(start, startAt());
  cairo_save(cr);
  cairo_translate(cr, start.x, start.y);
  renderCone(cr, true);
  cairo_restore(cr);
}

GameAnnotation::BoundingBox FieldOfView::annotationBoundingBox() const {
  auto b = geometry_.boundingBox();
  return {b.size, position() + b.topLeft};
}

Vec2 FieldOfView::editMenuPosition() const {
  auto b = annotationBoundingBox();
  return {b.topLeft.x + b.size.x / 2, b.topLeft.y + b.size.y + 10 + 12};
}

void FieldOfView::addControlHandles() {
  (void)add(std::make_shared<FieldOfViewControls>([this] { return geometry_; },
                                                  [this](FieldOfViewGeometry g) {
                                                    geometry_ = g;
                                                    updateMenuPosition();
                                                    onMetadataChanged();
                                                  }));
}

void FieldOfView::removeControlHandles() {
  for (auto* c : childrenOfType<FieldOfViewControls>()) c->removeFromParent();
}

void FieldOfView::onDragEnd(sc::DragEndEvent& event) {
  GameAnnotation::onDragEnd(event);
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  onMetadataChanged();
}

}  // namespace veltra::match_analysis::game
