#pragma once
// A closed four-cornered shape whose corners move one by one; drawn by dragging a box.

#include "annotate_video_cut/game/annotations/quadrilateral/shape_style.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/control_handles.h"

namespace veltra::match_analysis::game {

struct QuadrilateralMetadata {
  Vec2 p1, p2, p3, p4;
  Keyframes position;
  ShapeStyle style;

  Json toJson() const;
  static QuadrilateralMetadata fromJson(const Json& json);
};

class Quadrilateral : public GameAnnotation, public DragCreationAnnotation {
 public:
  Quadrilateral(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<Quadrilateral> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<Quadrilateral> fromAnnotation(const persistence::Annotation& row);

  AnnotationType type() const override { return AnnotationType::quadrilateral; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;

  std::array<Vec2, 4> corners() const { return {p1_, p2_, p3_, p4_}; }
  void setCorner(int index, Vec2 p);
  ShapeStyle& style() { return style_; }
  const ShapeStyle& style() const { return style_; }
  void setBorderType(LineFillType type);
  const scene::Path& outlinePath() const { return outline_; }
  const scene::Path& dashedOutlinePath() const { return dashed_; }
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }

  void render(cairo_t* cr) override;
  void temporaryRender(cairo_t* cr, Vec2 start, Vec2 end, double elapsed) override;
  Vec2 creationAnchor(Vec2 start, Vec2 /*end*/) const override { return start; }
  bool containsLocalPoint(Vec2 p) const override { return canBeEdited() && outline_.contains(p); }
  BoundingBox annotationBoundingBox() const override;
  void addControlHandles() override;
  void removeControlHandles() override;
  KeyframedList keyframedProperties() override { return {&position_}; }
  void onDragEnd(scene::DragEndEvent& event) override;

 private:
  void updatePropertiesRatio(double ratio) override { style_.borderWidth *= ratio; }
  scene::Path buildQuadrilateral() const;
  void updateQuadrilateralPath();
  void onControlHandleUpdate();

  Vec2 p1_, p2_, p3_, p4_;
  ShapeStyle style_;
  AnnotationKeyframedProperty position_;
  scene::Path outline_, dashed_;
};

}  // namespace veltra::match_analysis::game
