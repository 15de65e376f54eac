#include "computer_vision/object_tracking/matrix.h"

#include <cmath>
#include <utility>

namespace veltra::aiml::matrix {

Matrix diag(const Vector& v) {
  Matrix m = zeros(v.size(), v.size());
  for (std::size_t i = 0; i < v.size(); ++i) m[i][i] = v[i];
  return m;
}

Matrix zeros(std::size_t rows, std::size_t cols) { return Matrix(rows, Vector(cols, 0.0)); }

Matrix eye(std::size_t n) { return diag(Vector(n, 1.0)); }

namespace {
template <class Op>
Matrix elementwise(const Matrix& a, const Matrix& b, Op op) {
  std::size_t cols = a.empty() ? 0 : a[0].size();
  Matrix out = zeros(a.size(), cols);
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < cols; ++j) out[i][j] = op(a[i][j], b[i][j]);
  }
  return out;
}
}  // namespace

Matrix add(const Matrix& a, const Matrix& b) { return elementwise(a, b, [](double x, double y) { return x + y; }); }
Matrix sub(const Matrix& a, const Matrix& b) { return elementwise(a, b, [](double x, double y) { return x - y; }); }

Matrix mul(const Matrix& a, const Matrix& b) {
  std::size_t cols = b.empty() ? 0 : b[0].size();
  Matrix out = zeros(a.size(), cols);
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < cols; ++j) {
      double s = 0;
      for (std::size_t k = 0; k < b.size(); ++k) s += a[i][k] * b[k][j];
      out[i][j] = s;
    }
  }
  return out;
}

Matrix multiDot(const std::vector<Matrix>& matrices) {
  if (matrices.empty()) return {};
  Matrix out = matrices[0];
  for (std::size_t i = 1; i < matrices.size(); ++i) out = mul(out, matrices[i]);
  return out;
}

Matrix transpose(const Matrix& a) {
  std::size_t cols = a.empty() ? 0 : a[0].size();
  Matrix out = zeros(cols, a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < cols; ++j) out[j][i] = a[i][j];
  }
  return out;
}

Vector mulVec(const Matrix& a, const Vector& v) {
  Vector out(a.size(), 0.0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    double s = 0;
    for (std::size_t k = 0; k < v.size(); ++k) s += a[i][k] * v[k];
    out[i] = s;
  }
  return out;
}

std::optional<Matrix> cholesky(const Matrix& a) {
  std::size_t n = a.size();
  Matrix l = zeros(n, n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double s = 0;
      for (std::size_t k = 0; k < j; ++k) s += l[i][k] * l[j][k];
      if (i == j) {
        double d = a[i][i] - s;
        if (!(d > 0)) return std::nullopt;
        l[i][i] = std::sqrt(d);
      } else {
        l[i][j] = (a[i][j] - s) / l[j][j];
      }
    }
  }
  return l;
}

Matrix inverse(const Matrix& a) {
  std::size_t n = a.size();
  Matrix work = zeros(n, 2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) work[i][j] = a[i][j];
    work[i][n + i] = 1;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t pivot = i;
    for (std::size_t r = i + 1; r < n; ++r) {
      if (std::abs(work[r][i]) > std::abs(work[pivot][i])) pivot = r;
    }
    std::swap(work[i], work[pivot]);
    double p = work[i][i];
    if (!(std::abs(p) >= 1e-10)) return eye(n);
    for (double& x : work[i]) x /= p;
    for (std::size_t r = 0; r < n; ++r) {
      if (r == i) continue;
      double f = work[r][i];
      for (std::size_t c = 0; c < 2 * n; ++c) work[r][c] -= f * work[i][c];
    }
  }
  Matrix out = zeros(n, n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) out[i][j] = work[i][n + j];
  }
  return out;
}

Vector forwardSolve(const Matrix& l, const Vector& b) {
  std::size_t n = b.size();
  Vector y(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    double s = b[i];
    for (std::size_t j = 0; j < i; ++j) s -= l[i][j] * y[j];
    y[i] = s / l[i][i];
  }
  return y;
}

Vector backwardSolve(const Matrix& l, const Vector& y) {
  std::size_t n = y.size();
  Vector x(n, 0.0);
  for (std::size_t k = n; k-- > 0;) {
    double s = y[k];
    for (std::size_t j = k + 1; j < n; ++j) s -= l[j][k] * x[j];
    x[k] = s / l[k][k];
  }
  return x;
}

}  // namespace veltra::aiml::matrix
