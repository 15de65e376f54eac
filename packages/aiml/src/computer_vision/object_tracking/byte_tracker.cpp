#include "computer_vision/object_tracking/byte_tracker.h"

#include <utility>

#include "veltra/platform/logging/logging.h"

namespace veltra::aiml {

using TrackList = std::vector<std::shared_ptr<Track>>;

std::string toString(TrackState state) {
  switch (state) {
    case TrackState::tracked: return "TrackState.tracked";
    case TrackState::lost: return "TrackState.lost";
    case TrackState::removed: return "TrackState.removed";
  }
  return "";
}

Track::Track(const Box& box, int classId_, std::string className_, int id_, double score_,
             std::shared_ptr<FullKalmanFilter> filter, int startFrame_)
    : id(id_),
      bbox(box),
      score(score_),
      classId(classId_),
      className(std::move(className_)),
      motionFilter(filter ? std::move(filter) : std::make_shared<FullKalmanFilter>(box)),
      startFrame(startFrame_),
      lastFrameId(startFrame_) {}

void Track::update(const Detection& detection, int& nextConfirmation, int frame) {
  timeSinceUpdate = 0;
  hits += 1;
  lastFrameId = frame;
  motionFilter->update(detection.bbox);
  bbox = motionFilter->currentBbox();
  score = detection.score;
  classId = detection.classId;
  className = detection.className;
  state = TrackState::tracked;
  if (hits == ByteTracker::kHitsToConfirm) {
    isActivated = true;
    if (externalId == -1) externalId = nextConfirmation++;
  }
}

void Track::reActivate(const Detection& detection, int frame) {
  timeSinceUpdate = 0;
  hits = 0;
  lastFrameId = frame;
  motionFilter->update(detection.bbox);
  bbox = motionFilter->currentBbox();
  score = detection.score;
  classId = detection.classId;
  className = detection.className;
  state = TrackState::tracked;
}

void Track::predict() {
  age += 1;
  timeSinceUpdate += 1;
  if (state != TrackState::tracked) motionFilter->resetHeightVelocity();
  bbox = motionFilter->predict();
}

Track Track::copyWith(std::optional<Box> newBox, std::optional<int> newExternalId) const {
  Track out = *this;
  if (newBox) out.bbox = *newBox;
  if (newExternalId) out.externalId = *newExternalId;
  return out;
}

std::string Track::toString() const {
  return "Track(id: " + std::to_string(id) + ", bbox: " + formatBox(bbox, 1) + ", score: " + fixed(score, 2) +
         ", classId: " + std::to_string(classId) + ", state: " + aiml::toString(state) + ", age: " + std::to_string(age) +
         ", hits: " + std::to_string(hits) + ", timeSinceUpdate: " + std::to_string(timeSinceUpdate) + ")";
}

const LinearAssignmentSolver& ByteTracker::solver() {
  if (!solver_) solver_ = LinearAssignmentSolver::fromType(LinearSolver::fullHungarian);
  return *solver_;
}

namespace {

struct UpdatePass {
  TrackList activated;
  TrackList refound;
  TrackList lost;
};

std::vector<Detection> pick(const std::vector<Detection>& all, const std::vector<int>& indices) {
  std::vector<Detection> out;
  for (int i : indices) out.push_back(all[i]);
  return out;
}

}  // namespace

std::vector<Track> ByteTracker::updateTracks(const std::vector<Detection>& detections) {
  ++frameCount_;
  UpdatePass pass;
  std::vector<Detection> high, low;
  for (const auto& d : detections) {
    if (d.score > kHighThreshold) high.push_back(d);
    else if (d.score > kLowThreshold) low.push_back(d);
  }
  TrackList activatedTracks, unconfirmed;
  for (const auto& t : tracked_) (t->isActivated ? activatedTracks : unconfirmed).push_back(t);
  TrackList pool = activatedTracks;
  pool.insert(pool.end(), lost_.begin(), lost_.end());
  for (const auto& t : pool) t->predict();

  // First association: confirmed and lost tracks with the high detections.
  MatchResult first = matching::linearAssignment(pool, high, true, solver(), kFirstLimit);
  for (auto [ti, di] : first.matches) {
    const auto& track = pool[ti];
    if (track->state == TrackState::lost) {
      track->reActivate(high[di], frameCount_);
      pass.refound.push_back(track);
    } else {
      track->update(high[di], nextConfirmation_, frameCount_);
      pass.activated.push_back(track);
    }
  }
  TrackList remainingTracked, unmatchedLost;
  for (int ti : first.unmatchedTracks) {
    const auto& track = pool[ti];
    if (track->state == TrackState::tracked) remainingTracked.push_back(track);
    else if (track->state == TrackState::lost) unmatchedLost.push_back(track);
  }

  // Second association: what is still tracked with the low detections.
  MatchResult second = matching::linearAssignment(remainingTracked, low, false, solver(), kSecondLimit);
  for (auto [ti, di] : second.matches) {
    remainingTracked[ti]->update(low[di], nextConfirmation_, frameCount_);
    pass.activated.push_back(remainingTracked[ti]);
  }
  for (int ti : second.unmatchedTracks) {
    remainingTracked[ti]->state = TrackState::lost;
    pass.lost.push_back(remainingTracked[ti]);
  }

  // Unconfirmed tracks with the high detections left over; an unconfirmed track that misses a frame is dropped.
  std::vector<Detection> leftover = pick(high, first.unmatchedDetections);
  MatchResult third = matching::linearAssignment(unconfirmed, leftover, true, solver(), kUnconfirmedLimit);
  for (auto [ti, di] : third.matches) {
    unconfirmed[ti]->update(leftover[di], nextConfirmation_, frameCount_);
    pass.activated.push_back(unconfirmed[ti]);
  }
  for (int ti : third.unmatchedTracks) unconfirmed[ti]->state = TrackState::removed;

  for (int di : third.unmatchedDetections) {
    const Detection& d = leftover[di];
    if (d.score < kNewTrackScore) continue;
    auto track = std::make_shared<Track>(d.bbox, d.classId, d.className, nextTrackId_++, d.score, nullptr, frameCount_);
    if (frameCount_ == 1) track->isActivated = true;
    pass.activated.push_back(track);
  }

  TrackList tracked = pass.activated;
  tracked.insert(tracked.end(), pass.refound.begin(), pass.refound.end());
  TrackList lost;
  for (const auto& t : pass.lost) {
    if (t->timeSinceUpdate <= kTrackBuffer) lost.push_back(t);
  }
  for (const auto& t : unmatchedLost) {
    if (t->timeSinceUpdate <= kTrackBuffer) lost.push_back(t);
  }
  DuplicateRemovalResult kept = matching::removeDuplicateTracks(tracked, lost);
  tracked_ = std::move(kept.tracked);
  lost_ = std::move(kept.lost);

  std::vector<Track> out;
  for (const auto& t : tracked_) {
    if (t->isActivated) out.push_back(t->snapshot());
  }
  return out;
}

std::vector<Track> ByteTracker::update(const std::vector<Detection>& detections) {
  std::vector<Track> tracks = updateTracks(detections);
  std::vector<Track> confirmed;
  for (auto& t : tracks) {
    if (t.externalId > 0) confirmed.push_back(std::move(t));
  }
  std::vector<Track> out;
  if (confirmed.empty() || detections.empty()) return out;
  // Reported boxes are the frame's own detections, each confirmed track at most once.
  CostMatrix cost(detections.size(), std::vector<double>(confirmed.size()));
  for (std::size_t i = 0; i < detections.size(); ++i) {
    for (std::size_t j = 0; j < confirmed.size(); ++j) {
      double c = 1 - matching::iou(detections[i].bbox, confirmed[j].bbox);
      cost[i][j] = c > kOutputLimit ? 0.5001 : c;
    }
  }
  std::vector<int> assigned = solver().solve(cost);
  for (std::size_t i = 0; i < assigned.size(); ++i) {
    int j = assigned[i];
    if (j < 0 || cost[i][j] > kOutputLimit) continue;
    out.push_back(confirmed[j].copyWith(detections[i].bbox));
  }
  return out;
}

std::vector<std::vector<Track>> ByteTracker::updateMultiple(const std::vector<std::vector<Detection>>& frames) {
  std::map<int, std::vector<std::pair<std::size_t, Track>>> pending;
  std::vector<std::vector<Track>> result;
  result.reserve(frames.size());
  for (std::size_t f = 0; f < frames.size(); ++f) {
    result.push_back(update(frames[f]));
    // Tracks confirmed now fill in the frames they spent unconfirmed.
    for (const Track& t : std::vector<Track>(result[f])) {
      auto it = pending.find(t.id);
      if (it == pending.end()) continue;
      for (auto& [g, snap] : it->second) result[g].push_back(snap.copyWith(std::nullopt, t.externalId));
      pending.erase(it);
    }
    for (const auto& t : tracked_) {
      if (t->externalId < 1 && t->timeSinceUpdate == 0) pending[t->id].emplace_back(f, t->snapshot());
    }
  }
  return result;
}

std::vector<std::vector<Track>> ByteTrack::tracking(const std::vector<std::vector<Detection>>& frames) {
  static const platform::logging::Logger logger("ByteTrack");
  logger.info("Tracking " + std::to_string(frames.size()) + " frames (with detections)");
  std::vector<std::vector<Detection>> people(frames.size());
  std::vector<std::optional<Detection>> balls(frames.size());
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (const auto& d : frames[f]) {
      if (d.classId != 0) {
        people[f].push_back(Detection{d.bbox, d.score, 1, "person"});
      } else if (!balls[f] || d.score > balls[f]->score) {
        balls[f] = d;
      }
    }
  }
  auto out = tracker_.updateMultiple(people);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    if (balls[f]) out[f].push_back(Track(balls[f]->bbox, balls[f]->classId, balls[f]->className, -1, balls[f]->score));
  }
  return out;
}

}  // namespace veltra::aiml
