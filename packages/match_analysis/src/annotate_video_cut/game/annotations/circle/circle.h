#pragma once
// An ellipse that fills the component's box: drawn by dragging a box and resized with the box's grips; it shares
// the quadrilateral's style.

#include "annotate_video_cut/game/annotations/quadrilateral/shape_style.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/control_handles.h"

namespace veltra::match_analysis::game {

struct CircleMetadata {
  Vec2 size;
  Keyframes position;
  ShapeStyle style;

  Json toJson() const;
  static CircleMetadata fromJson(const Json& json);
};

class Circle : public GameAnnotation, public DragCreationAnnotation {
 public:
  Circle(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<Circle> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<Circle> fromAnnotation(const persistence::Annotation& row);

  AnnotationType type() const override { return AnnotationType::circle; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;
  ConfigurationGroups kindConfigurations() override;

  ShapeStyle& style() { return style_; }
  const ShapeStyle& style() const { return style_; }
  void setBorderType(LineFillType type);
  // Present only while the border is dashed.
  const std::optional<scene::Path>& dashedOutlinePath() const { return dashed_; }
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }

  void render(cairo_t* cr) override;
  void temporaryRender(cairo_t* cr, Vec2 start, Vec2 current, double elapsed) override;
  Vec2 creationAnchor(Vec2 start, Vec2 current) const override;
  // Inside the ellipse only, so a tap beside it reaches what lies below.
  bool containsLocalPoint(Vec2 p) const override;
  void addControlHandles() override;
  void removeControlHandles() override;
  KeyframedList keyframedProperties() override { return {&position_}; }
  // A move of the body is keyed at the current moment and reported, like a move through the grips.
  void onDragEnd(scene::DragEndEvent& event) override;

 private:
  void updatePropertiesRatio(double ratio) override { style_.borderWidth *= ratio; }
  void updateCircleDash();
  scene::Path ellipse() const;

  ShapeStyle style_;
  AnnotationKeyframedProperty position_;
  std::optional<scene::Path> dashed_;
};

}  // namespace veltra::match_analysis::game
