#pragma once
// A filled ellipse lying on the ground under a player, outlined, with three arc segments turning slowly around it
// and fading from the border colour to transparent. Placed on its centre by one click.

#include <array>

#include "annotate_video_cut/game/annotations/common/anchored_box_annotation.h"

namespace veltra::match_analysis::game {

struct RingMetadata {
  Keyframes position;
  std::uint32_t fillColor = 0xFF660000;
  std::uint32_t borderColor = 0xFFFFFFFF;
  Vec2 size;

  Json toJson() const;
  static RingMetadata fromJson(const Json& json);
};

class Ring : public AnchoredBoxAnnotation, public SingleClickCreationAnnotation {
 public:
  static constexpr double kSegmentsGap = 0.7;  // radians between two segments
  static constexpr std::uint32_t kDefaultFill = 0xFF660000;

  Ring(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<Ring> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<Ring> fromAnnotation(const persistence::Annotation& row, double ratio);

  AnnotationType type() const override { return AnnotationType::ring; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;
  ConfigurationGroups kindConfigurations() override;

  std::uint32_t fillColor() const { return fillColor_; }
  std::uint32_t borderColor() const { return borderColor_; }
  const std::array<std::uint32_t, 2>& outterBorderGradientColors() const { return gradient_; }
  void setFillColor(std::uint32_t c) { fillColor_ = c; }
  void setBorderColor(std::uint32_t c);
  double borderWidth() const { return borderWidth_; }
  double segmentsWidth() const { return segmentsWidth_; }
  Vec2 ovalAndSegmentsGap() const { return gap_; }
  double segmentInitialAngle() const { return segmentAngle_; }
  static std::array<std::uint32_t, 2> getOutterBorderGradientColors(std::uint32_t c);

  Vec2 positionDisplacement() const override { return size() * 0.5; }

  struct RingStyle {
    double borderWidth;
    std::uint32_t borderColor;
    Vec2 gap;
    Vec2 size;
    double angle;
    double segmentsWidth;
    std::uint32_t fillColor = kDefaultFill;
    std::array<std::uint32_t, 2> gradient{0xFFFFFFFF, 0x00FFFFFF};
    Vec2 positionDisplacement{0, 0};
  };
  // The ellipse and its segments in the caller's coordinates; the connector's rings and the creation preview draw
  // with it too.
  static void renderRing(cairo_t* cr, const RingStyle& style);

  void update(double dt) override;
  bool hasOwnUpdates() const override { return true; }
  void renderPosition(Vec2 point) override { placeAnchorAt(point); }
  void render(cairo_t* cr) override;
  // The ellipse with its segments' band, so a tap beside it reaches what lies below.
  bool containsLocalPoint(Vec2 p) const override;

 private:
  const char* typeName() const override { return "ring"; }
  void applyRatio(double ratio) override;
  void adoptTrackSize(const TrackBoundingBoxKeyframes& keyframes) override;

  std::uint32_t fillColor_ = kDefaultFill;
  std::uint32_t borderColor_ = 0xFFFFFFFF;
  std::array<std::uint32_t, 2> gradient_{0xFFFFFFFF, 0x00FFFFFF};
  double borderWidth_ = 2;
  double segmentsWidth_ = 6;
  Vec2 gap_{6, 6};
  double segmentAngle_ = 0;
};

}  // namespace veltra::match_analysis::game
