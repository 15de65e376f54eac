#pragma once
// A dark rounded label with a player's shirt number and name, split by a thin line, its small pointer on the
// player: above the player's body box (pointer down) or below it (pointer up). The position is the pointer's tip.

#include <functional>
#include <optional>
#include <string>

#include "annotate_video_cut/game/annotations/common/anchored_box_annotation.h"
#include "annotate_video_cut/game/helpers/custom_fill_type_patterns.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/scene/paint.h"
#include "veltra/platform/scene/path.h"

namespace veltra::match_analysis {
class MatchAnalysisLocalizations;
}

namespace veltra::match_analysis::game {

struct IDMetadata {
  std::int64_t playerNumber = 15;
  std::string playerName;
  Keyframes position;
  std::uint32_t fillColor = 0xFF1E1E1E;
  Vec2 size;
  DrawingPosition drawingPosition = DrawingPosition::top;

  Json toJson() const;
  static IDMetadata fromJson(const Json& json);
};

class ID : public AnchoredBoxAnnotation, public SingleClickCreationAnnotation {
 public:
  static constexpr std::int64_t kDefaultNumber = 15;

  ID(Tsid id, std::string name, double startAt, double endAt);
  // The default name is the texts' word for a player (English without texts).
  static std::shared_ptr<ID> init(std::string name, Tsid id, double startAt, double endAt, double ratio,
                                  const MatchAnalysisLocalizations* texts = nullptr);
  static std::shared_ptr<ID> fromAnnotation(const persistence::Annotation& row, double ratio);

  AnnotationType type() const override { return AnnotationType::id; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;
  ConfigurationGroups kindConfigurations() override;
  bool occludedByMaskByDefault() const override { return false; }

  const std::string& playerName() const { return playerName_; }
  std::int64_t playerNumber() const { return playerNumber_; }
  std::uint32_t fillColor() const { return fillColor_; }
  DrawingPosition drawingPosition() const { return drawingPosition_; }
  void setFillColor(std::uint32_t c) { fillColor_ = c; }
  void setDrawingPosition(DrawingPosition p);
  double fontSize() const { return fontSize_; }
  Vec2 labelPadding() const { return padding_; }

  // One layout of the label, made afresh whenever asked for.
  struct PainterInfo {
    platform::scene::TextBlock numberPainter, namePainter;
    Vec2 numberSize, nameSize;
    Vec2 textSize;
    Vec2 containerSize;
    Vec2 drawingOffset;
    platform::scene::Path containerPath;
  };
  PainterInfo painterInfo() const;
  platform::scene::Path createContainerPath(Vec2 size) const;

  // A choice in the player list: the player's id, name and number, or the defaults for none. Gives the metadata to
  // send with the assignment; nothing is reported from here.
  struct AssignedPlayer {
    Tsid id;
    std::string name;
    std::int64_t number;
  };
  Json updateMetadataOnPlayerChange(const std::optional<AssignedPlayer>& player,
                                    const MatchAnalysisLocalizations* texts = nullptr);
  // What the editor is asked to store: the player column and the metadata together.
  struct AssignPlayerToAnnotation {
    Tsid annotationId;
    std::optional<Tsid> playerId;
    Json metadata;
  };
  using AssignPlayer = std::function<platform::async::Future<void>(AssignPlayerToAnnotation)>;
  // A choice in the player list: the label shows it at once and the editor stores it; when storing fails the
  // label goes back to the player it had, so what is drawn matches what is stored. Fails as the store failed.
  static platform::async::Future<void> onPlayerChange(std::shared_ptr<ID> self, std::optional<AssignedPlayer> player,
                                                      AssignPlayer assign,
                                                      const MatchAnalysisLocalizations* texts = nullptr);

  Vec2 positionDisplacement() const override { return {0, 8}; }
  void renderPosition(Vec2 point) override;
  void render(cairo_t* cr) override;
  // The label alone, not the body box below it.
  bool containsLocalPoint(Vec2 p) const override;
  BoundingBox annotationBoundingBox() const override;
  Vec2 editMenuPosition() const override;
  Vec2 controlsPosition() const override;

 private:
  const char* typeName() const override { return "id"; }
  Vec2 trackAlignment() const override { return {0, -1}; }
  void applyRatio(double ratio) override;
  void adoptTrackSize(const TrackBoundingBoxKeyframes& keyframes) override;

  std::string playerName_;
  std::int64_t playerNumber_ = kDefaultNumber;
  std::uint32_t fillColor_ = 0xFF1E1E1E;
  DrawingPosition drawingPosition_ = DrawingPosition::top;
  double fontSize_ = 16, textGap_ = 10, minTextHeight_ = 24, cornerRadius_ = 4, separatorWidth_ = 1;
  Vec2 pointerSize_{10, 5}, padding_{12, 8};
};

}  // namespace veltra::match_analysis::game
