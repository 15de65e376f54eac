#pragma once
// The tracked objects' boxes over the video at the current moment, and the game's surface for linking annotations
// to them. Not an annotation: never stored, selected or edited.

#include <map>
#include <optional>
#include <set>

#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "annotate_video_cut/game/helpers/track_association.h"

namespace veltra::match_analysis::game {

class AutoTrackingBoundingBoxes : public scene::PositionComponent,
                                  public scene::HoverCallbacks,
                                  public scene::PointerMoveCallbacks,
                                  public MaskOccludable,
                                  public TrackAssociationSurface {
 public:
  AutoTrackingBoundingBoxes();

  std::optional<TrackDataStore> trackData;
  void setVisibleState(bool visible);
  bool isActive() const { return active_; }
  std::size_t trackCount() const { return trackData ? trackData->trackCount() : 0; }
  const std::vector<InterpolatedBox>& visibleBoxes() const { return boxes_; }
  double emphasisOf(const std::string& trackId) const;

  bool isAssociationActive() const override { return active_ && trackCount() > 0; }
  std::optional<std::string> trackIdAt(Vec2 point) const override;
  std::optional<Vec2> trackAnchorAt(const std::string& trackId) const override;
  std::optional<std::string> hoveredTrackId() const override { return hovered_; }
  void setHoveredTrackId(std::optional<std::string> id) override { hovered_ = std::move(id); }
  // The boxes stay above the chroma-key mask, so they can always be seen and aimed at.
  bool isOccludedByMask() const override { return false; }

  bool containsLocalPoint(Vec2 p) const override { return trackIdAt(p).has_value(); }
  void update(double dt) override;
  void render(cairo_t* cr) override;
  void onPointerMove(scene::PointerMoveEvent& event) override;
  void onHoverExit() override;

 private:
  void refreshHighlightedTracks();
  void advanceEmphasis(double dt);
  bool active_ = false;
  std::vector<InterpolatedBox> boxes_;
  std::optional<std::string> hovered_;
  std::set<std::string> highlighted_;
  std::map<std::string, double> emphasis_;
};

}  // namespace veltra::match_analysis::game
