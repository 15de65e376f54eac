#include "computer_vision/object_tracking/kalman_filter.h"

#include <cmath>

namespace veltra::aiml {

using namespace matrix;

namespace {
Vector squares(Vector v) {
  for (double& x : v) x *= x;
  return v;
}
}  // namespace

FullKalmanFilter::FullKalmanFilter(const Box& initialBbox) {
  motion_ = eye(8);
  for (int i = 0; i < 4; ++i) motion_[i][i + 4] = 1;
  update_ = zeros(4, 8);
  for (int i = 0; i < 4; ++i) update_[i][i] = 1;
  initiate(initialBbox);
}

void FullKalmanFilter::initiate(const Box& b) {
  double x = b[0], y = b[1], w = b[2], h = b[3];
  mean_ = {x + w / 2, y + h / 2, w / (h + 0.000001), h, 0, 0, 0, 0};
  double p = 2 * kPositionWeight * h;
  double v = 10 * kVelocityWeight * h;
  covariance_ = diag(squares({p, p, 0.01, p, v, v, 0.00001, v}));
}

Box FullKalmanFilter::predict() {
  double h = mean_[3];
  double p = kPositionWeight * h;
  double v = kVelocityWeight * h;
  Matrix q = diag(squares({p, p, 0.01, p, v, v, 0.00001, v}));
  mean_ = mulVec(motion_, mean_);
  covariance_ = add(multiDot({motion_, covariance_, transpose(motion_)}), q);
  return currentBbox();
}

void FullKalmanFilter::update(const Box& b) {
  Vector z = {b[0] + b[2] / 2, b[1] + b[3] / 2, b[2] / (b[3] + 0.000001), b[3]};
  double hm = mean_[3];
  double p = kPositionWeight * hm;
  Matrix r = diag(squares({p, p, 0.1, p}));
  Vector projected = mulVec(update_, mean_);
  Matrix ht = transpose(update_);
  Matrix s = add(multiDot({update_, covariance_, ht}), r);
  Matrix bt = transpose(mul(covariance_, ht));  // 4 x 8
  std::optional<Matrix> l = cholesky(s);
  std::optional<Matrix> sInverse;
  Matrix solved = zeros(4, 8);
  for (int c = 0; c < 8; ++c) {
    Vector col = {bt[0][c], bt[1][c], bt[2][c], bt[3][c]};
    Vector k;
    if (l) {
      k = backwardSolve(*l, forwardSolve(*l, col));
    } else {
      if (!sInverse) sInverse = inverse(s);
      k = mulVec(*sInverse, col);
    }
    for (int i = 0; i < 4; ++i) solved[i][c] = k[i];
  }
  Matrix gain = transpose(solved);  // 8 x 4
  Vector residual(4);
  for (int i = 0; i < 4; ++i) residual[i] = z[i] - projected[i];
  Vector correction = mulVec(gain, residual);
  for (int i = 0; i < 8; ++i) mean_[i] += correction[i];
  covariance_ = mul(sub(eye(8), mul(gain, update_)), covariance_);
}

Box FullKalmanFilter::currentBbox() const {
  double a = std::abs(mean_[2]);
  double h = std::abs(mean_[3]);
  double w = a * h;
  return {mean_[0] - w / 2, mean_[1] - h / 2, w > 0 ? w : 1, h > 0 ? h : 1};
}

std::array<double, 4> FullKalmanFilter::currentVelocity() const { return {mean_[4], mean_[5], mean_[6], mean_[7]}; }

std::string FullKalmanFilter::toString() const {
  auto v = currentVelocity();
  return "FullKalmanFilter(bbox: " + formatBox(currentBbox(), 1) + ", vel: " + formatBox(v, 2) + ")";
}

}  // namespace veltra::aiml
