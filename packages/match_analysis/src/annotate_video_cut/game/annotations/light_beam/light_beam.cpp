#include "annotate_video_cut/game/annotations/light_beam/light_beam.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "annotate_video_cut/game/analysis_game.h"
#include "veltra/match_analysis/annotation_constants.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

Json LightBeamMetadata::toJson() const {
  Json j = Json::object();
  j["position"] = KeyframesMapConverter::toJson(position);
  j["fill_color"] = ColorJsonConverter::toJson(fillColor);
  j["base_border_color"] = ColorJsonConverter::toJson(baseBorderColor);
  j["size"] = Vector2JsonConverter::toJson(size);
  return j;
}

LightBeamMetadata LightBeamMetadata::fromJson(const Json& json) {
  MetadataReader r(json, "LightBeamMetadata");
  LightBeamMetadata m;
  m.position = r.keyframes("position");
  m.fillColor = r.colour("fill_color");
  m.baseBorderColor = r.colour("base_border_color");
  m.size = r.vec2("size");
  return m;
}

LightBeam::LightBeam(Tsid id, std::string name, double startAt, double endAt)
    : AnchoredBoxAnnotation(id, std::move(name), startAt, endAt) {
  setSize({baseLightBeamSize().x, baseLightBeamSize().y});
}

std::shared_ptr<LightBeam> LightBeam::init(std::string name, Tsid id, double startAt, double endAt, double ratio) {
  auto b = std::make_shared<LightBeam>(id, std::move(name), startAt, endAt);
  b->setRatio(ratio, true);
  return b;
}

std::shared_ptr<LightBeam> LightBeam::fromAnnotation(const persistence::Annotation& row, double ratio) {
  auto b = std::make_shared<LightBeam>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  b->populateMetadataFromJson(row.metadata.value);
  b->setRatio(ratio, false);
  return b;
}

void LightBeam::applyRatio(double ratio) {
  baseHeight_ = 26 * ratio;
  borderWidth_ = 2 * ratio;
}

void LightBeam::populateMetadataFromJson(const Json& metadata) {
  auto m = LightBeamMetadata::fromJson(metadata);
  readPosition(std::move(m.position));
  setSize(m.size);
  setFillColor(m.fillColor);
  setBorderColor(m.baseBorderColor);
}

Json LightBeam::metadataToJson() const {
  return LightBeamMetadata{position_.keyframes(), fillColor_, borderColor_, size()}.toJson();
}

void LightBeam::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  setRatio(currentRatio(), false);
  populateMetadataFromJson(row.metadata.value);
  repositionControllHandles();
}

void LightBeam::setFillColor(std::uint32_t c) {
  fillColor_ = c;
  fillGradient_ = {sc::withAlpha(c, 0.494), sc::withAlpha(c, 0)};
}

void LightBeam::setBorderColor(std::uint32_t c) {
  borderColor_ = c;
  borderGradient_ = {sc::withAlpha(c, 0.275), sc::withAlpha(c, 1)};
}

sc::Path LightBeam::columnPath() const {
  double w = size().x, h = size().y, b = baseHeight_;
  sc::Path p;
  p.moveTo({0, 0});
  p.lineTo({w, 0});
  p.lineTo({w, h - b / 2});
  p.svgArcTo({w / 2, b / 2}, 0, false, true, {0, h - b / 2});
  p.lineTo({0, 0});
  p.close();
  return p;
}

void LightBeam::render(cairo_t* cr) {
  double w = size().x, h = size().y, b = baseHeight_;
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;
  cairo_save(cr);
  cairo_new_path(cr);
  columnPath().appendTo(cr);
  auto glow = sc::radialGradient({w / 2, h - b / 2}, h, {{0, fillGradient_[0]}, {0.85, fillGradient_[1]}});
  cairo_set_source(cr, glow.get());
  cairo_fill(cr);
  if (b > 0) {
    // The foot's outline, open by a fifth of a half turn around its top.
    cairo_translate(cr, 0, h - b);
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, w / 2, b / 2);
    cairo_scale(cr, w / 2, b / 2);
    double a0 = -2 * std::numbers::pi / 5;
    cairo_arc(cr, 0, 0, 1, a0, a0 + 9 * std::numbers::pi / 5);
    cairo_restore(cr);
    auto shade = sc::linearGradient({w / 2, 0}, {w / 2, b}, {{0, borderGradient_[0]}, {1, borderGradient_[1]}});
    cairo_set_source(cr, shade.get());
    cairo_set_line_width(cr, std::isfinite(borderWidth_) ? std::max(0.0, borderWidth_) : 0.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// The drawn column, not any point: a hit that ignored the point would take every click on the video.
bool LightBeam::containsLocalPoint(Vec2 p) const { return canBeEdited() && columnPath().contains(p); }

}  // namespace veltra::match_analysis::game
