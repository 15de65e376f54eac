#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotate_video_cut/playback_controller/pauses_handler.h"
#include "annotate_video_cut/utils/draw_order.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;
using platform::tsid::Tsid;

Annotation annotation(std::int64_t id, std::int64_t order, std::optional<std::int64_t> group = {},
                      persistence::AnnotationType type = persistence::AnnotationType::arrow,
                      Microseconds start = 0s, Microseconds end = 1s) {
  Annotation a;
  a.id = Tsid(id);
  a.name = "a" + std::to_string(id);
  a.timelineOrder = order;
  if (group) a.annotationGroupId = Tsid(*group);
  a.type = type;
  a.startDuration = start;
  a.endDuration = end;
  return a;
}

AnnotationGroup group(std::int64_t id, std::int64_t order) {
  AnnotationGroup g;
  g.id = Tsid(id);
  g.timelineOrder = order;
  return g;
}

std::vector<std::int64_t> ids(const std::vector<Annotation>& list) {
  std::vector<std::int64_t> out;
  for (const auto& a : list) out.push_back(a.id.toLong());
  return out;
}

TEST(TimelineDrawOrderTest, TopRowsDrawInFrontGroupsAsBlocksAndPausesTakeNoRank) {
  // Group 10 (order 0) holds A 1 (order 5) and B 2 (order 1); C 3 (order 100) has no group; D 4 names a group
  // that is not given, so it is a row of its own; the pause 5 sits between.
  std::vector<Annotation> annotations{annotation(1, 5, 10), annotation(3, 100), annotation(2, 1, 10),
                                      annotation(4, 50, 99),
                                      annotation(5, 60, {}, persistence::AnnotationType::pause)};
  std::vector<AnnotationGroup> groups{group(10, 0), group(11, 20)};
  EXPECT_EQ(ids(TimelineDrawOrder::frontToBack(annotations, groups)), (std::vector<std::int64_t>{2, 1, 4, 5, 3}));
  EXPECT_EQ(ids(TimelineDrawOrder::backToFront(annotations, groups)), (std::vector<std::int64_t>{3, 5, 4, 1, 2}));
  EXPECT_EQ(TimelineDrawOrder::ranks(annotations, groups),
            (DrawRanks{{Tsid(3), 0}, {Tsid(4), 1}, {Tsid(1), 2}, {Tsid(2), 3}}));

  // Equal orders: the larger identifier in front.
  EXPECT_EQ(ids(TimelineDrawOrder::frontToBack({annotation(7, 3), annotation(9, 3), annotation(8, 3)}, {})),
            (std::vector<std::int64_t>{9, 8, 7}));
  EXPECT_TRUE(TimelineDrawOrder::compareRows(1, Tsid(1), 2, Tsid(9)));
  EXPECT_TRUE(TimelineDrawOrder::compareRows(2, Tsid(9), 2, Tsid(1)));
  EXPECT_FALSE(TimelineDrawOrder::compareRows(2, Tsid(1), 2, Tsid(1)));
}

TEST(VideoCutDurationEvaluatorTest, CountsThePausesWithinTheCutOnce) {
  using persistence::AnnotationType;
  struct Case {
    const char* name;
    std::vector<Annotation> annotations;
    Microseconds expected;
  };
  for (const auto& c : std::vector<Case>{
           {"no pauses", {annotation(1, 0, {}, AnnotationType::arrow, 11s, 19s)}, 10s},
           {"overlapping pauses once",
            {annotation(1, 0, {}, AnnotationType::pause, 12s, 14s),
             annotation(2, 1, {}, AnnotationType::pause, 13s, 15'500ms)},
            13'500ms},
           {"a pause after the cut", {annotation(1, 0, {}, AnnotationType::pause, 25s, 27s)}, 10s},
           {"a pause held at the out point", {annotation(1, 0, {}, AnnotationType::pause, 20s, 21'250ms)}, 11'250ms},
       }) {
    EXPECT_EQ((VideoCutDurationEvaluator{10s, 20s, c.annotations}.animationDuration()), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
