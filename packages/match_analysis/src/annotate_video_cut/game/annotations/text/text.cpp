#include "annotate_video_cut/game/annotations/text/text.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"
#include "veltra/match_analysis/annotation_constants.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

namespace {

constexpr const char* kAlignmentNames[] = {"left", "right", "center", "justify", "start", "end"};

std::string alignmentName(TextAlignment a) { return kAlignmentNames[static_cast<int>(a)]; }

}  // namespace

Json TextMetadata::toJson() const {
  Json j = Json::object();
  j["text"] = text;
  j["size"] = Vector2JsonConverter::toJson(size);
  j["position"] = KeyframesMapConverter::toJson(position);
  j["text_alignment"] = alignmentName(textAlignment);
  j["font_size"] = static_cast<double>(fontSize);
  j["text_color"] = ColorJsonConverter::toJson(textColor);
  return j;
}

TextMetadata TextMetadata::fromJson(const Json& json) {
  MetadataReader r(json, "TextMetadata");
  TextMetadata m;
  m.text = r.text("text");
  m.size = r.vec2("size");
  m.position = r.keyframes("position");
  m.textAlignment = static_cast<TextAlignment>(r.enumIndex("text_alignment", {"left", "right", "center", "justify", "start", "end"}));
  m.fontSize = r.number("font_size");
  m.textColor = r.colour("text_color");
  return m;
}

Text::Text(Tsid id, std::string name, double startAt, double endAt)
    : AnchoredBoxAnnotation(id, std::move(name), startAt, endAt) {}

std::shared_ptr<Text> Text::init(std::string name, Tsid id, double startAt, double endAt, double ratio) {
  auto t = std::make_shared<Text>(id, std::move(name), startAt, endAt);
  t->fontSize_ *= ratio;
  return t;
}

std::shared_ptr<Text> Text::fromAnnotation(const persistence::Annotation& row) {
  auto t = std::make_shared<Text>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  t->populateMetadataFromJson(row.metadata.value);
  return t;
}

void Text::populateMetadataFromJson(const Json& metadata) {
  auto m = TextMetadata::fromJson(metadata);
  readPosition(std::move(m.position));
  text_ = std::move(m.text);
  alignment_ = m.textAlignment;
  fontSize_ = m.fontSize;
  textColor_ = m.textColor;
  setSize(m.size);
}

Json Text::metadataToJson() const {
  return TextMetadata{text_, size(), position_.keyframes(), alignment_, fontSize_, textColor_}.toJson();
}

void Text::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  populateMetadataFromJson(row.metadata.value);
  repositionControllHandles();
}

std::string Text::drawnPart(const std::string& text) {
  if (text.size() <= kMaxDrawnBytes) return text;
  std::size_t end = kMaxDrawnBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

sc::TextBlock Text::getTextPainter(const std::string& text, TextAlignment alignment, std::uint32_t colour,
                                   double size) {
  sc::TextBlock b;
  b.text = drawnPart(text);
  const std::string& family = baseIDTextStyle().fontFamily;
  b.style.family = family;
  // Stored sizes come from other devices; the text engine takes sizes as integers of its own units.
  b.style.size = std::isfinite(size) ? std::clamp(size, 1.0, kMaxDrawnFontSize) : 1;
  b.style.weight = 400;
  b.style.colour = colour;
  b.style.lineHeight = 1.2;
  b.align = alignment;
  // The box is measured once and drawn through the view's scale.
  b.scaleIndependent = true;
  return b;
}

sc::TextBlock Text::textPainter() const {
  auto b = getTextPainter(text_, alignment_, textColor_, fontSize_);
  double w = std::abs(size().x);
  b.maxWidth = std::isfinite(w) ? w : 0;
  return b;
}

double Text::laidOutHeight() const { return sc::measureText(textPainter()).y; }

void Text::render(cairo_t* cr) { sc::drawText(cr, textPainter(), {0, 0}); }

void Text::renderTemporary(cairo_t* cr, const std::string& text, Vec2 point) {
  setPosition(point);
  position_.addOrUpdateKeyframe(point, startAt());
  text_ = text;
  auto painter = getTextPainter(text_, TextAlignment::center, 0xFFFFFFFF, fontSize_);
  Vec2 natural = sc::measureText(painter);
  setSize(natural);
  cairo_save(cr);
  cairo_translate(cr, point.x, point.y);
  render(cr);
  cairo_restore(cr);
}

bool Text::containsLocalPoint(Vec2 p) const {
  return canBeEdited() && p.x >= 0 && p.x < size().x && p.y >= 0 && p.y < size().y;
}

void Text::onDoubleTapDown(sc::DoubleTapDownEvent& /*event*/) { enableTextEditMode(); }

void Text::onGameResize(Vec2 canvasSize) {
  if (editingText_) showTextEditMode();
  GameAnnotation::onGameResize(canvasSize);
}

void Text::enableTextEditMode() {
  showTextEditMode();
  editingText_ = true;
}

void Text::showTextEditMode() {
  auto* g = analysisGame();
  if (!g) return;
  OverlayTextFormFieldSettings settings;
  settings.fontSize = fontSize_;
  settings.fontFamily = textPainter().style.family;
  settings.colour = textColor_;
  settings.size = size();
  settings.textAlign = static_cast<int>(alignment_);
  settings.text = text_;
  Vec2 camera = g->cameraResolution(), canvas = g->canvasSize();
  settings.scale = {camera.x > 0 ? canvas.x / camera.x : 1, camera.y > 0 ? canvas.y / camera.y : 1};
  std::weak_ptr<scene::Component> weak = weak_from_this();
  auto self = [weak]() -> Text* {
    auto s = weak.lock();
    return s ? static_cast<Text*>(s.get()) : nullptr;
  };
  // The field's place goes through the camera's own mapping, so it lands on the drawn text when the picture is
  // letterboxed.
  g->showTextField(
      [self](const std::string& value) {
        if (auto* t = self()) t->text_ = value;
      },
      [self](const std::string& value) {
        auto* t = self();
        if (!t) return;
        t->editingText_ = false;
        t->text_ = value;
        if (auto* game = t->analysisGame()) game->hideTextField();
        t->onMetadataChanged();
      },
      g->videoToView(position()), settings, OverlayAlignment::topLeft());
}

}  // namespace veltra::match_analysis::game
