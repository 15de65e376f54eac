#pragma once
// The arrow: from a tail to a tip, straight or arched (with a shadow along the chord), a solid body with a head or a
// chain of chevrons, fading from transparent at the tail; drawn by a drag, reshaped by its two end grips, linked to
// a tracked player's feet.

#include <optional>
#include <vector>

#include "annotate_video_cut/game/annotations/arrow/arrow_curve.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/association_provider.h"
#include "annotate_video_cut/game/helpers/control_handles.h"
#include "annotate_video_cut/game/helpers/custom_fill_type_patterns.h"
#include "annotate_video_cut/game/helpers/track_association.h"

namespace veltra::match_analysis::game {

enum class ArrowDirection { forward, backward };

struct ArrowMetadata {
  Vec2 p1, p2;
  Keyframes position;
  ArrowDirection direction = ArrowDirection::forward;
  std::uint32_t fillColor = 0xFFFF0000;
  ArrowFillType fillType = ArrowFillType::filled;
  double height = 0;
  double curvature = 0.5;
  std::optional<double> lineWidth, headWidth, headLength;

  Json toJson() const;
  static ArrowMetadata fromJson(const Json& json);
};

class Arrow : public GameAnnotation, public DragCreationAnnotation, public TrackLinkable {
 public:
  Arrow(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<Arrow> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<Arrow> fromAnnotation(const persistence::Annotation& row, double ratio);

  AnnotationType type() const override { return AnnotationType::arrow; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;

  Vec2 p1() const { return p1_; }
  Vec2 p2() const { return p2_; }
  void setP1(Vec2 p);
  void setP2(Vec2 p);
  ArrowDirection direction() const { return direction_; }
  ArrowFillType fillType() const { return fillType_; }
  std::uint32_t fillColor() const { return fillColor_; }
  const std::array<std::uint32_t, 2>& gradientColors() const { return gradient_; }
  double height() const { return height_; }
  double curvature() const { return curvature_; }
  std::optional<double> lineWidth() const { return lineWidth_; }
  std::optional<double> headWidth() const { return headWidth_; }
  std::optional<double> headLength() const { return headLength_; }
  double sizeRatio() const { return sizeRatio_; }
  void setFillColor(std::uint32_t c);
  void setFillType(ArrowFillType t);
  void setDirection(ArrowDirection d);
  void setHeight(double h);
  void setCurvature(double c);
  void setLineWidth(double w);
  void setHeadWidth(double w);
  void setHeadLength(double l);
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }

  // Geometry (local coordinates).
  const std::vector<scene::Path>& hitSegments() const;
  std::optional<scene::Path> shadowPath() const;
  const scene::Path& dashedTrail() const;
  const scene::Path& headPath() const;
  std::optional<Vec2> headBase() const;
  int chevronCount() const;
  bool isPointOnHitRegion(Vec2 p) const;

  void render(cairo_t* cr) override;
  void temporaryRender(cairo_t* cr, Vec2 start, Vec2 end, double elapsed) override;
  Vec2 creationAnchor(Vec2 start, Vec2 /*end*/) const override { return start; }
  bool containsLocalPoint(Vec2 p) const override { return canBeEdited() && isPointOnHitRegion(p); }
  BoundingBox annotationBoundingBox() const override;
  Vec2 editMenuPosition() const override;
  void addControlHandles() override;
  void removeControlHandles() override;
  KeyframedList keyframedProperties() override { return {&position_}; }
  void onDragUpdate(scene::DragUpdateEvent& event) override;
  void onDragEnd(scene::DragEndEvent& event) override;
  ConfigurationGroups kindConfigurations() override;

  // Track links of the whole arrow: its tail stands on the tracked feet.
  void linkToTrackData(const TrackBoundingBoxKeyframes& keyframes) override;
  void unlinkFromTrackData(Vec2 position, double moment) override;
  void onDragCancel(scene::DragCancelEvent& event) override;

 protected:
  GameAnnotation& linkedAnnotation() override { return *this; }
  const GameAnnotation& linkedAnnotation() const override { return *this; }

 private:
  struct Geometry {
    std::optional<ArrowCurve> curve;
    std::optional<scene::Path> shadow;
    std::vector<scene::Path> hitSegments;
    std::optional<scene::Path> mainLine;
    scene::Path dashedTrail;
    int chevrons = 0;
    std::optional<Vec2> headBase;
    scene::Path head;
  };
  void updatePropertiesRatio(double ratio) override;
  void invalidate() { dirty_ = true; }
  const Geometry& geometry() const;
  void rebuild() const;
  std::pair<Vec2, Vec2> effectiveEnds() const;
  scene::Path buildHeadPath(Vec2 base, Vec2 tip, Vec2 dir) const;
  scene::Path buildDashedTrail(Vec2 tail, Vec2 tip, const ArrowCurve* curve, int* count) const;
  void renderArrow(cairo_t* cr);
  double k() const { return sizeRatio_; }
  double mainLineStrokeWidth() const { return lineWidth_.value_or(4) * k(); }
  double headWidthScaled() const { return headWidth_.value_or(30) * k(); }
  double headHeightScaled() const { return headLength_.value_or(30) * k(); }
  double chevronScale() const { return lineWidth_.value_or(4) / 4 * k(); }

  Vec2 p1_, p2_;
  ArrowDirection direction_ = ArrowDirection::forward;
  ArrowFillType fillType_ = ArrowFillType::filled;
  std::uint32_t fillColor_ = 0xFFFF0000;
  std::array<std::uint32_t, 2> gradient_{0x00990000, 0xFFFF0000};
  double height_ = 0;
  double curvature_ = 0.5;
  std::optional<double> lineWidth_, headWidth_, headLength_;
  double sizeRatio_ = 1;
  AnnotationKeyframedProperty position_;
  mutable Geometry geometry_;
  mutable bool dirty_ = true;
};

}  // namespace veltra::match_analysis::game
