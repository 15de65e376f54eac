#pragma once
// A column of light over a player: a soft glow fading upwards from the centre of an ellipse lying on the ground,
// the ellipse outlined with a gap at its top. Placed on the foot's centre by one click.

#include <array>

#include "annotate_video_cut/game/annotations/common/anchored_box_annotation.h"
#include "veltra/platform/scene/path.h"

namespace veltra::match_analysis::game {

struct LightBeamMetadata {
  Keyframes position;
  std::uint32_t fillColor = 0xFFFFFFFF;
  std::uint32_t baseBorderColor = 0xFFFFFFFF;
  Vec2 size;

  Json toJson() const;
  static LightBeamMetadata fromJson(const Json& json);
};

class LightBeam : public AnchoredBoxAnnotation, public SingleClickCreationAnnotation {
 public:
  LightBeam(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<LightBeam> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<LightBeam> fromAnnotation(const persistence::Annotation& row, double ratio);

  AnnotationType type() const override { return AnnotationType::lightBeam; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;
  ConfigurationGroups kindConfigurations() override;
  // The beam lights the player it stands on: drawn over him, not under the key.
  bool occludedByMaskByDefault() const override { return false; }

  std::uint32_t fillColor() const { return fillColor_; }
  std::uint32_t baseBorderColor() const { return borderColor_; }
  const std::array<std::uint32_t, 2>& fillGradientColors() const { return fillGradient_; }
  const std::array<std::uint32_t, 2>& borderGradientColors() const { return borderGradient_; }
  void setFillColor(std::uint32_t c);
  void setBorderColor(std::uint32_t c);
  double baseHeight() const { return baseHeight_; }
  double borderWidth() const { return borderWidth_; }

  // The centre of the foot.
  Vec2 positionDisplacement() const override { return {size().x / 2, size().y - baseHeight_ / 2}; }
  // The box with its bottom edge replaced by the lower half of the foot.
  scene::Path columnPath() const;

  void renderPosition(Vec2 point) override { placeAnchorAt(point); }
  void render(cairo_t* cr) override;
  bool containsLocalPoint(Vec2 p) const override;

 private:
  const char* typeName() const override { return "lightBeam"; }
  void applyRatio(double ratio) override;

  std::uint32_t fillColor_ = 0xFFFFFFFF;
  std::uint32_t borderColor_ = 0xFFFFFFFF;
  std::array<std::uint32_t, 2> fillGradient_{0x7EFFFFFF, 0x00FFFFFF};
  std::array<std::uint32_t, 2> borderGradient_{0x46FFFFFF, 0xFFFFFFFF};
  double baseHeight_ = 26;
  double borderWidth_ = 2;
};

}  // namespace veltra::match_analysis::game
