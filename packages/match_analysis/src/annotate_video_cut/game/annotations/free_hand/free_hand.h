#pragma once
// A stroke drawn with the pointer: an open line, or a closed filled shape when the stroke ends where it began. Its
// points are relative to its keyed position; the box grips scale them.

#include <vector>

#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/custom_fill_type_patterns.h"
#include "veltra/platform/scene/path.h"

namespace veltra::match_analysis::game {

struct FreeHandMetadata {
  std::vector<Vec2> referencePoints;
  Keyframes position;
  double borderWidth = 10;
  LineFillType borderType = LineFillType::solid;
  std::uint32_t fillColor = 0x40FF0000;
  std::uint32_t borderColor = 0xFFFF0000;
  bool closePath = false;

  Json toJson() const;
  static FreeHandMetadata fromJson(const Json& json);
};

class FreeHand : public GameAnnotation, public DragWithCloseCreationAnnotation {
 public:
  FreeHand(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<FreeHand> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<FreeHand> fromAnnotation(const persistence::Annotation& row);

  AnnotationType type() const override { return AnnotationType::freeHand; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;
  ConfigurationGroups kindConfigurations() override;

  const std::vector<Vec2>& referencePoints() const { return points_; }
  bool closePath() const { return closePath_; }
  double borderWidth() const override { return borderWidth_; }
  LineFillType borderType() const { return borderType_; }
  std::uint32_t fillColor() const { return fillColor_; }
  std::uint32_t borderColor() const { return borderColor_; }
  void setBorderWidth(double w) { borderWidth_ = w; }
  void setBorderType(LineFillType t) { borderType_ = t; }
  void setFillColor(std::uint32_t c) { fillColor_ = c; }
  void setBorderColor(std::uint32_t c) { borderColor_ = c; }
  const scene::Path& drawingPath() const { return drawingPath_; }
  const scene::Path& dashedPath() const { return dashedPath_; }
  const std::vector<scene::Path>& hitSegments() const { return hitSegments_; }
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }

  void setPoints(std::vector<Vec2> points) override;
  void setClosePath(bool closePath) override;
  bool temporaryRender(cairo_t* cr, const std::vector<Vec2>& points) override;
  void render(cairo_t* cr) override;
  bool isPointOnHitRegion(Vec2 p) const;
  bool containsLocalPoint(Vec2 p) const override;
  BoundingBox annotationBoundingBox() const override;
  Vec2 editMenuPosition() const override;
  void addControlHandles() override;
  void removeControlHandles() override;
  KeyframedList keyframedProperties() override { return {&position_}; }
  void onDragEnd(scene::DragEndEvent& event) override;

 private:
  void updateDrawingPath();
  void renderFreeHand(cairo_t* cr) const;
  // Smallest corner and extent of the points; zero without points.
  std::pair<Vec2, Vec2> extent() const;

  std::vector<Vec2> points_;
  scene::Path drawingPath_, dashedPath_;
  std::vector<scene::Path> hitSegments_;
  std::uint32_t fillColor_ = 0x40FF0000;
  std::uint32_t borderColor_ = 0xFFFF0000;
  double borderWidth_ = 10;
  LineFillType borderType_ = LineFillType::solid;
  bool closePath_ = false;
  AnnotationKeyframedProperty position_;
};

}  // namespace veltra::match_analysis::game
