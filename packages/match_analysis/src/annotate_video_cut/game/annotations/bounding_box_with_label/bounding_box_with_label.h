#pragma once
// A box round a detected or tracked object, outlined and optionally filled, with a one-line label centred above its
// top edge. Kept in memory by the editor; its position and size are keyframed.

#include <string>

#include "annotate_video_cut/game/annotations/quadrilateral/shape_style.h"
#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

struct BoundingBoxWithIdMetadata {
  Keyframes positions;
  Vec2 size;
  ShapeStyle style;
  std::string labelText = "ID";
  double fontSize = 24;
  std::uint32_t textColor = 0xFFFFFFFF;

  Json toJson() const;
  // Takes the older forms too: "position" maps with list or object values, and a "size" list.
  static BoundingBoxWithIdMetadata fromJson(const Json& json);
};

class BoundingBoxWithId : public GameAnnotation, public scene::DoubleTapCallbacks {
 public:
  BoundingBoxWithId(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<BoundingBoxWithId> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<BoundingBoxWithId> fromAnnotation(const persistence::Annotation& row);

  AnnotationType type() const override { return AnnotationType::boundingBoxWithId; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  ConfigurationGroups kindConfigurations() override;

  ShapeStyle& style() { return style_; }
  const ShapeStyle& style() const { return style_; }
  void setBorderType(LineFillType type) { style_.borderType = type; }
  const std::string& labelText() const { return labelText_; }
  double fontSize() const { return fontSize_; }
  std::uint32_t textColor() const { return textColor_; }
  void setLabelText(std::string t) { labelText_ = std::move(t); }
  void setFontSize(double s) { fontSize_ = s; }
  void setTextColor(std::uint32_t c) { textColor_ = c; }
  platform::scene::TextBlock labelPainter() const;
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }

  void render(cairo_t* cr) override;
  // The box only; the label above it is not hit.
  bool containsLocalPoint(Vec2 p) const override;
  void addControlHandles() override;
  void removeControlHandles() override;
  KeyframedList keyframedProperties() override { return {&position_, &size_}; }
  void onDragEnd(scene::DragEndEvent& event) override;

 private:
  ShapeStyle style_;
  std::string labelText_ = "ID";
  double fontSize_ = 24;
  std::uint32_t textColor_ = 0xFFFFFFFF;
  AnnotationKeyframedProperty position_;
  AnnotationKeyframedProperty size_;
};

}  // namespace veltra::match_analysis::game
