#pragma once
// Multi-object tracking in the ByteTrack manner: high- and low-score detections associated in turn with the
// predicted boxes of the tracks. Every detection that is not the ball is tracked as one class, "person"; the ball
// is reported once per frame and not tracked; a track is reported from its fifth update on, with the frames it
// spent unconfirmed filled in once it is confirmed.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "computer_vision/models/detection_models.h"
#include "computer_vision/object_tracking/kalman_filter.h"
#include "computer_vision/object_tracking/matching.h"

namespace veltra::aiml {

enum class TrackState { tracked, lost, removed };
std::string toString(TrackState state);

struct Track {
  int id = 0;
  int externalId = -1;
  Box bbox{};
  double score = 0;
  int classId = 0;
  std::string className;
  // Shared by the track's snapshots.
  std::shared_ptr<FullKalmanFilter> motionFilter;
  int age = 0;
  int hits = 0;
  int timeSinceUpdate = 0;
  TrackState state = TrackState::tracked;
  bool isActivated = false;
  int startFrame = 0;
  int lastFrameId = 0;

  Track() = default;
  Track(const Box& bbox, int classId, std::string className, int id, double score,
        std::shared_ptr<FullKalmanFilter> motionFilter = nullptr, int startFrame = 0);

  // `nextConfirmation` numbers the track at its fifth update.
  void update(const Detection& detection, int& nextConfirmation, int frame);
  void reActivate(const Detection& detection, int frame);
  void predict();
  Track snapshot() const { return *this; }
  Track copyWith(std::optional<Box> bbox = std::nullopt, std::optional<int> externalId = std::nullopt) const;
  std::string toString() const;
  friend bool operator==(const Track&, const Track&) = default;
};

class ByteTracker {
 public:
  static constexpr double kHighThreshold = 0.5;
  static constexpr double kLowThreshold = 0.1;
  static constexpr double kFirstLimit = 0.95;
  static constexpr double kSecondLimit = 0.5;
  static constexpr double kUnconfirmedLimit = 0.7;
  static constexpr double kNewTrackScore = 0.6;
  static constexpr int kTrackBuffer = 30;
  static constexpr int kHitsToConfirm = 5;
  static constexpr double kOutputLimit = 0.5;

  std::vector<std::vector<Track>> updateMultiple(const std::vector<std::vector<Detection>>& frames);
  std::vector<Track> update(const std::vector<Detection>& detections);
  std::vector<Track> updateTracks(const std::vector<Detection>& detections);

  const std::vector<std::shared_ptr<Track>>& trackedTracks() const { return tracked_; }
  const std::vector<std::shared_ptr<Track>>& lostTracks() const { return lost_; }
  int frameCount() const { return frameCount_; }

 private:
  const LinearAssignmentSolver& solver();

  std::unique_ptr<LinearAssignmentSolver> solver_;
  int nextTrackId_ = 1;
  int nextConfirmation_ = 1;
  std::vector<std::shared_ptr<Track>> tracked_;
  std::vector<std::shared_ptr<Track>> lost_;
  int frameCount_ = 0;
};

class TrackingService {
 public:
  virtual ~TrackingService() = default;
  virtual std::vector<std::vector<Track>> tracking(const std::vector<std::vector<Detection>>& frames) = 0;
};

class ByteTrack final : public TrackingService {
 public:
  std::vector<std::vector<Track>> tracking(const std::vector<std::vector<Detection>>& frames) override;
  const ByteTracker& tracker() const { return tracker_; }

 private:
  ByteTracker tracker_;
};

// A new tracker per job: identities and motion state never cross from one job to another.
struct TrackingServiceFactory {
  static std::unique_ptr<ByteTrack> create() { return std::make_unique<ByteTrack>(); }
};

}  // namespace veltra::aiml
