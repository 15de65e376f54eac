#pragma once
// A translucent cone of what a player sees: its vertex on the keyed position, two rays bounding it, a fill and
// rays fading out towards the outer edge, and a wave running out from the vertex every 1.6 s. A new cone grows out
// of its vertex within 0.3 s.

#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "annotate_video_cut/game/annotations/field_of_view/field_of_view_geometry.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/custom_fill_type_patterns.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

struct FieldOfViewMetadata {
  Keyframes position;
  FieldOfViewGeometry geometry;
  std::uint32_t borderColor = 0xFFFF0000;
  double borderWidth = 2;
  LineFillType borderType = LineFillType::solid;
  std::uint32_t fillColor = 0x3EFF0000;
  std::uint32_t waveColor = 0xFFFFFFFF;
  bool waveEnabled = true;

  Json toJson() const;
  // Takes the older form ("direction", "length", "aperture") too.
  static FieldOfViewMetadata fromJson(const Json& json);
};

class FieldOfView : public GameAnnotation, public DragCreationAnnotation, public MinimumDragCreationAnnotation {
 public:
  static constexpr double kRevealSeconds = 0.3;
  static constexpr double kWavePeriod = 1.6;

  FieldOfView(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<FieldOfView> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<FieldOfView> fromAnnotation(const persistence::Annotation& row);

  AnnotationType type() const override { return AnnotationType::fieldOfView; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;
  ConfigurationGroups kindConfigurations() override;

  const FieldOfViewGeometry& geometry() const { return geometry_; }
  void setGeometry(const FieldOfViewGeometry& g) { geometry_ = g; }
  std::uint32_t fillColor() const { return fillColor_; }
  std::uint32_t borderColor() const { return borderColor_; }
  std::uint32_t waveColor() const { return waveColor_; }
  double borderWidth() const { return borderWidth_; }
  LineFillType borderType() const { return borderType_; }
  bool waveEnabled() const { return waveEnabled_; }
  void setFillColor(std::uint32_t c) { fillColor_ = c; }
  void setBorderColor(std::uint32_t c) { borderColor_ = c; }
  void setWaveColor(std::uint32_t c) { waveColor_ = c; }
  void setBorderWidth(double w) { borderWidth_ = w; }
  void setBorderType(LineFillType t) { borderType_ = t; }
  void setWaveEnabled(bool on) { waveEnabled_ = on; }
  double revealProgress() const;
  double wavePhase() const;
  // The cone as drawn now: growing during the reveal.
  FieldOfViewGeometry renderGeometry(bool isPreview = false) const;
  // The two rays, dashed each from the vertex when the border is dashed (within the dash cap).
  static platform::scene::Path boundaryRaysPath(const FieldOfViewGeometry& g, LineFillType type);
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }
  // The outline, rays and gradients of the cone last drawn: built again only when its geometry, border type or
  // colours differ (every frame of the reveal); the wave is drawn anew each frame.
  struct ConePaint {
    FieldOfViewGeometry geometry;
    LineFillType borderType;
    std::uint32_t fillColor, borderColor;
    platform::scene::Path outline, rays;
    platform::scene::Pattern fill, border;
  };
  const ConePaint* conePaint() const { return conePaint_ ? &*conePaint_ : nullptr; }

  void update(double dt) override;
  bool hasOwnUpdates() const override { return true; }
  void render(cairo_t* cr) override;
  void temporaryRender(cairo_t* cr, Vec2 start, Vec2 current, double elapsed) override;
  Vec2 creationAnchor(Vec2 start, Vec2 /*current*/) const override { return start; }
  bool isValidCreationDrag(Vec2 start, Vec2 end) const override { return (end - start).length() >= 24; }
  bool containsLocalPoint(Vec2 p) const override { return canBeEdited() && geometry_.containsPoint(p); }
  BoundingBox annotationBoundingBox() const override;
  Vec2 editMenuPosition() const override;
  void addControlHandles() override;
  void removeControlHandles() override;
  KeyframedList keyframedProperties() override { return {&position_}; }
  void onDragEnd(scene::DragEndEvent& event) override;

 private:
  void renderCone(cairo_t* cr, bool isPreview) const;
  const ConePaint& paintFor(const FieldOfViewGeometry& g) const;

  FieldOfViewGeometry geometry_;
  std::uint32_t fillColor_ = 0x3EFF0000;
  std::uint32_t borderColor_ = 0xFFFF0000;
  double borderWidth_ = 2;
  LineFillType borderType_ = LineFillType::solid;
  std::uint32_t waveColor_ = 0xFFFFFFFF;
  bool waveEnabled_ = true;
  double waveClock_ = 0;
  double revealClock_ = 0;
  AnnotationKeyframedProperty position_;
  mutable std::optional<ConePaint> conePaint_;
};

}  // namespace veltra::match_analysis::game
