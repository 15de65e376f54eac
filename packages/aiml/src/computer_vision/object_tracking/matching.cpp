#include "computer_vision/object_tracking/matching.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

#include "computer_vision/object_tracking/byte_tracker.h"

namespace veltra::aiml {

std::string toString(LinearSolver value) {
  switch (value) {
    case LinearSolver::fullHungarian: return "LinearSolver.fullHungarian";
  }
  return "LinearSolver.unknown";
}

std::unique_ptr<LinearAssignmentSolver> LinearAssignmentSolver::fromType(LinearSolver) {
  return std::make_unique<FullHungarianSolver>();
}

std::vector<int> FullHungarianSolver::solve(const CostMatrix& given) const {
  if (given.empty() || given[0].empty()) return {};
  std::size_t givenRows = given.size();
  std::size_t givenCols = given[0].size();
  // Every row is read as far as the first one reaches.
  for (const auto& row : given) {
    if (row.size() != givenCols) throw std::invalid_argument("Every row of a cost matrix needs the same number of columns");
  }
  bool transposed = givenCols < givenRows;
  std::size_t nr = transposed ? givenCols : givenRows;
  std::size_t nc = transposed ? givenRows : givenCols;
  std::vector<double> cost(nr * nc);
  for (std::size_t i = 0; i < givenRows; ++i) {
    for (std::size_t j = 0; j < givenCols; ++j) {
      if (transposed) cost[j * nc + i] = given[i][j];
      else cost[i * nc + j] = given[i][j];
    }
  }
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<double> u(nr, 0), v(nc, 0), shortest(nc, inf);
  std::vector<int> path(nc, -1), col4row(nr, -1), row4col(nc, -1), remaining(nc);
  std::vector<char> sr(nr), sc(nc);
  for (std::size_t r = 0; r < nr; ++r) {
    for (std::size_t p = 0; p < nc; ++p) remaining[p] = int(nc - 1 - p);
    std::fill(sr.begin(), sr.end(), 0);
    std::fill(sc.begin(), sc.end(), 0);
    std::fill(shortest.begin(), shortest.end(), inf);
    double minVal = 0;
    int i = int(r);
    int sink = -1;
    std::size_t numRemaining = nc;
    bool infeasible = false;
    while (sink == -1) {
      sr[i] = 1;
      double lowest = inf;
      std::size_t index = 0;
      for (std::size_t p = 0; p < numRemaining; ++p) {
        int j = remaining[p];
        double t = minVal + cost[std::size_t(i) * nc + j] - u[i] - v[j];
        if (t < shortest[j]) {
          path[j] = i;
          shortest[j] = t;
        }
        if (shortest[j] < lowest || (shortest[j] == lowest && row4col[j] == -1)) {
          lowest = shortest[j];
          index = p;
        }
      }
      minVal = lowest;
      if (minVal == inf) {
        infeasible = true;
        break;
      }
      int j = remaining[index];
      if (row4col[j] == -1) sink = j;
      else i = row4col[j];
      sc[j] = 1;
      remaining[index] = remaining[--numRemaining];
    }
    if (infeasible) break;
    u[r] += minVal;
    for (std::size_t k = 0; k < nr; ++k) {
      if (sr[k] && k != r) u[k] += minVal - shortest[col4row[k]];
    }
    for (std::size_t j = 0; j < nc; ++j) {
      if (sc[j]) v[j] -= minVal - shortest[j];
    }
    int j = sink;
    for (;;) {
      int row = path[j];
      row4col[j] = row;
      std::swap(col4row[row], j);
      if (row == int(r)) break;
    }
  }
  if (!transposed) return col4row;
  std::vector<int> out(givenRows, -1);
  for (std::size_t k = 0; k < nr; ++k) {
    if (col4row[k] >= 0 && std::size_t(col4row[k]) < givenRows) out[col4row[k]] = int(k);
  }
  return out;
}

std::string MatchResult::toString() const {
  return "MatchResult(matches: " + std::to_string(matches.size()) + ", unmatchedTracks: " +
         std::to_string(unmatchedTracks.size()) + ", unmatchedDetections: " + std::to_string(unmatchedDetections.size()) +
         ")";
}

namespace matching {

double iou(const Box& a, const Box& b) {
  double left = std::max(a[0], b[0]);
  double top = std::max(a[1], b[1]);
  double right = std::min(a[0] + a[2], b[0] + b[2]);
  double bottom = std::min(a[1] + a[3], b[1] + b[3]);
  double intersection = std::max(0.0, right - left) * std::max(0.0, bottom - top);
  double unionArea = a[2] * a[3] + b[2] * b[3] - intersection;
  return unionArea > 0 ? intersection / unionArea : 0;
}

CostMatrix iouDistance(const std::vector<std::shared_ptr<Track>>& tracks, const std::vector<Detection>& detections) {
  if (tracks.empty() || detections.empty()) return {};
  CostMatrix cost(tracks.size(), std::vector<double>(detections.size()));
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    for (std::size_t j = 0; j < detections.size(); ++j) cost[i][j] = 1 - iou(tracks[i]->bbox, detections[j].bbox);
  }
  return cost;
}

CostMatrix iouDistanceTracks(const std::vector<std::shared_ptr<Track>>& a, const std::vector<std::shared_ptr<Track>>& b) {
  if (a.empty() || b.empty()) return {};
  CostMatrix cost(a.size(), std::vector<double>(b.size()));
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) cost[i][j] = 1 - iou(a[i]->bbox, b[j]->bbox);
  }
  return cost;
}

CostMatrix fuseScore(CostMatrix cost, const std::vector<Detection>& detections) {
  if (cost.empty() || detections.empty()) return cost;
  for (auto& row : cost) {
    for (std::size_t j = 0; j < row.size() && j < detections.size(); ++j) {
      row[j] = 1 - (1 - row[j]) * detections[j].score;
    }
  }
  return cost;
}

MatchResult assignCost(CostMatrix cost, std::size_t rows, std::size_t cols, const LinearAssignmentSolver& solver,
                       double limit) {
  MatchResult result;
  if (rows == 0 || cols == 0) {
    for (std::size_t i = 0; i < rows; ++i) result.unmatchedTracks.push_back(int(i));
    for (std::size_t j = 0; j < cols; ++j) result.unmatchedDetections.push_back(int(j));
    return result;
  }
  for (auto& row : cost) {
    for (double& c : row) {
      if (c > limit) c = limit + 0.0001;
    }
  }
  std::vector<int> assigned = solver.solve(cost);
  std::vector<char> rowMatched(rows), colMatched(cols);
  for (std::size_t i = 0; i < assigned.size(); ++i) {
    int j = assigned[i];
    if (j < 0 || std::size_t(j) >= cols) continue;
    if (cost[i][j] <= limit) {
      result.matches.emplace_back(int(i), j);
      rowMatched[i] = 1;
      colMatched[j] = 1;
    }
  }
  for (std::size_t i = 0; i < rows; ++i) {
    if (!rowMatched[i]) result.unmatchedTracks.push_back(int(i));
  }
  for (std::size_t j = 0; j < cols; ++j) {
    if (!colMatched[j]) result.unmatchedDetections.push_back(int(j));
  }
  return result;
}

MatchResult linearAssignment(const std::vector<std::shared_ptr<Track>>& tracks, const std::vector<Detection>& detections,
                             bool fused, const LinearAssignmentSolver& solver, double limit) {
  CostMatrix cost = iouDistance(tracks, detections);
  if (fused) cost = fuseScore(std::move(cost), detections);
  return assignCost(std::move(cost), tracks.size(), detections.size(), solver, limit);
}

DuplicateRemovalResult removeDuplicateTracks(const std::vector<std::shared_ptr<Track>>& tracked,
                                             const std::vector<std::shared_ptr<Track>>& lost) {
  if (tracked.empty() || lost.empty()) return {tracked, lost};
  CostMatrix d = iouDistanceTracks(tracked, lost);
  std::set<std::size_t> dupTracked, dupLost;
  for (std::size_t i = 0; i < tracked.size(); ++i) {
    for (std::size_t j = 0; j < lost.size(); ++j) {
      if (!(d[i][j] < 0.15)) continue;
      int spanTracked = tracked[i]->lastFrameId - tracked[i]->startFrame;
      int spanLost = lost[j]->lastFrameId - lost[j]->startFrame;
      if (spanLost < spanTracked) dupLost.insert(j);
      else dupTracked.insert(i);
    }
  }
  DuplicateRemovalResult out;
  for (std::size_t i = 0; i < tracked.size(); ++i) {
    if (!dupTracked.count(i)) out.tracked.push_back(tracked[i]);
  }
  for (std::size_t j = 0; j < lost.size(); ++j) {
    if (!dupLost.count(j)) out.lost.push_back(lost[j]);
  }
  return out;
}

}  // namespace matching
}  // namespace veltra::aiml
