/*
 * Measures how many digits of a single-precision fit can be relied on. reference_fit solves the
 * same problem in double and estimates its own error; check_fit_accuracy calls it first and
 * compares coefficients only when it reports kCompared, otherwise passing its status on. Both pick
 * columns through regressor_column, so coefficient j means the same column in the solution and in
 * the comparison.
 */
#include "regress/fit_accuracy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <Eigen/Dense>

namespace tram {

namespace {

// Regressor column of coefficient j (1-based), as the fit counts them.
int regressor_column(int j, bool zero_intercept) {
  return zero_intercept ? j : j - 1;
}

// Checks only the columns the fit reads: through the origin column 0 is not among them and may be
// short. The column count comes first because the size checks index by it.
void check_arrays(const FitInput& input, int m) {
  const auto& data = input.transformed_data;
  if (data.size() < static_cast<std::size_t>(input.variable_count) + 1) {
    throw std::invalid_argument("transformed_data has " + std::to_string(data.size()) +
                                " columns; variable_count " + std::to_string(input.variable_count) +
                                " needs " + std::to_string(input.variable_count + 1));
  }
  auto check = [&](int c) {
    const std::size_t size = data[static_cast<std::size_t>(c)].size();
    if (size < static_cast<std::size_t>(input.point_count)) {
      throw std::invalid_argument("transformed_data column " + std::to_string(c) + " has " +
                                  std::to_string(size) + " points; point_count is " +
                                  std::to_string(input.point_count));
    }
  };
  for (int j = 1; j <= m; ++j)
    check(regressor_column(j, input.zero_intercept));
  check(input.variable_count);
}

// The size of a vector, about its mean when `centred`.
double spread(const Eigen::VectorXd& v, bool centred) {
  // For (1, 2, 3) the plain size is sqrt(14), about 3.74, and the centred one sqrt(2), about 1.41.
  if (!centred) return v.norm();
  return (v.array() - v.mean()).matrix().norm();
}

double digits_of(double value, double reference, double scale) {
  const double difference = std::fabs(value - reference);
  // Equality is settled first, which keeps log10 away from 0 and gives full digits to 0 against 0
  // even when the scale is 0.
  if (difference == 0.0) return kMaxAgreeingDigits;
  const double size = std::max(std::fabs(reference), scale);
  if (!(size > 0.0) || !std::isfinite(difference)) return 0.0;
  // A value of 2.001 against 2 with scale 1 gives -log10(0.001 / 2), about 3.3 digits. A NaN or
  // infinite coefficient has already returned 0 above.
  return std::clamp(-std::log10(difference / size), 0.0, kMaxAgreeingDigits);
}

}  // namespace

FitAccuracy reference_fit(const FitInput& input) {
  FitAccuracy out;
  const int m = coefficient_count(input.variable_count, input.zero_intercept);
  const int n = input.point_count;
  if (m < 1 || n < 1) return out;
  check_arrays(input, m);

  Eigen::MatrixXd x(n, m);
  Eigen::VectorXd y(n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      const int c = regressor_column(j + 1, input.zero_intercept);
      x(i, j) = static_cast<double>(
          input.transformed_data[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
    }
    y(i) =
        static_cast<double>(input.transformed_data[static_cast<std::size_t>(input.variable_count)]
                                                  [static_cast<std::size_t>(i)]);
  }
  // Must precede the norms and the QR, whose results mean nothing once a NaN or infinity has
  // entered.
  if (!x.allFinite() || !y.allFinite()) {
    out.status = AccuracyStatus::kNotFinite;
    return out;
  }

  // Equilibrated columns: the rank decision and the condition estimate then
  // do not depend on the units of the columns.
  const Eigen::VectorXd norms = x.colwise().norm().transpose();
  // A column of zeros cannot be scaled to unit length; it is reported before the division, with
  // rank left at 0.
  if ((norms.array() == 0.0).any()) {
    out.status = AccuracyStatus::kRankDeficient;
    return out;
  }
  const Eigen::MatrixXd scaled = x * norms.cwiseInverse().asDiagonal();
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(scaled);
  constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
  // A pivot counts as zero when it is at most this fraction of the largest: for 100 points and 3
  // columns, about 2.2e-14.
  qr.setThreshold(static_cast<double>(std::max(n, m)) * kEpsilon);
  out.rank = static_cast<int>(qr.rank());
  if (out.rank < m) {
    out.status = AccuracyStatus::kRankDeficient;
    return out;
  }

  // The QR solved for the scaled columns, so each coefficient is divided by its column's norm: 5
  // for a column of norm 10 becomes 0.5.
  const Eigen::VectorXd b = qr.solve(y).cwiseQuotient(norms);
  out.reference.assign(b.data(), b.data() + m);

  // Column pivoting orders R's diagonal by size: its ratio estimates the
  // condition. The solution's error grows with k, and with k^2 as far as
  // the response lies off the columns.
  const auto r_diagonal = qr.matrixR().diagonal().cwiseAbs();
  out.condition = r_diagonal.maxCoeff() / r_diagonal.minCoeff();
  const Eigen::VectorXd fitted = x * b;
  const double fitted_size = fitted.norm();
  const double residual_size = (y - fitted).norm();
  // A fit of size 0 with a residual left makes the tangent infinite and the reference digits 0; a
  // response that is all zeros gives 0 instead of 0/0.
  const double tangent = fitted_size > 0.0     ? residual_size / fitted_size
                         : residual_size > 0.0 ? std::numeric_limits<double>::infinity()
                                               : 0.0;
  const double unit_roundoff = kEpsilon / 2.0;
  // A condition of 1000 and a tangent of 0.01 give 1.1e-16 * (1000 + 10000), about 1.2e-12, or
  // 11.9 digits.
  const double error = unit_roundoff * (out.condition + out.condition * out.condition * tangent);
  out.reference_digits =
      error > 0.0 ? std::clamp(-std::log10(error), 0.0, kMaxAgreeingDigits) : kMaxAgreeingDigits;
  out.status = AccuracyStatus::kCompared;
  return out;
}

FitAccuracy check_fit_accuracy(const FitInput& input, std::span<const float> coefficients) {
  FitAccuracy out = reference_fit(input);
  if (out.status != AccuracyStatus::kCompared) return out;
  const int m = static_cast<int>(out.reference.size());
  // Surplus coefficients are ignored; only the first m are compared.
  if (coefficients.size() < static_cast<std::size_t>(m)) {
    out.status = AccuracyStatus::kNoFit;
    return out;
  }

  const int n = input.point_count;
  auto column = [&](int c) {
    Eigen::VectorXd v(n);
    for (int i = 0; i < n; ++i) {
      v(i) = static_cast<double>(
          input.transformed_data[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
    }
    return v;
  };
  const bool centred = !input.zero_intercept;
  const Eigen::VectorXd y = column(input.variable_count);

  double least = kMaxAgreeingDigits;
  for (int j = 1; j <= m; ++j) {
    const int c = regressor_column(j, input.zero_intercept);
    // The intercept's column of ones has no spread about its mean: its scale
    // is the size of the response itself.
    const bool intercept = centred && c == 0;
    const double x_size = spread(column(c), centred && !intercept);
    const double y_size = spread(y, centred && !intercept);
    // A regressor that does not vary gets scale 0, which leaves its coefficient judged by relative
    // difference alone.
    const double scale = x_size > 0.0 ? y_size / x_size : 0.0;
    const double d = digits_of(static_cast<double>(coefficients[static_cast<std::size_t>(j - 1)]),
                               out.reference[static_cast<std::size_t>(j - 1)], scale);
    out.coefficient_digits.push_back(d);
    least = std::min(least, d);
  }
  // Agreement beyond what the reference holds proves nothing: 6.2 digits against a reference good
  // to 4.1 count as 4.1.
  out.digits = std::min(least, out.reference_digits);
  return out;
}

}  // namespace tram
