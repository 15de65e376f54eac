// Tracker scenarios over generated frames: numbering at the fifth update with the earlier frames filled in,
// crossing people, a track hidden for 30 and 31 frames, thresholds, the ball, and state carried from one call
// (one sub-interval) to the next.

#include <gtest/gtest.h>

#include <set>

#include "computer_vision/object_tracking/byte_tracker.h"

namespace veltra::aiml {
namespace {

using Frames = std::vector<std::vector<Detection>>;

Detection person(double x, double y, double score = 0.9, double w = 40, double h = 80) {
  return Detection{{x, y, w, h}, score, 3, "referee"};
}

Detection ball(double x, double y, double score) { return Detection{{x, y, 6, 6}, score, 0, "ball"}; }

std::vector<int> ids(const std::vector<Track>& frame) {
  std::vector<int> out;
  for (const auto& t : frame) out.push_back(t.id);
  return out;
}

TEST(ByteTrack, APersonIsReportedFromItsFifthUpdateAndTheEarlierFramesAreFilledIn) {
  // Frame 1 holds another person so that the walker, from frame 2 on, is born unconfirmed.
  Frames frames;
  for (int f = 0; f < 8; ++f) {
    std::vector<Detection> d = {person(300, 300)};
    if (f >= 1) d.push_back(person(10.0 + 3 * f, 20));
    frames.push_back(d);
  }
  ByteTrack tracker;
  auto out = tracker.tracking(frames);
  ASSERT_EQ(out.size(), frames.size());
  // The still person (born in frame 1) is confirmed in frame 6 and fills frames 1 to 5; the walker (born in
  // frame 2) is confirmed in frame 7 and fills frames 2 to 6, appended after those frames' own tracks.
  std::vector<std::vector<int>> want = {{1}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}};
  for (std::size_t f = 0; f < out.size(); ++f) EXPECT_EQ(ids(out[f]), want[f]) << "frame " << f + 1;
  // Confirmation numbers follow the order of confirmation; every person is reported as "person".
  EXPECT_EQ(out[5][0].externalId, 1);
  EXPECT_EQ(out[6][1].externalId, 2);
  EXPECT_EQ(out[1][1].externalId, 2);
  for (const auto& frame : out) {
    for (const auto& t : frame) EXPECT_EQ(t.className, "person");
  }
  // The birth frame carries the detection's own box; the confirmed frame the snapped detection box.
  EXPECT_EQ(out[1][1].bbox, (Box{13, 20, 40, 80}));
  EXPECT_EQ(out[6][1].bbox, (Box{28, 20, 40, 80}));
}

TEST(ByteTrack, ScoreThresholdsForHighLowAndNewTracks) {
  struct Case {
    const char* name;
    double score;
    bool startsTrack;
  } cases[] = {{"0.6 starts a track", 0.6, true}, {"0.59 does not", 0.59, false}, {"0.5 is low", 0.5, false}};
  for (const auto& c : cases) {
    ByteTracker tracker;
    tracker.updateTracks({person(0, 0, c.score)});
    EXPECT_EQ(tracker.trackedTracks().size(), c.startsTrack ? 1u : 0u) << c.name;
  }
  // A low detection (0.5) keeps a confirmed track; one at exactly 0.1 is ignored, so the track is lost.
  for (auto [score, keeps] : {std::pair{0.5, true}, std::pair{0.1, false}}) {
    ByteTracker tracker;
    for (int f = 0; f < 6; ++f) tracker.update({person(0, 0)});
    tracker.update({person(0, 0, score)});
    ASSERT_EQ(tracker.trackedTracks().size() + tracker.lostTracks().size(), 1u);
    EXPECT_EQ(tracker.trackedTracks().size(), keeps ? 1u : 0u) << score;
  }
}

TEST(ByteTrack, FrameOneStartsActivatedTracksNumberedInDetectionOrder) {
  ByteTracker tracker;
  auto first = tracker.updateTracks({person(0, 0), person(100, 0, 0.3), person(200, 0, 0.7)});
  EXPECT_EQ(ids(first), (std::vector<int>{1, 2}));
  EXPECT_EQ(first[1].bbox, (Box{200, 0, 40, 80}));
  for (const auto& t : first) EXPECT_EQ(t.externalId, -1);
}

TEST(ByteTrack, CrossingPeopleKeepTheirIds) {
  Frames frames;
  for (int f = 0; f < 40; ++f) {
    frames.push_back({person(20.0 + 6 * f, 100), person(260.0 - 6 * f, 130)});
  }
  ByteTrack tracker;
  auto out = tracker.tracking(frames);
  // Frames filled in after confirmation carry the filter's boxes, close to the detections.
  auto idAt = [&](std::size_t f, double x, double y) {
    for (const auto& t : out[f]) {
      if (std::abs(t.bbox[0] - x) < 6 && t.bbox[1] == y) return t.id;
    }
    return 0;
  };
  int walkerRight = idAt(0, 20, 100);
  int walkerLeft = idAt(0, 260, 130);
  ASSERT_NE(walkerRight, 0);
  ASSERT_NE(walkerLeft, 0);
  for (int f = 0; f < 40; ++f) {
    EXPECT_EQ(idAt(f, 20.0 + 6 * f, 100), walkerRight) << "frame " << f + 1;
    EXPECT_EQ(idAt(f, 260.0 - 6 * f, 130), walkerLeft) << "frame " << f + 1;
  }
}

// A person seen for ten frames, hidden for `hidden` frames, then seen again at the same place.
std::vector<std::vector<Track>> hiddenFor(int hidden) {
  Frames frames;
  for (int f = 0; f < 10; ++f) frames.push_back({person(50, 50)});
  for (int f = 0; f < hidden; ++f) frames.push_back({});
  for (int f = 0; f < 8; ++f) frames.push_back({person(50, 50)});
  ByteTrack tracker;
  return tracker.tracking(frames);
}

TEST(ByteTrack, AHiddenTrackKeepsItsIdFor30FramesAndLosesItAt31) {
  struct Case {
    int hidden;
    bool sameId;
  } cases[] = {{1, true}, {30, true}, {31, false}};
  for (const auto& c : cases) {
    auto out = hiddenFor(c.hidden);
    ASSERT_EQ(ids(out[9]), (std::vector<int>{1})) << c.hidden;
    for (int f = 10; f < 10 + c.hidden; ++f) EXPECT_TRUE(out[f].empty()) << c.hidden << " frame " << f;
    const auto& back = out.back();
    ASSERT_EQ(back.size(), 1u) << c.hidden;
    EXPECT_EQ(back[0].id == 1, c.sameId) << c.hidden;
  }
}

TEST(ByteTrack, AConfirmedTrackWhoseDetectionOverlapsItBelowOneHalfIsNotReported) {
  // A box three times as wide still updates the track (IoU 1/3), but the filter barely follows a change of
  // aspect, so the track stays tracked while its box overlaps the frame's detection below 0.5.
  ByteTracker tracker;
  for (int f = 0; f < 6; ++f) tracker.update({person(0, 0)});
  auto wide = tracker.update({person(0, 0, 0.9, 120, 80)});
  ASSERT_EQ(tracker.trackedTracks().size(), 1u);
  EXPECT_EQ(tracker.trackedTracks()[0]->timeSinceUpdate, 0);
  EXPECT_LT(matching::iou(tracker.trackedTracks()[0]->bbox, {0, 0, 120, 80}), 0.5);
  EXPECT_TRUE(wide.empty());
  // Back to its own shape it is reported again.
  EXPECT_EQ(ids(tracker.update({person(0, 0)})), (std::vector<int>{1}));
}

TEST(ByteTrack, TheBallIsTheBestClassZeroDetectionOfAFrameWithIdMinusOne) {
  Frames frames = {
      {ball(1, 1, 0.3), person(100, 100), ball(2, 2, 0.7), ball(3, 3, 0.5)},
      {ball(1, 1, 0.4), ball(2, 2, 0.4)},
      {person(100, 100)},
  };
  ByteTrack tracker;
  auto out = tracker.tracking(frames);
  ASSERT_EQ(out[0].size(), 1u);
  EXPECT_EQ(out[0][0].id, -1);
  EXPECT_EQ(out[0][0].bbox[0], 2);
  EXPECT_EQ(out[0][0].className, "ball");
  ASSERT_EQ(out[1].size(), 1u);
  EXPECT_EQ(out[1][0].bbox[0], 1) << "equal scores keep the earlier ball";
  EXPECT_EQ(out[1][0].score, 0.4);
  EXPECT_TRUE(out[2].empty());
}

TEST(ByteTrack, StateCarriesFromOneSubIntervalToTheNext) {
  ByteTrack tracker;
  Frames first, second;
  for (int f = 0; f < 7; ++f) first.push_back({person(10.0 + 2 * f, 10)});
  for (int f = 7; f < 14; ++f) second.push_back({person(10.0 + 2 * f, 10)});
  auto a = tracker.tracking(first);
  auto b = tracker.tracking(second);
  ASSERT_EQ(ids(a.back()), (std::vector<int>{1}));
  for (const auto& frame : b) EXPECT_EQ(ids(frame), (std::vector<int>{1}));
  EXPECT_EQ(tracker.tracker().frameCount(), 14);

  // Frames buffered in one call are not filled in by a confirmation in the next.
  ByteTrack split;
  Frames head = {{person(300, 300)}, {person(300, 300), person(0, 0)}, {person(300, 300), person(0, 0)}};
  Frames tail = {{person(300, 300), person(0, 0)}, {person(300, 300), person(0, 0)}, {person(300, 300), person(0, 0)},
                 {person(300, 300), person(0, 0)}};
  auto h = split.tracking(head);
  auto t = split.tracking(tail);
  for (const auto& frame : h) {
    for (const auto& tr : frame) EXPECT_NE(tr.id, 2);
  }
  EXPECT_EQ(ids(t[3]), (std::vector<int>{1, 2}));

  // A new job's tracker starts afresh: its first person is 1 again.
  auto next = TrackingServiceFactory::create();
  auto n = next->tracking(first);
  EXPECT_EQ(ids(n.back()), (std::vector<int>{1}));
  EXPECT_EQ(next->tracker().frameCount(), 7);
}

TEST(ByteTrack, TrackTextForm) {
  Track t({1, 2, 3, 4}, 1, "person", 7, 0.876);
  EXPECT_EQ(t.toString(),
            "Track(id: 7, bbox: [1.0, 2.0, 3.0, 4.0], score: 0.88, classId: 1, state: TrackState.tracked, age: 0, "
            "hits: 0, timeSinceUpdate: 0)");
}

}  // namespace
}  // namespace veltra::aiml
