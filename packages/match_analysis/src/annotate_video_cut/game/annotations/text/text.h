#pragma once
// Words in a box over the video, wrapped at the box's width and aligned in it; typed into the overlay text field at
// a click, edited again by a double click, riding above a tracked player when linked.

#include <string>

#include "annotate_video_cut/game/annotations/common/anchored_box_annotation.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

using TextAlignment = platform::scene::TextAlign;

struct TextMetadata {
  std::string text;
  Vec2 size;
  Keyframes position;
  TextAlignment textAlignment = TextAlignment::center;
  double fontSize = 24;
  std::uint32_t textColor = 0xFFFFFFFF;

  Json toJson() const;
  static TextMetadata fromJson(const Json& json);
};

class Text : public AnchoredBoxAnnotation, public TextFieldCreationAnnotation, public scene::DoubleTapCallbacks {
 public:
  // Texts come from other devices: beyond this many bytes the stored words are kept but not laid out every frame.
  static constexpr std::size_t kMaxDrawnBytes = 10000;
  // Font sizes drawn are kept between 1 and this; the stored size stays as it is.
  static constexpr double kMaxDrawnFontSize = 2000;
  // The part of stored words that is laid out: at most kMaxDrawnBytes, cut before a character that would not fit
  // whole. The player identifier's name is laid out through it too.
  static std::string drawnPart(const std::string& text);

  Text(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<Text> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<Text> fromAnnotation(const persistence::Annotation& row);

  AnnotationType type() const override { return AnnotationType::text; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;
  ConfigurationGroups kindConfigurations() override;

  const std::string& text() const { return text_; }
  TextAlignment textAlignment() const { return alignment_; }
  double fontSize() const { return fontSize_; }
  std::uint32_t textColor() const { return textColor_; }
  bool isEditingText() const { return editingText_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  void setFontSize(double s) { fontSize_ = s; }
  void setTextColor(std::uint32_t c) { textColor_ = c; }

  // The words as drawn: plain text (never markup), wrapped at the box's width, in the text's style.
  static platform::scene::TextBlock getTextPainter(const std::string& text, TextAlignment alignment,
                                                   std::uint32_t colour, double size);
  platform::scene::TextBlock textPainter() const;
  // The height the words take at the box's width.
  double laidOutHeight() const;

  Vec2 positionDisplacement() const override { return {size().x / 2, size().y}; }
  void render(cairo_t* cr) override;
  void renderTemporary(cairo_t* cr, const std::string& text, Vec2 position) override;
  bool containsLocalPoint(Vec2 p) const override;
  void onDoubleTapDown(scene::DoubleTapDownEvent& event) override;
  // An open text field opens again over the words, at the resized canvas's place and scale.
  void onGameResize(Vec2 canvasSize) override;
  // Opens the overlay text field over the words; each change redraws them, the submit stores them.
  void enableTextEditMode();

 private:
  const char* typeName() const override { return "text"; }
  Vec2 trackAlignment() const override { return {0, -1}; }
  void showTextEditMode();

  std::string text_;
  TextAlignment alignment_ = TextAlignment::center;
  double fontSize_ = 24;
  std::uint32_t textColor_ = 0xFFFFFFFF;
  bool editingText_ = false;
};

}  // namespace veltra::match_analysis::game
