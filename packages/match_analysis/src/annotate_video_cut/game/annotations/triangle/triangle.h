#pragma once
// A closed three-cornered shape placed by one click and reshaped corner by corner; it shares the quadrilateral's
// style.

#include <array>

#include "annotate_video_cut/game/annotations/quadrilateral/shape_style.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/control_handles.h"

namespace veltra::match_analysis::game {

struct TriangleMetadata {
  Vec2 p1, p2, p3;
  Keyframes position;
  ShapeStyle style;

  Json toJson() const;
  static TriangleMetadata fromJson(const Json& json);
};

class Triangle : public GameAnnotation, public SingleClickCreationAnnotation {
 public:
  // Width and height of the default triangle before the size ratio.
  static constexpr Vec2 kBaseTriangleSize{150, 150};

  Triangle(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<Triangle> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<Triangle> fromAnnotation(const persistence::Annotation& row);

  AnnotationType type() const override { return AnnotationType::triangle; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;
  ConfigurationGroups kindConfigurations() override;

  std::array<Vec2, 3> corners() const { return {p1_, p2_, p3_}; }
  ShapeStyle& style() { return style_; }
  const ShapeStyle& style() const { return style_; }
  void setBorderType(LineFillType type);
  const scene::Path& outlinePath() const { return outline_; }
  const scene::Path& dashedOutlinePath() const { return dashed_; }
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }

  void render(cairo_t* cr) override;
  void renderPosition(Vec2 point) override;
  bool containsLocalPoint(Vec2 p) const override { return canBeEdited() && outline_.contains(p); }
  BoundingBox annotationBoundingBox() const override;
  void addControlHandles() override;
  void removeControlHandles() override;
  KeyframedList keyframedProperties() override { return {&position_}; }
  void onDragEnd(scene::DragEndEvent& event) override;

 private:
  void updatePropertiesRatio(double ratio) override;
  void updateTrianglePath();
  void onControlHandleUpdate();

  Vec2 p1_, p2_, p3_;
  ShapeStyle style_;
  AnnotationKeyframedProperty position_;
  scene::Path outline_, dashed_;
};

}  // namespace veltra::match_analysis::game
