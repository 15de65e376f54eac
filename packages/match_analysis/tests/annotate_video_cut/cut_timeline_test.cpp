#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "annotate_video_cut/bloc/editor_rules.h"
#include "annotate_video_cut/models/cut_timeline.h"
#include "annotate_video_cut/models/pause.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;
using platform::tsid::Tsid;

TimelinePauseRef pause(double start, double duration, std::int64_t id = 0) {
  return std::make_shared<const TimelinePause>(id ? std::optional<Tsid>(Tsid(id)) : std::nullopt, start, duration);
}

CutTimeline timeline(std::vector<TimelinePauseRef> pauses, double in = 0, double out = 100, double end = 100) {
  return CutTimeline(std::move(pauses), in, out, end);
}

// Neighbours after sorting by start: touching pauses do not overlap, any earlier end past the next start does.
TEST(CutTimelineTest, PausesOverlapWhenAnEarlierOneEndsAfterTheNextStarts) {
  struct Case {
    const char* what;
    std::vector<Pause> pauses;
    bool overlap;
  } cases[] = {
      {"none", {}, false},
      {"one", {{0ms, 2000ms}}, false},
      {"touching", {{0ms, 2000ms}, {2000ms, 4000ms}}, false},
      {"one millisecond into the next", {{0ms, 2000ms}, {1999ms, 3000ms}}, true},
      {"unsorted, first pair", {{11000ms, 12000ms}, {0ms, 10000ms}, {1000ms, 2000ms}}, true},
      {"apart, unsorted", {{5000ms, 6000ms}, {0ms, 1000ms}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(PausesHandler::hasOverllapedPauses(c.pauses), c.overlap) << c.what;
}

TEST(CutTimelineTest, NormalisationDropsEmptyPausesSortsAndMergesOverlapsIntoTheEarlierPause) {
  auto touching = pause(30, 2, 5);
  auto touchingNext = pause(32 - 5e-7, 1, 6);  // less than the tolerance before the end still only touches
  auto t = timeline({pause(20, 3, 2), touchingNext, pause(5, 0, 9), pause(22, 4, 3), touching,
                     pause(40, std::nan(""), 7), pause(50, -1, 8)});
  ASSERT_EQ(t.pauses().size(), 3u);
  EXPECT_EQ(t.pauses()[0]->id(), Tsid(2));
  EXPECT_DOUBLE_EQ(t.pauses()[0]->start(), 20);
  EXPECT_DOUBLE_EQ(t.pauses()[0]->duration(), 6);  // to the later end, 26
  // Pauses that stay as they were are the very same objects.
  EXPECT_EQ(t.pauses()[1], touching);
  EXPECT_EQ(t.pauses()[2], touchingNext);

  // A later pause inside the earlier one leaves the earlier end.
  auto nested = timeline({pause(1, 10, 1), pause(2, 3, 2)});
  ASSERT_EQ(nested.pauses().size(), 1u);
  EXPECT_DOUBLE_EQ(nested.pauses()[0]->duration(), 10);
}

TEST(CutTimelineTest, ConvertsBetweenVideoAndAnchorTimeAroundPauses) {
  // 2 s at anchor 10 (video 10), then 1 s at anchor 20 (video 18).
  auto t = timeline({pause(10, 2), pause(20, 1)});
  struct Case {
    double anchor, video;
  };
  for (auto c : std::vector<Case>{{9, 9}, {10, 10}, {11, 10}, {12, 10}, {13, 11}, {20, 18}, {20.5, 18}, {25, 22}}) {
    EXPECT_DOUBLE_EQ(t.videoTimeAt(c.anchor), c.video) << "anchor " << c.anchor;
  }
  struct Back {
    double video, anchor;
  };
  for (auto c : std::vector<Back>{{9, 9}, {10, 10}, {10.5, 12.5}, {18, 20}, {18.5, 21.5}, {0, 0}}) {
    EXPECT_DOUBLE_EQ(t.anchorTimeOf(c.video), c.anchor) << "video " << c.video;
  }
  EXPECT_DOUBLE_EQ(t.frozenVideoTimeOf(*t.pauses()[1]), 18);
  EXPECT_DOUBLE_EQ(t.pauseOffsetBefore(11), 1);
  EXPECT_DOUBLE_EQ(t.pauseOffsetBefore(30), 3);
  EXPECT_TRUE(std::isnan(t.videoTimeAt(std::nan(""))));
}

TEST(CutTimelineTest, PausesAtTheCutsEdgesAndTheCutsPlayingLength) {
  // In 10, out 20, a 3 s pause held at video 20: it is inside and the cut ends after it.
  auto atOut = CutTimeline({pause(20, 3)}, 10, 20, 30);
  EXPECT_TRUE(atOut.isPauseInside(*atOut.pauses()[0]));
  EXPECT_DOUBLE_EQ(atOut.anchorOut(), atOut.anchorTimeOf(20) + 3);
  EXPECT_DOUBLE_EQ(atOut.cutLengthInSeconds(), 13);
  EXPECT_DOUBLE_EQ(atOut.anchorEnd(), 33);

  // A pause at the in point is not before the cut: the cut begins with it.
  auto atIn = CutTimeline({pause(11, 2), pause(4, 1), pause(40, 5)}, 10, 20, 50);  // 11 holds video 10
  EXPECT_DOUBLE_EQ(atIn.anchorTimeOf(10), 11);  // only the pause at 4 lies before
  EXPECT_EQ(atIn.insidePauses().size(), 1u);
  EXPECT_DOUBLE_EQ(atIn.cutFrozenLengthInSeconds(), 2);
  EXPECT_DOUBLE_EQ(atIn.cutLengthInSeconds(), 12);
  EXPECT_DOUBLE_EQ(atIn.anchorStart(), 0);

  struct Case {
    double frozenAt;
    bool inside;
  };
  for (auto c : std::vector<Case>{{9.9999995, true}, {9.99, false}, {20.0000005, true}, {20.01, false}, {15, true}}) {
    auto t = CutTimeline({pause(c.frozenAt, 1)}, 10, 20, 30);
    EXPECT_EQ(t.isPauseInside(*t.pauses()[0]), c.inside) << c.frozenAt;
    EXPECT_DOUBLE_EQ(t.cutFrozenLengthInSeconds(), c.inside ? 1.0 : 0.0) << c.frozenAt;
  }
  EXPECT_DOUBLE_EQ(CutTimeline({}, 10, 20, 30).cutFrozenLengthInSeconds(), 0.0);
}

TEST(CutTimelineTest, TrimKeepsHalfASecondBetweenThePointsWithinTheVideo) {
  struct Case {
    const char* name;
    double in, out, videoEnd;
    std::optional<double> trimIn, trimOut;
    double expectedIn, expectedOut;
  };
  for (auto c : std::vector<Case>{
           {"in towards the out point", 10, 20, 22, 19.8, {}, 19.5, 20},
           {"in below zero", 10, 20, 22, -3, {}, 0, 20},
           {"out beyond the video", 10, 20, 22, {}, 25, 10, 22},
           {"out towards the in point", 10, 20, 22, {}, 10.2, 10, 10.5},
           {"both, the out point against the new in point", 10, 20, 30, 15, 12, 15, 15.5},
           {"nothing asked", 10, 20, 22, {}, {}, 10, 20},
           {"no room for an in point keeps it", 0.2, 0.3, 5, 0.1, {}, 0.2, 0.3},
           {"in and out at their limits", 0, 10, 10, 9.8, 11, 9.5, 10},
           {"no room for an out point keeps it", 9.9, 10, 10, {}, 12, 9.9, 10},
       }) {
    auto trimmed = CutTimeline({pause(3, 1)}, c.in, c.out, c.videoEnd).withTrim(c.trimIn, c.trimOut);
    EXPECT_DOUBLE_EQ(trimmed.inPoint(), c.expectedIn) << c.name;
    EXPECT_DOUBLE_EQ(trimmed.outPoint(), c.expectedOut) << c.name;
    EXPECT_DOUBLE_EQ(trimmed.videoEnd(), std::max(c.out, c.videoEnd)) << c.name;
    EXPECT_EQ(trimmed.pauses().size(), 1u) << c.name;
  }
  // The video end never falls below the out point, and NaN stays NaN.
  EXPECT_DOUBLE_EQ(CutTimeline({}, 0, 20, 10).videoEnd(), 20);
  EXPECT_TRUE(std::isnan(CutTimeline({}, 0, std::nan(""), 10).videoEnd()));
  EXPECT_TRUE(std::isnan(CutTimeline({}, 0, 10, std::nan("")).videoEnd()));
}

TEST(CutTimelineTest, ClassifiesSpansAgainstTheCutInAnchorTime) {
  // Anchor in point 10, anchor out point 20.
  auto t = CutTimeline({}, 10, 20, 30);
  struct Case {
    double a, b;
    TimelineSpan expected;
  };
  for (auto c : std::vector<Case>{{5, 10, TimelineSpan::outside},
                                  {9, 11, TimelineSpan::partial},
                                  {10, 12, TimelineSpan::inside},
                                  {10, 20, TimelineSpan::inside},
                                  {20, 25, TimelineSpan::outside},
                                  {19, 21, TimelineSpan::partial},
                                  {5, 25, TimelineSpan::partial},
                                  {9.9999995, 20.0000005, TimelineSpan::inside}}) {
    EXPECT_EQ(t.classify(c.a, c.b), c.expected) << c.a << " to " << c.b;
  }
  // A pause held at the out point lengthens the cut in anchor time.
  auto withPause = CutTimeline({pause(20, 3)}, 10, 20, 30);
  EXPECT_EQ(withPause.classify(21, 23), TimelineSpan::inside);
  EXPECT_EQ(withPause.classify(23, 24), TimelineSpan::outside);
}

TEST(CutTimelineTest, PauseAtFindsOnlyInstantsStrictlyInsideAPause) {
  auto t = timeline({pause(10, 2, 1), pause(20, 1, 2)});
  EXPECT_EQ(t.pauseAt(10), nullptr);
  EXPECT_EQ(t.pauseAt(12), nullptr);
  EXPECT_EQ(t.pauseAt(15), nullptr);
  ASSERT_NE(t.pauseAt(11), nullptr);
  EXPECT_EQ(t.pauseAt(11)->id(), Tsid(1));
  EXPECT_EQ(t.pauseAt(20.5), t.pauses()[1]);
}

TEST(CutTimelineTest, OfCutTakesWholeMillisecondsAndComparesPausesByIdentity) {
  auto t = CutTimeline::ofCut(1'500'999us, 12'345'678us, {{10'000'500us, 12'000'000us}, {3s, 3s}});
  EXPECT_DOUBLE_EQ(t.inPoint(), 1.5);
  EXPECT_DOUBLE_EQ(t.outPoint(), 12.345);
  EXPECT_DOUBLE_EQ(t.videoEnd(), 12.345);
  ASSERT_EQ(t.pauses().size(), 1u);  // the empty one is dropped
  EXPECT_FALSE(t.pauses()[0]->id());
  EXPECT_DOUBLE_EQ(t.pauses()[0]->start(), 10);
  EXPECT_DOUBLE_EQ(t.pauses()[0]->duration(), 1.999);

  auto p = pause(2, 1);
  EXPECT_EQ(timeline({p}), timeline({p}));
  EXPECT_NE(timeline({p}), timeline({pause(2, 1)}));
  EXPECT_NE(timeline({p}), timeline({p}, 1));
  EXPECT_EQ(timeline({p}).withTrim(), timeline({p}));
  auto moved = p->copyWith(5.0);
  EXPECT_DOUBLE_EQ(moved->start(), 5);
  EXPECT_DOUBLE_EQ(moved->duration(), 1);
  EXPECT_EQ(pause(1, 1, 4)->copyWith(std::nullopt, 3.0)->id(), Tsid(4));
  EXPECT_EQ(timeline({}).withPauses({pause(5, 1), pause(1, 1)}).pauses()[0]->start(), 1);
}

TEST(PauseRecordTest, JsonHoldsWholeMillisecondsAndBadValuesNameTheKey) {
  Pause p{1'234'567us, -2'500us};
  auto json = p.toJson();
  EXPECT_EQ(json.dump(), R"({"start":1234,"end":-2})");
  EXPECT_EQ(Pause::fromJson(json), (Pause{1'234'000us, -2'000us}));
  EXPECT_EQ(Pause::fromJson(nlohmann::ordered_json::parse(R"({"end":7.9,"start":3,"other":"x"})")),
            (Pause{3ms, 7ms}));

  struct Case {
    const char* json;
    const char* key;
  };
  for (auto c : std::vector<Case>{{R"({"end":1})", "start"},
                                  {R"({"start":"1","end":2})", "start"},
                                  {R"({"start":1})", "end"},
                                  {R"({"start":1,"end":null})", "end"},
                                  {R"({"start":1e300,"end":2})", "start"},
                                  {R"({"start":1,"end":18446744073709551615})", "end"},
                                  {R"([1,2])", "start"}}) {
    try {
      Pause::fromJson(nlohmann::ordered_json::parse(c.json));
      ADD_FAILURE() << c.json << " was read";
    } catch (const ValueConversionError& e) {
      EXPECT_EQ(e.record(), "Pause") << c.json;
      EXPECT_EQ(e.key(), c.key) << c.json;
    }
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
