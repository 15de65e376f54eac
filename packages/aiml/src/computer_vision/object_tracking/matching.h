#pragma once
// Box overlap, the cost matrices built from it, the thresholded assignment and the minimum-cost assignment
// solver behind it (the rectangular shortest-augmenting-path method, with its tie-break: among equal costs the
// unassigned column of the lowest index wins).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "computer_vision/models/detection_models.h"

namespace veltra::aiml {

struct Track;
using CostMatrix = std::vector<std::vector<double>>;

enum class LinearSolver { fullHungarian };

// "LinearSolver.fullHungarian", as the module's other enumerations name their values.
std::string toString(LinearSolver value);

class LinearAssignmentSolver {
 public:
  virtual ~LinearAssignmentSolver() = default;
  // For every row, its column or -1; rows of unequal lengths are refused (std::invalid_argument).
  virtual std::vector<int> solve(const CostMatrix& cost) const = 0;
  virtual std::string name() const = 0;
  static std::unique_ptr<LinearAssignmentSolver> fromType(LinearSolver type);
};

class FullHungarianSolver final : public LinearAssignmentSolver {
 public:
  std::vector<int> solve(const CostMatrix& cost) const override;
  std::string name() const override { return "Hungarian (scipy-compatible)"; }
  std::string toString() const { return "FullHungarianSolver()"; }
};

struct MatchResult {
  std::vector<std::pair<int, int>> matches;
  std::vector<int> unmatchedTracks;
  std::vector<int> unmatchedDetections;
  std::string toString() const;
};

struct DuplicateRemovalResult {
  std::vector<std::shared_ptr<Track>> tracked;
  std::vector<std::shared_ptr<Track>> lost;
};

namespace matching {

double iou(const Box& a, const Box& b);
CostMatrix iouDistance(const std::vector<std::shared_ptr<Track>>& tracks, const std::vector<Detection>& detections);
CostMatrix iouDistanceTracks(const std::vector<std::shared_ptr<Track>>& a, const std::vector<std::shared_ptr<Track>>& b);
CostMatrix fuseScore(CostMatrix cost, const std::vector<Detection>& detections);
// Costs above the limit are clamped to limit + 0.0001, and a pair is a match only at a cost of at most the limit.
MatchResult linearAssignment(const std::vector<std::shared_ptr<Track>>& tracks, const std::vector<Detection>& detections,
                             bool fused, const LinearAssignmentSolver& solver, double limit);
MatchResult assignCost(CostMatrix cost, std::size_t rows, std::size_t cols, const LinearAssignmentSolver& solver,
                       double limit);
DuplicateRemovalResult removeDuplicateTracks(const std::vector<std::shared_ptr<Track>>& tracked,
                                             const std::vector<std::shared_ptr<Track>>& lost);

}  // namespace matching
}  // namespace veltra::aiml
