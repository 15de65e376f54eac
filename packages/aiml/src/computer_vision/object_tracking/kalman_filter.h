#pragma once
// Constant-velocity Kalman filter over a box's centre, aspect ratio and height, with noise that scales with the
// box height.

#include <array>
#include <string>

#include "computer_vision/models/detection_models.h"
#include "computer_vision/object_tracking/matrix.h"

namespace veltra::aiml {

class MotionFilter {
 public:
  virtual ~MotionFilter() = default;
  virtual Box predict() = 0;
  virtual void update(const Box& box) = 0;
  virtual Box currentBbox() const = 0;
  virtual std::array<double, 4> currentVelocity() const = 0;
  virtual void resetHeightVelocity() = 0;
};

class FullKalmanFilter final : public MotionFilter {
 public:
  static constexpr double kPositionWeight = 1.0 / 20;
  static constexpr double kVelocityWeight = 1.0 / 160;

  explicit FullKalmanFilter(const Box& initialBbox = {0, 0, 0, 0});

  Box predict() override;
  void update(const Box& box) override;
  Box currentBbox() const override;
  std::array<double, 4> currentVelocity() const override;
  void resetHeightVelocity() override { mean_[7] = 0; }
  std::string toString() const;

  const matrix::Vector& mean() const { return mean_; }
  const matrix::Matrix& covariance() const { return covariance_; }

 private:
  void initiate(const Box& box);

  matrix::Vector mean_;
  matrix::Matrix covariance_;
  matrix::Matrix motion_;
  matrix::Matrix update_;
};

}  // namespace veltra::aiml
