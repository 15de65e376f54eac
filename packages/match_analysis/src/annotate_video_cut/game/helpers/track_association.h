#pragma once
// What the game offers annotations for linking to tracked objects: the overlay of tracked objects when it is shown,
// else a surface that answers that no association is active.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/game/helpers/json_converters.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::game {

class TrackAssociationSurface {
 public:
  virtual ~TrackAssociationSurface() = default;
  virtual bool isAssociationActive() const = 0;
  virtual std::optional<std::string> trackIdAt(Vec2 point) const = 0;
  // The bottom centre of the track's box at the current moment.
  virtual std::optional<Vec2> trackAnchorAt(const std::string& trackId) const = 0;
  virtual std::optional<std::string> hoveredTrackId() const = 0;
  virtual void setHoveredTrackId(std::optional<std::string> id) = 0;
};

class InactiveTrackAssociationSurface final : public TrackAssociationSurface {
 public:
  static InactiveTrackAssociationSurface& instance();
  bool isAssociationActive() const override { return false; }
  std::optional<std::string> trackIdAt(Vec2) const override { return std::nullopt; }
  std::optional<Vec2> trackAnchorAt(const std::string&) const override { return std::nullopt; }
  std::optional<std::string> hoveredTrackId() const override { return std::nullopt; }
  void setHoveredTrackId(std::optional<std::string>) override {}
};

// A pause seen from the video: the video time whose picture it holds, and for how long.
struct VideoTimePause {
  double videoTime = 0;
  double duration = 0;
  friend bool operator==(const VideoTimePause&, const VideoTimePause&) = default;
};

// One keyframe of a tracked object: a moment and a box as fractions of the video frame.
struct TrackKeyframe {
  double moment;
  double left, top, width, height;

  TrackKeyframe copyWith(double newMoment) const { return {newMoment, left, top, width, height}; }
  friend bool operator==(const TrackKeyframe&, const TrackKeyframe&) = default;
};

struct InterpolatedBox {
  std::string trackId;
  double left, top, right, bottom;  // video pixels
};

// The tracks the overlay shows, keyframes ascending by moment, and the video size the fractions multiply.
struct TrackDataStore {
  std::vector<std::pair<std::string, std::vector<TrackKeyframe>>> tracks;
  Vec2 videoSize;

  // Keyframes in video time, moved to anchor time with the pauses' holds.
  static TrackDataStore fromKeyframes(const std::vector<std::pair<std::string, std::vector<TrackKeyframe>>>& keyframes,
                                      Vec2 videoSize, const std::vector<VideoTimePause>& pauses);

  std::size_t trackCount() const { return tracks.size(); }
  std::vector<InterpolatedBox> getVisibleBoxes(double t) const;
};

struct TrackAssociationZone {
  // The box under the point (the lowest bottom edge wins), else the same among boxes grown by a quarter of their
  // width on every side.
  static std::optional<std::string> resolve(const std::vector<InterpolatedBox>& boxes, Vec2 point);
};

// The boxes of one track handed to an annotation for linking, in scene units.
struct TrackBoundingBoxKeyframes {
  Keyframes positions;  // the box's top-left corner
  Keyframes sizes;
  bool isEmpty() const { return positions.empty(); }
  // For every moment, the point at `alignment` (-1..1 per axis) of the box, less the displacement.
  Keyframes computePositions(Vec2 alignment, std::optional<Vec2> displacement = std::nullopt) const;
};

struct TrackAssociationLog {
  static void step(const std::string& message);
  static void declined();
};

}  // namespace veltra::match_analysis::game
