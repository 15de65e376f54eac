#include "annotate_video_cut/game/annotations/ring/ring.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "annotate_video_cut/game/analysis_game.h"
#include "veltra/match_analysis/annotation_constants.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

Json RingMetadata::toJson() const {
  Json j = Json::object();
  j["position"] = KeyframesMapConverter::toJson(position);
  j["fill_color"] = ColorJsonConverter::toJson(fillColor);
  j["border_color"] = ColorJsonConverter::toJson(borderColor);
  j["size"] = Vector2JsonConverter::toJson(size);
  return j;
}

RingMetadata RingMetadata::fromJson(const Json& json) {
  MetadataReader r(json, "RingMetadata");
  RingMetadata m;
  m.position = r.keyframes("position");
  m.fillColor = r.colour("fill_color");
  m.borderColor = r.colour("border_color");
  m.size = r.vec2("size");
  return m;
}

Ring::Ring(Tsid id, std::string name, double startAt, double endAt)
    : AnchoredBoxAnnotation(id, std::move(name), startAt, endAt) {
  setSize({baseRingSize().x, baseRingSize().y});
}

std::shared_ptr<Ring> Ring::init(std::string name, Tsid id, double startAt, double endAt, double ratio) {
  auto r = std::make_shared<Ring>(id, std::move(name), startAt, endAt);
  r->setRatio(ratio, true);
  return r;
}

std::shared_ptr<Ring> Ring::fromAnnotation(const persistence::Annotation& row, double ratio) {
  auto r = std::make_shared<Ring>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  r->setRatio(ratio, false);
  r->populateMetadataFromJson(row.metadata.value);
  return r;
}

void Ring::applyRatio(double ratio) {
  borderWidth_ = 2 * ratio;
  segmentsWidth_ = 6 * ratio;
  gap_ = Vec2{baseRingMainOvalAndSegementsGap().x, baseRingMainOvalAndSegementsGap().y} * ratio;
}

void Ring::populateMetadataFromJson(const Json& metadata) {
  auto m = RingMetadata::fromJson(metadata);
  readPosition(std::move(m.position));
  fillColor_ = m.fillColor;
  setBorderColor(m.borderColor);
  setSize(m.size);
}

Json Ring::metadataToJson() const {
  return RingMetadata{position_.keyframes(), fillColor_, borderColor_, size()}.toJson();
}

void Ring::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  setRatio(currentRatio(), false);
  populateMetadataFromJson(row.metadata.value);
  repositionControllHandles();
}

std::array<std::uint32_t, 2> Ring::getOutterBorderGradientColors(std::uint32_t c) { return {c, sc::withAlpha(c, 0)}; }

void Ring::setBorderColor(std::uint32_t c) {
  borderColor_ = c;
  gradient_ = getOutterBorderGradientColors(c);
}

void Ring::update(double dt) { segmentAngle_ -= dt * 2 * std::numbers::pi / 6; }

void Ring::renderRing(cairo_t* cr, const RingStyle& s) {
  auto ellipse = [cr](Vec2 centre, double rx, double ry, double a0, double sweep) {
    cairo_save(cr);
    cairo_translate(cr, centre.x, centre.y);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, a0, a0 + sweep);
    cairo_restore(cr);
  };
  auto finite = [](double v) { return std::isfinite(v) ? std::max(0.0, v) : 0.0; };
  Vec2 d = s.positionDisplacement;
  cairo_save(cr);
  // The filled ellipse, inset by half the gap on every side of the box.
  Vec2 inner = s.size - s.gap;
  if (inner.x > 0 && inner.y > 0) {
    Vec2 origin = s.gap * 0.5 - d;
    cairo_new_path(cr);
    ellipse(origin + inner * 0.5, inner.x / 2, inner.y / 2, 0, 2 * std::numbers::pi);
    sc::setSourceArgb(cr, s.fillColor);
    cairo_fill_preserve(cr);
    sc::setSourceArgb(cr, s.borderColor);
    cairo_set_line_width(cr, finite(s.borderWidth));
    cairo_stroke(cr);
  }
  // The segments on an ellipse grown by their width, their band running from the box's edge outwards.
  double w = finite(s.segmentsWidth);
  Vec2 r{(s.size.x + w) / 2, (s.size.y + w) / 2};
  if (w > 0 && r.x > 0 && r.y > 0 && std::isfinite(s.angle)) {
    Vec2 c = Vec2{-w / 2, -w / 2} - d + r;
    double gap = std::min(kSegmentsGap, std::numbers::pi / 3);
    double sweep = (2 * std::numbers::pi - 3 * gap) / 3;
    double a = std::fmod(s.angle, 2 * std::numbers::pi);
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    for (int i = 0; i < 3; ++i) {
      Vec2 p0 = c + Vec2{std::cos(a) * r.x, std::sin(a) * r.y};
      Vec2 p1 = c + Vec2{std::cos(a + sweep) * r.x, std::sin(a + sweep) * r.y};
      auto shader = sc::linearGradient(p0, p1, {{0, s.gradient[0]}, {1, s.gradient[1]}});
      cairo_new_path(cr);
      ellipse(c, r.x, r.y, a, sweep);
      cairo_set_source(cr, shader.get());
      cairo_stroke(cr);
      a += gap + sweep;
    }
  }
  cairo_restore(cr);
}

void Ring::render(cairo_t* cr) {
  renderRing(cr, {borderWidth_, borderColor_, gap_, size(), segmentAngle_, segmentsWidth_, fillColor_, gradient_});
}

// The ellipse the segments reach, not any point: a hit that ignored the point would take every click on the video.
bool Ring::containsLocalPoint(Vec2 p) const {
  if (!canBeEdited()) return false;
  double rx = size().x / 2 + segmentsWidth_, ry = size().y / 2 + segmentsWidth_;
  if (!(rx > 0) || !(ry > 0)) return false;
  double dx = (p.x - size().x / 2) / rx, dy = (p.y - size().y / 2) / ry;
  return dx * dx + dy * dy <= 1;
}

void Ring::adoptTrackSize(const TrackBoundingBoxKeyframes& keyframes) {
  if (keyframes.sizes.empty()) return;
  double w = keyframes.sizes.begin()->second.x;
  setSize({2 * w, std::max(1.0, 2 * w / ringAspectRatio())});
}

}  // namespace veltra::match_analysis::game
