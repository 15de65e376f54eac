#pragma once
// Dense matrix routines over rows of doubles, for the small fixed sizes of the motion filter. No routine checks
// dimensions: each takes its sizes from its arguments.

#include <optional>
#include <vector>

namespace veltra::aiml::matrix {

using Vector = std::vector<double>;
using Matrix = std::vector<Vector>;

Matrix diag(const Vector& v);
Matrix zeros(std::size_t rows, std::size_t cols);
Matrix eye(std::size_t n);
Matrix add(const Matrix& a, const Matrix& b);
Matrix sub(const Matrix& a, const Matrix& b);
Matrix mul(const Matrix& a, const Matrix& b);
Matrix multiDot(const std::vector<Matrix>& matrices);
Matrix transpose(const Matrix& a);
Vector mulVec(const Matrix& a, const Vector& v);
// Lower-triangular L with A = L·Lᵀ, reading A's lower triangle; none when a pivot is not above 0.
std::optional<Matrix> cholesky(const Matrix& a);
// Gauss-Jordan with partial pivoting; the identity when a pivot is below 1e-10.
Matrix inverse(const Matrix& a);
// L y = b.
Vector forwardSolve(const Matrix& l, const Vector& b);
// Lᵀ x = y.
Vector backwardSolve(const Matrix& l, const Vector& y);

}  // namespace veltra::aiml::matrix
