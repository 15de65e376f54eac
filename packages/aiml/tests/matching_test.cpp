// Box overlap, the assignment solver's tie-breaks and the limit of the thresholded assignment, and the removal
// of duplicate tracks.

#include <gtest/gtest.h>

#include <cmath>

#include "computer_vision/object_tracking/byte_tracker.h"
#include "computer_vision/object_tracking/matching.h"

namespace veltra::aiml {
namespace {

TEST(Matching, IouOfBoxes) {
  struct Case {
    const char* name;
    Box a, b;
    double want;
  } cases[] = {
      {"identical", {1, 2, 10, 20}, {1, 2, 10, 20}, 1},
      {"touching along an edge", {0, 0, 10, 10}, {10, 0, 10, 10}, 0},
      {"touching at a corner", {0, 0, 10, 10}, {10, 10, 5, 5}, 0},
      {"apart", {0, 0, 1, 1}, {5, 5, 1, 1}, 0},
      {"zero size", {3, 3, 0, 0}, {3, 3, 0, 0}, 0},
      {"half overlap", {0, 0, 10, 10}, {5, 0, 10, 10}, 50.0 / 150},
      {"inside", {0, 0, 10, 10}, {2, 2, 5, 5}, 25.0 / 100},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(matching::iou(c.a, c.b), c.want) << c.name;
    EXPECT_DOUBLE_EQ(matching::iou(c.b, c.a), c.want) << c.name << " (swapped)";
  }
}

TEST(Solver, TiesGoToTheLowestUnassignedColumnAndTallMatricesAreTransposed) {
  FullHungarianSolver solver;
  struct Case {
    const char* name;
    CostMatrix cost;
    std::vector<int> want;
  } cases[] = {
      {"2 x 2 of equal costs", {{1, 1}, {1, 1}}, {0, 1}},
      {"1 x 3 of equal costs", {{1, 1, 1}}, {0}},
      {"3 x 1 of equal costs", {{1}, {1}, {1}}, {0, -1, -1}},
      {"3 x 1 picks the cheapest row", {{5}, {1}, {3}}, {-1, 0, -1}},
      {"the cheaper crossing", {{4, 1}, {2, 8}}, {1, 0}},
      {"a total minimum, not a greedy one", {{1, 2, 3}, {2, 4, 6}, {3, 6, 9}}, {2, 1, 0}},
      {"wide", {{9, 1, 9, 9}, {1, 9, 9, 9}}, {1, 0}},
      {"empty", {}, {}},
      {"empty first row", {{}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(solver.solve(c.cost), c.want) << c.name;
  EXPECT_EQ(solver.name(), "Hungarian (scipy-compatible)");
}

TEST(Solver, TheSolverTypeAndTheTrackStatesReadAsTypeDotValue) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {toString(LinearSolver::fullHungarian), "LinearSolver.fullHungarian"},
      {toString(TrackState::tracked), "TrackState.tracked"},
      {toString(TrackState::lost), "TrackState.lost"},
      {toString(TrackState::removed), "TrackState.removed"},
  };
  for (const auto& [shown, wanted] : cases) EXPECT_EQ(shown, wanted);
}

TEST(Solver, RowsOfUnequalLengthsAreRefused) {
  FullHungarianSolver solver;
  // A row shorter than the first would be read past its end, a longer one cut short: neither is a cost matrix.
  const CostMatrix ragged[] = {{{1, 2}, {3}}, {{1}, {2, 3}}, {{1, 1, 1}, {}}, {{0.5, 0.5}, {0.5, 0.5}, {0.5}}};
  for (const auto& cost : ragged) EXPECT_THROW(solver.solve(cost), std::invalid_argument);
}

TEST(Solver, MatchesABruteForceMinimumOnRandomMatrices) {
  FullHungarianSolver solver;
  unsigned seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return double((seed >> 16) % 1000) / 1000;
  };
  for (int round = 0; round < 200; ++round) {
    std::size_t rows = 1 + round % 4, cols = 1 + (round / 4) % 4;
    CostMatrix cost(rows, std::vector<double>(cols));
    for (auto& r : cost) {
      for (double& v : r) v = next();
    }
    std::vector<int> got = solver.solve(cost);
    ASSERT_EQ(got.size(), rows);
    double total = 0;
    std::vector<int> usedCols(cols);
    int assigned = 0;
    for (std::size_t i = 0; i < rows; ++i) {
      if (got[i] < 0) continue;
      ASSERT_EQ(usedCols[got[i]]++, 0) << "a column used twice";
      total += cost[i][got[i]];
      ++assigned;
    }
    ASSERT_EQ(assigned, int(std::min(rows, cols)));
    // The best over every assignment of min(rows, cols) pairs.
    std::vector<int> perm(std::max(rows, cols));
    for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = int(i);
    double best = 1e9;
    do {
      double s = 0;
      for (std::size_t i = 0; i < std::min(rows, cols); ++i) {
        s += rows <= cols ? cost[i][perm[i]] : cost[perm[i]][i];
      }
      best = std::min(best, s);
    } while (std::next_permutation(perm.begin(), perm.end()));
    EXPECT_NEAR(total, best, 1e-12) << "round " << round;
  }
}

std::shared_ptr<Track> trackAt(const Box& box, int startFrame = 0, int lastFrame = 0) {
  auto t = std::make_shared<Track>(box, 1, "person", 1, 0.9, nullptr, startFrame);
  t->lastFrameId = lastFrame;
  return t;
}

Detection detectionAt(const Box& box, double score = 1) { return Detection{box, score, 1, "person"}; }

TEST(Matching, TheLimitMatchesAtItsValueAndNotAbove) {
  FullHungarianSolver solver;
  struct Case {
    double cost;
    bool matched;
  } cases[] = {{0.5, true}, {0.49999, true}, {0.50005, false}, {0.9, false}};
  for (const auto& c : cases) {
    MatchResult r = matching::assignCost({{c.cost}}, 1, 1, solver, 0.5);
    EXPECT_EQ(r.matches.size(), c.matched ? 1u : 0u) << c.cost;
    EXPECT_EQ(r.unmatchedTracks.size(), c.matched ? 0u : 1u) << c.cost;
    EXPECT_EQ(r.unmatchedDetections.size(), c.matched ? 0u : 1u) << c.cost;
  }
  // Built from boxes: two boxes of IoU exactly 0.5 are a match at the limit 0.5.
  MatchResult r = matching::linearAssignment({trackAt({0, 0, 10, 10})}, {detectionAt({0, 0, 10, 5})}, false, solver, 0.5);
  EXPECT_EQ(r.matches.size(), 1u);
  EXPECT_EQ(r.toString(), "MatchResult(matches: 1, unmatchedTracks: 0, unmatchedDetections: 0)");
}

TEST(Matching, FusedCostsWeighTheOverlapByTheScoreAndEmptyListsMatchNothing) {
  CostMatrix fused = matching::fuseScore({{0.2, 1}}, {detectionAt({}, 0.5), detectionAt({}, 0.9)});
  EXPECT_DOUBLE_EQ(fused[0][0], 1 - 0.8 * 0.5);
  EXPECT_DOUBLE_EQ(fused[0][1], 1);
  FullHungarianSolver solver;
  MatchResult none = matching::linearAssignment({trackAt({0, 0, 1, 1}), trackAt({2, 2, 1, 1})}, {}, true, solver, 0.9);
  EXPECT_TRUE(none.matches.empty());
  EXPECT_EQ(none.unmatchedTracks, (std::vector<int>{0, 1}));
  // An overlap that passes plain fails once weighed by a low score.
  auto t = trackAt({0, 0, 10, 10});
  auto d = detectionAt({0, 0, 10, 8}, 0.4);  // IoU 0.8
  EXPECT_EQ(matching::linearAssignment({t}, {d}, false, solver, 0.5).matches.size(), 1u);
  EXPECT_EQ(matching::linearAssignment({t}, {d}, true, solver, 0.5).matches.size(), 0u);
}

TEST(Matching, DuplicatesDropTheShorterSpanAndTheTrackedOneOnEqualSpans) {
  struct Case {
    const char* name;
    int trackedSpan, lostSpan;
    bool keepTracked, keepLost;
  } cases[] = {
      {"lost is shorter", 10, 3, true, false},
      {"tracked is shorter", 3, 10, false, true},
      {"equal spans", 5, 5, false, true},
  };
  for (const auto& c : cases) {
    auto tracked = trackAt({0, 0, 100, 100}, 0, c.trackedSpan);
    auto lost = trackAt({1, 0, 100, 100}, 0, c.lostSpan);  // IoU 0.98
    auto far = trackAt({500, 500, 10, 10});
    auto r = matching::removeDuplicateTracks({tracked, far}, {lost});
    EXPECT_EQ(r.tracked.size(), c.keepTracked ? 2u : 1u) << c.name;
    EXPECT_EQ(r.lost.size(), c.keepLost ? 1u : 0u) << c.name;
    EXPECT_EQ(r.tracked.back(), far) << c.name;
  }
  // An overlap of exactly 0.85 is not a duplicate (the distance must be below 0.15).
  auto a = trackAt({0, 0, 100, 100}, 0, 5);
  auto b = trackAt({0, 0, 100, 85}, 0, 5);
  auto r = matching::removeDuplicateTracks({a}, {b});
  EXPECT_EQ(r.tracked.size() + r.lost.size(), 2u);
}

}  // namespace
}  // namespace veltra::aiml
