#include "annotate_video_cut/game/annotations/player_identifier/player_identifier.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/text/text.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/match_analysis/annotation_constants.h"
#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

namespace {

std::string defaultName(const MatchAnalysisLocalizations* texts) {
  if (texts) return texts->player();
  return lookupMatchAnalysisLocalizations(core::Locale("en", "GB"))->player();
}

}  // namespace

Json IDMetadata::toJson() const {
  Json j = Json::object();
  j["player_number"] = playerNumber;
  j["player_name"] = playerName;
  j["position"] = KeyframesMapConverter::toJson(position);
  j["fill_color"] = ColorJsonConverter::toJson(fillColor);
  j["size"] = Vector2JsonConverter::toJson(size);
  j["drawing_position"] = drawingPosition == DrawingPosition::top ? "top" : "bottom";
  return j;
}

IDMetadata IDMetadata::fromJson(const Json& json) {
  MetadataReader r(json, "IDMetadata");
  IDMetadata m;
  m.position = r.keyframes("position");
  double number = r.number("player_number");
  if (!(std::abs(number) < 1e15)) r.fail("player_number", "is not a shirt number");
  m.playerNumber = static_cast<std::int64_t>(number);
  m.playerName = r.text("player_name");
  m.fillColor = r.colour("fill_color");
  m.size = r.vec2("size");
  m.drawingPosition = static_cast<DrawingPosition>(r.enumIndex("drawing_position", {"top", "bottom"}));
  return m;
}

ID::ID(Tsid id, std::string name, double startAt, double endAt)
    : AnchoredBoxAnnotation(id, std::move(name), startAt, endAt) {
  setSize({baseIDSize().x, baseIDSize().y});
}

std::shared_ptr<ID> ID::init(std::string name, Tsid id, double startAt, double endAt, double ratio,
                             const MatchAnalysisLocalizations* texts) {
  auto a = std::make_shared<ID>(id, std::move(name), startAt, endAt);
  a->playerName_ = defaultName(texts);
  a->setRatio(ratio, true);
  return a;
}

std::shared_ptr<ID> ID::fromAnnotation(const persistence::Annotation& row, double ratio) {
  auto a = std::make_shared<ID>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  a->setRatio(ratio, false);
  a->populateMetadataFromJson(row.metadata.value);
  return a;
}

void ID::applyRatio(double k) {
  fontSize_ = baseIDTextStyle().fontSize * k;
  textGap_ = 10 * k;
  minTextHeight_ = 24 * k;
  cornerRadius_ = 4 * k;
  separatorWidth_ = 1 * k;
  pointerSize_ = Vec2{baseIDContainerTriangleSize().x, baseIDContainerTriangleSize().y} * k;
  padding_ = Vec2{baseIDPadding().x, baseIDPadding().y} * k;
}

void ID::populateMetadataFromJson(const Json& metadata) {
  auto m = IDMetadata::fromJson(metadata);
  readPosition(std::move(m.position));
  playerName_ = std::move(m.playerName);
  playerNumber_ = m.playerNumber;
  fillColor_ = m.fillColor;
  drawingPosition_ = m.drawingPosition;
  setSize(m.size);
}

Json ID::metadataToJson() const {
  return IDMetadata{playerNumber_, playerName_, position_.keyframes(), fillColor_, size(), drawingPosition_}.toJson();
}

void ID::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  setRatio(currentRatio(), false);
  populateMetadataFromJson(row.metadata.value);
  updateControlsPosition();
}

void ID::setDrawingPosition(DrawingPosition p) {
  drawingPosition_ = p;
  updateControlsPosition();
  updateMenuPosition();
}

ID::PainterInfo ID::painterInfo() const {
  PainterInfo info;
  const auto& base = baseIDTextStyle();
  sc::TextStyle style;
  style.family = base.fontFamily;
  style.size = fontSize_;
  style.weight = 400;
  style.colour = 0xFFFFFFFF;
  info.namePainter = sc::TextBlock{Text::drawnPart(playerName_), style, 0, sc::TextAlign::justify, 0};
  style.weight = 500;
  info.numberPainter = sc::TextBlock{std::to_string(playerNumber_), style, 0, sc::TextAlign::justify, 0};
  info.numberSize = sc::measureText(info.numberPainter);
  info.nameSize = sc::measureText(info.namePainter);
  double row = std::max(minTextHeight_, info.nameSize.y);
  info.textSize = {info.numberSize.x + 2 * textGap_ + info.nameSize.x, row};
  Vec2 c{info.textSize.x + 2 * padding_.x, row + cornerRadius_ + 2 * padding_.y};
  info.containerSize = c;
  info.drawingOffset = drawingPosition_ == DrawingPosition::top ? Vec2{c.x / 2, c.y} : Vec2{c.x / 2, -size().y - c.y / 2};
  info.containerPath = createContainerPath(c);
  return info;
}

sc::Path ID::createContainerPath(Vec2 s) const {
  double w = s.x, h = s.y, r = cornerRadius_, tw = pointerSize_.x, th = pointerSize_.y;
  sc::Path p;
  auto arcTo = [&](Vec2 to) { p.svgArcTo({r, r}, 0, false, true, to); };
  if (drawingPosition_ == DrawingPosition::top) {
    p.moveTo({r, 0});
    p.lineTo({w - r, 0});
    arcTo({w, r});
    p.lineTo({w, h - th - r});
    arcTo({w - r, h - th});
    p.lineTo({w / 2 + tw / 2, h - th});
    p.lineTo({w / 2, h});
    p.lineTo({w / 2 - tw / 2, h - th});
    p.lineTo({r, h - th});
    arcTo({0, h - th - r});
    p.lineTo({0, r});
    arcTo({r, 0});
  } else {
    p.moveTo({r, th});
    p.lineTo({w / 2 - tw / 2, th});
    p.lineTo({w / 2, 0});
    p.lineTo({w / 2 + tw / 2, th});
    p.lineTo({w - r, th});
    arcTo({w, th + r});
    p.lineTo({w, h - r});
    arcTo({w - r, h});
    p.lineTo({r, h});
    arcTo({0, h - r});
    p.lineTo({0, th + r});
    arcTo({r, th});
  }
  p.close();
  return p;
}

void ID::renderPosition(Vec2 point) {
  setPosition(point);
  position_.addOrUpdateKeyframe(point, startAt());
}

void ID::render(cairo_t* cr) {
  auto info = painterInfo();
  cairo_save(cr);
  cairo_translate(cr, -info.drawingOffset.x, -info.drawingOffset.y);
  cairo_new_path(cr);
  info.containerPath.appendTo(cr);
  sc::setSourceArgb(cr, fillColor_);
  cairo_fill(cr);
  cairo_translate(cr, padding_.x, padding_.y + (drawingPosition_ == DrawingPosition::bottom ? pointerSize_.y : 0));
  double y0 = (info.textSize.y - info.nameSize.y) / 2;
  sc::drawText(cr, info.numberPainter, {0, y0});
  sc::drawText(cr, info.namePainter, {info.numberSize.x + 2 * textGap_ + separatorWidth_, y0});
  double x = info.numberSize.x + textGap_;
  cairo_new_path(cr);
  cairo_move_to(cr, x, 0);
  cairo_line_to(cr, x, info.textSize.y);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, std::max(0.0, separatorWidth_));
  cairo_stroke(cr);
  cairo_restore(cr);
}

bool ID::containsLocalPoint(Vec2 p) const {
  if (!canBeEdited()) return false;
  auto info = painterInfo();
  return info.containerPath.contains(p + info.drawingOffset);
}

GameAnnotation::BoundingBox ID::annotationBoundingBox() const {
  auto info = painterInfo();
  Vec2 c = info.containerSize;
  double f = drawingPosition_ == DrawingPosition::top ? c.y : -size().y;
  Vec2 labelTopLeft = position() - Vec2{c.x / 2, f};
  Vec2 labelBottomRight = labelTopLeft + Vec2{c.x, c.y + pointerSize_.y};
  Vec2 bodyTopLeft = position() - Vec2{size().x / 2, 0};
  Vec2 bodyBottomRight = bodyTopLeft + size();
  double left = std::min(labelTopLeft.x, bodyTopLeft.x), top = std::min(labelTopLeft.y, bodyTopLeft.y);
  double right = std::max(labelBottomRight.x, bodyBottomRight.x);
  double bottom = std::max(labelBottomRight.y, bodyBottomRight.y);
  double m = 10 * currentRatio();
  return {{right - left + 2 * m, bottom - top + 2 * m}, {left - m, top}};
}

Vec2 ID::editMenuPosition() const {
  auto box = annotationBoundingBox();
  return box.topLeft + Vec2{box.size.x / 2, box.size.y + 22};
}

Vec2 ID::controlsPosition() const {
  if (drawingPosition_ == DrawingPosition::top) return {-size().x / 2, 10};
  return {-size().x / 2, painterInfo().containerSize.y / 2 - 10};
}

void ID::adoptTrackSize(const TrackBoundingBoxKeyframes& keyframes) {
  if (!keyframes.sizes.empty()) setSize(keyframes.sizes.begin()->second);
}

Json ID::updateMetadataOnPlayerChange(const std::optional<AssignedPlayer>& player,
                                      const MatchAnalysisLocalizations* texts) {
  if (player) {
    playerId = player->id;
    playerName_ = player->name;
    playerNumber_ = player->number;
  } else {
    playerId.reset();
    playerName_ = defaultName(texts);
    playerNumber_ = kDefaultNumber;
  }
  return metadataToJsonMap();
}

platform::async::Future<void> ID::onPlayerChange(std::shared_ptr<ID> self, std::optional<AssignedPlayer> player,
                                                AssignPlayer assign, const MatchAnalysisLocalizations* texts) {
  auto previousId = self->playerId;
  auto previousName = self->playerName_;
  auto previousNumber = self->playerNumber_;
  auto metadata = self->updateMetadataOnPlayerChange(player, texts);
  AssignPlayerToAnnotation request{self->id(), self->playerId, std::move(metadata)};
  // Named before the wait: temporaries inside a co_await expression are not safe with this compiler.
  auto pending = assign(std::move(request));
  std::exception_ptr failure;
  try {
    co_await pending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    self->playerId = previousId;
    self->playerName_ = previousName;
    self->playerNumber_ = previousNumber;
    std::rethrow_exception(failure);
  }
}

}  // namespace veltra::match_analysis::game
