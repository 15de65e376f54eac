// The motion filter's steps against values worked out by hand, and the matrix routines it rests on.

#include <gtest/gtest.h>

#include <cmath>

#include "computer_vision/object_tracking/kalman_filter.h"
#include "computer_vision/object_tracking/matrix.h"

namespace veltra::aiml {
namespace {

using namespace matrix;

void expectBox(const Box& got, const Box& want, double tolerance) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "value " << i;
}

TEST(Matrix, ProductsTransposeAndVectorProduct) {
  Matrix a = {{1, 2, 3}, {4, 5, 6}};
  Matrix b = {{7, 8}, {9, 10}, {11, 12}};
  EXPECT_EQ(mul(a, b), (Matrix{{58, 64}, {139, 154}}));
  EXPECT_EQ(transpose(a), (Matrix{{1, 4}, {2, 5}, {3, 6}}));
  EXPECT_EQ(mulVec(a, {1, 0, -1}), (Vector{-2, -2}));
  EXPECT_EQ(multiDot({a, b, eye(2)}), mul(a, b));
  EXPECT_TRUE(multiDot({}).empty());
  EXPECT_EQ(sub(add(a, a), a), a);
  EXPECT_EQ(diag({2, 3}), (Matrix{{2, 0}, {0, 3}}));
}

TEST(Matrix, CholeskyFactorsSolveAndRefuseANonPositivePivot) {
  Matrix s = {{4, 2, 0.4}, {2, 5, 1}, {0.4, 1, 3}};
  auto l = cholesky(s);
  ASSERT_TRUE(l);
  Matrix back = mul(*l, transpose(*l));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[i][j], s[i][j], 1e-12);
  }
  Vector b = {1, 2, 3};
  Vector x = backwardSolve(*l, forwardSolve(*l, b));
  Vector sx = mulVec(s, x);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(sx[i], b[i], 1e-12);

  struct Case {
    const char* name;
    Matrix m;
  } cases[] = {{"zero pivot", {{0, 0}, {0, 1}}}, {"negative pivot", {{1, 2}, {2, 1}}}, {"NaN", {{NAN, 0}, {0, 1}}}};
  for (const auto& c : cases) EXPECT_FALSE(cholesky(c.m)) << c.name;
}

TEST(Matrix, InverseWithPivotingAndTheIdentityForASingularMatrix) {
  Matrix a = {{0, 2}, {3, 1}};  // needs a row swap
  Matrix inv = inverse(a);
  Matrix one = mul(a, inv);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(one[i][j], i == j ? 1 : 0, 1e-12);
  }
  EXPECT_EQ(inverse({{1, 2}, {2, 4}}), eye(2));
}

TEST(KalmanFilter, StartsFromTheBoxWithHeightScaledUncertainty) {
  FullKalmanFilter f({10, 20, 30, 60});
  expectBox(f.currentBbox(), {10, 20, 30, 60}, 1e-4);
  const auto& p = f.covariance();
  EXPECT_NEAR(p[0][0], 36, 1e-9);           // (0.1 * 60)^2
  EXPECT_NEAR(p[2][2], 0.0001, 1e-15);
  EXPECT_NEAR(p[4][4], 3.75 * 3.75, 1e-9);  // (0.0625 * 60)^2
  EXPECT_NEAR(p[6][6], 1e-10, 1e-20);
  EXPECT_EQ(p[0][1], 0);

  FullKalmanFilter zero;
  const auto& z = zero.covariance();
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      double want = (i == j && i == 2) ? 0.0001 : (i == j && i == 6) ? 1e-10 : 0;
      EXPECT_NEAR(z[i][j], want, 1e-20) << i << "," << j;
    }
  }
  expectBox(zero.currentBbox(), {0, 0, 1, 1}, 0);
}

TEST(KalmanFilter, PredictMovesByTheVelocityAndGrowsTheCovariance) {
  FullKalmanFilter f({0, 0, 10, 20});
  // A first step without velocity keeps the box; the covariance gains the process noise.
  expectBox(f.predict(), {0, 0, 10, 20}, 1e-4);
  // (0.1*20)^2 + (0.0625*20)^2 + (0.05*20)^2 = 4 + 1.5625 + 1
  EXPECT_NEAR(f.covariance()[0][0], 6.5625, 1e-9);
  EXPECT_NEAR(f.covariance()[0][4], 1.5625, 1e-9);
}

TEST(KalmanFilter, UpdatesTowardTheMeasurementAndLearnsTheVelocity) {
  FullKalmanFilter f({0, 0, 10, 20});
  f.predict();
  f.update({4, 0, 10, 20});
  Box b = f.currentBbox();
  // The gain on x: P/(P+R) with P = 6.5625 and R = (0.05*20)^2 = 1.
  EXPECT_NEAR(b[0], 4 * 6.5625 / 7.5625, 1e-6);
  EXPECT_NEAR(b[1], 0, 1e-9);
  EXPECT_GT(f.currentVelocity()[0], 0);
  // A box that keeps moving is followed within a pixel after a few steps.
  for (int step = 2; step <= 12; ++step) {
    f.predict();
    f.update({4.0 * step, 0, 10, 20});
  }
  expectBox(f.predict(), {52, 0, 10, 20}, 1.0);
  EXPECT_NEAR(f.currentVelocity()[0], 4, 0.3);
}

TEST(KalmanFilter, NegativeAspectOrHeightStillGivesAPositiveSize) {
  FullKalmanFilter f({0, 0, 10, 20});
  // Shrinking fast drives the height below zero on the next predictions.
  f.predict();
  f.update({0, 0, 10, 2});
  for (int i = 0; i < 5; ++i) {
    Box b = f.predict();
    EXPECT_GT(b[2], 0);
    EXPECT_GT(b[3], 0);
  }
  f.resetHeightVelocity();
  EXPECT_EQ(f.currentVelocity()[3], 0);
}

TEST(KalmanFilter, TextFormShowsBoxAndVelocity) {
  FullKalmanFilter f({1, 2, 3, 4});
  EXPECT_EQ(f.toString(), "FullKalmanFilter(bbox: [1.0, 2.0, 3.0, 4.0], vel: [0.00, 0.00, 0.00, 0.00])");
}

}  // namespace
}  // namespace veltra::aiml
