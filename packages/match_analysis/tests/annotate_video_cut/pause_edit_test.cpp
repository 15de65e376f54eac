#include <gtest/gtest.h>

#include "annotate_video_cut/models/cut_timeline.h"
#include "annotate_video_cut/models/pause_edit.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;

Microseconds secs(double s) { return Microseconds(static_cast<std::int64_t>(s * 1e6 + (s >= 0 ? 0.5 : -0.5))); }

PauseEdit update(double a, double b, double c, double d, std::vector<TimelinePause> others = {}) {
  return PauseEdit::update(secs(a), secs(b), secs(c), secs(d), others);
}

TEST(PauseEditTest, UpdateMovesClearOfOtherPausesOrResizesKeepingTheStart) {
  struct Case {
    const char* name;
    double a, b, c, d;
    std::vector<TimelinePause> others;
    double newStart, newEnd;
  };
  for (const auto& c : std::vector<Case>{
           {"moved past another pause", 10, 12, 15, 17, {{std::nullopt, 16, 2}}, 13, 15},
           {"dropped nearer another's start", 10, 12, 21, 23, {{std::nullopt, 20, 4}}, 18, 20},
           {"dropped nearer another's end", 10, 12, 23, 25, {{std::nullopt, 20, 4}}, 22, 24},
           {"dropped in the middle snaps to the start", 10, 12, 22, 24, {{std::nullopt, 20, 4}}, 18, 18 + 2},
           {"first containing pause decides",
            10,
            12,
            21,
            23,
            {{std::nullopt, 5, 1}, {std::nullopt, 20, 4}, {std::nullopt, 17, 3}},
            18,
            20},
           {"moved earlier, before the pause", 10, 12, 4, 6, {}, 4, 6},
           {"moved into its own old place", 10, 12, 11, 13, {}, 10, 12},
           {"end dragged later", 10, 12, 10, 13, {}, 10, 13},
           {"start dragged later", 10, 12, 11, 12, {}, 10, 11},
           {"start dragged earlier", 10, 12, 8, 12, {}, 10, 14},
       }) {
    auto edit = update(c.a, c.b, c.c, c.d, c.others);
    EXPECT_DOUBLE_EQ(edit.start(), c.a) << c.name;
    EXPECT_DOUBLE_EQ(edit.end(), c.b) << c.name;
    ASSERT_TRUE(edit.newStart() && edit.newEnd()) << c.name;
    EXPECT_NEAR(*edit.newStart(), c.newStart, 1e-9) << c.name;
    EXPECT_NEAR(*edit.newEnd(), c.newEnd, 1e-9) << c.name;
    EXPECT_EQ(edit.newStartTime(), secs(c.newStart)) << c.name;
    EXPECT_EQ(edit.newEndTime(), secs(c.newEnd)) << c.name;
  }
  // Durations count in whole milliseconds: a sub-millisecond change changes nothing.
  EXPECT_FALSE(PauseEdit::update(10s, 12s, 10'000'400us, 12'000'400us).changesTimes());
  EXPECT_TRUE(update(10, 12, 10, 12.001).changesTimes());
  EXPECT_TRUE(update(10, 12, 15, 17).changesTimes());
  EXPECT_TRUE(PauseEdit::deleter(10, 12).changesTimes());
  EXPECT_FALSE(PauseEdit::deleter(10, 12).newStartTime());
  EXPECT_FALSE(PauseEdit::deleter(10, 12).newEndTime());
}

TEST(PauseEditTest, RemapsStartsAndEndsThroughDeletionsAndUpdates) {
  auto deletion = PauseEdit::deleter(10, 12);
  auto grown = update(10, 12, 10, 13);
  auto moved = update(10, 12, 20, 22);  // lands at 18 to 20 without the old pause
  struct Case {
    const char* edit;
    const PauseEdit& e;
    double x;
    bool isEnd;
    double expected;
  };
  for (const auto& c : std::vector<Case>{
           {"deletion", deletion, 9, false, 9},
           {"deletion", deletion, 10, false, 10},
           {"deletion", deletion, 11, false, 10},
           {"deletion", deletion, 12, false, 10},
           {"deletion", deletion, 15, false, 13},
           {"deletion", deletion, 12, true, 10},
           {"deletion", deletion, 11, true, 10.0001},
           {"deletion", deletion, 10, true, 10},
           {"deletion", deletion, 15, true, 13},
           {"grown", grown, 10, false, 10},
           {"grown", grown, 11, false, 11},
           {"grown", grown, 12, false, 13},
           {"grown", grown, 12, true, 13},
           {"grown", grown, 10, true, 10},
           {"grown", grown, 11, true, 11},
           {"grown", grown, 20, false, 21},
           {"grown", grown, 5, true, 5},
           {"moved", moved, 5, false, 5},
           {"moved", moved, 11, false, 19},
           {"moved", moved, 15, false, 13},
           {"moved", moved, 18, false, 16},
           {"moved", moved, 18, true, 16},
           {"moved", moved, 20, false, 20},  // on the new pause's start: behind the new pause
           {"moved", moved, 20, true, 18},   // an end there stays before it
           {"moved", moved, 25, false, 25},
       }) {
    EXPECT_NEAR(c.e.remap(c.x, c.isEnd), c.expected, 1e-9) << c.edit << " " << c.x << (c.isEnd ? " as end" : "");
  }
}

TEST(PauseEditTest, InstantsOutsideThePausesKeepTheirVideoPicture) {
  // Before: pauses at 10 (2 s) and 30 (1 s). After: the first grows to 3 s, or moves to 20, or goes.
  auto before = CutTimeline({std::make_shared<const TimelinePause>(std::nullopt, 10, 2),
                             std::make_shared<const TimelinePause>(std::nullopt, 30, 1)},
                            0, 100, 100);
  struct Case {
    const char* name;
    PauseEdit edit;
  };
  for (const auto& c : std::vector<Case>{{"grown", update(10, 12, 10, 13, {{std::nullopt, 30, 1}})},
                                         {"moved", update(10, 12, 22, 24, {{std::nullopt, 30, 1}})},
                                         {"deleted", PauseEdit::deleter(10, 12)}}) {
    std::vector<TimelinePauseRef> pauses{
        std::make_shared<const TimelinePause>(std::nullopt, c.edit.remap(30), 1)};
    if (c.edit.newStart()) {
      pauses.push_back(std::make_shared<const TimelinePause>(std::nullopt, *c.edit.newStart(),
                                                             *c.edit.newEnd() - *c.edit.newStart()));
    }
    auto after = before.withPauses(pauses);
    for (double t : {0.0, 5.0, 9.5, 15.0, 25.0, 29.0, 35.0, 60.0}) {
      double mapped = c.edit.remap(t);
      if (after.pauseAt(mapped) || before.pauseAt(t)) continue;
      EXPECT_NEAR(after.videoTimeAt(mapped), before.videoTimeAt(t), 1e-9) << c.name << " at " << t;
    }
  }
}

TEST(PauseEditTest, RemovesOnlySpansInTheStretchTheEditTakesAway) {
  auto shrunk = update(10, 12, 10, 11);
  auto grown = update(10, 12, 10, 13);
  auto moved = update(10, 12, 15, 17);
  auto deletion = PauseEdit::deleter(10, 12);
  struct Case {
    const char* edit;
    const PauseEdit& e;
    double spanStart, spanEnd;
    bool removed;
  };
  for (const auto& c : std::vector<Case>{{"shrunk", shrunk, 11.5, 12, true},
                                         {"shrunk", shrunk, 11, 12, true},
                                         {"shrunk", shrunk, 10.999, 12, false},
                                         {"shrunk", shrunk, 10.5, 12, false},
                                         {"shrunk", shrunk, 11.5, 12.5, false},
                                         {"deletion", deletion, 10, 12, true},
                                         {"deletion", deletion, 10.5, 11, true},
                                         {"deletion", deletion, 9.5, 11, false},
                                         {"deletion", deletion, 12, 14, false},
                                         {"grown", grown, 10.5, 12, false},
                                         {"moved", moved, 10.5, 12, false}}) {
    EXPECT_EQ(c.e.removesSpan(secs(c.spanStart), secs(c.spanEnd)), c.removed)
        << c.edit << " " << c.spanStart << " to " << c.spanEnd;
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
