/*
 * Solves the transformed least-squares problem in double and scores single-precision results
 * against it. fit_double() scales the columns, reduces them, takes singular values, and from these
 * gets the rank, coefficients, covariance and dependent columns; it ends with an estimate of how
 * many digits its own answer holds. The two digit functions use that estimate as their cap, so
 * they need a fit that fit_double() has completed.
 */
#include "analysis/second_opinion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Dense>

namespace tram {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

Digits digits_of(std::span<const float> suite, const std::vector<double>& reference, double cap) {
  Digits out;
  // A size mismatch or an empty reference leaves worst at 0, which tells a caller that nothing was
  // compared.
  if (suite.size() != reference.size() || reference.empty()) return out;
  out.least = cap;
  for (std::size_t j = 0; j < reference.size(); ++j) {
    const double d = log_relative_error(static_cast<double>(suite[j]), reference[j], cap);
    out.each.push_back(d);
    // The first element is taken whatever its digits, so worst is set even when all of them reach
    // the cap; ties keep the earliest.
    if (out.worst == 0 || d < out.least) {
      out.least = d;
      out.worst = static_cast<int>(j) + 1;
    }
  }
  return out;
}

}  // namespace

double log_relative_error(double value, double reference, double cap) {
  if (!std::isfinite(value)) return 0.0;
  const double difference = std::fabs(value - reference);
  if (difference == 0.0) return cap;
  const double relative = reference == 0.0 ? difference : difference / std::fabs(reference);
  // A value of 1.001 against 1 has relative error 0.001 and so 3 digits. An error larger than the
  // reference would give a negative count and is raised to 0.
  return std::clamp(-std::log10(relative), 0.0, cap);
}

DoubleFit fit_double(const DoubleColumns& columns, bool zero_intercept) {
  DoubleFit out;
  out.zero_intercept = zero_intercept;
  out.point_count = columns.point_count;
  out.variable_count = columns.variable_count;
  const int n = columns.point_count;
  const int m = zero_intercept ? columns.variable_count - 1 : columns.variable_count;
  if (m < 1 || n < 1 || !columns.ok()) return out;
  out.m = m;

  Eigen::MatrixXd x(n, m);
  Eigen::VectorXd y(n);
  for (int i = 0; i < n; ++i) {
    const auto si = static_cast<std::size_t>(i);
    for (int j = 1; j <= m; ++j)
      x(i, j - 1) = columns.columns[static_cast<std::size_t>(out.regressor_column(j))][si];
    y(i) = columns.columns[static_cast<std::size_t>(columns.variable_count)][si];
  }

  // Equilibrated: the rank and the condition then do not depend on the
  // columns' units. A column of zeros keeps its scale and shows as rank lost.
  Eigen::VectorXd norms = x.colwise().norm().transpose();
  // A scale of 1 avoids dividing by zero in the next step.
  for (Eigen::Index j = 0; j < m; ++j)
    if (!(norms(j) > 0.0)) norms(j) = 1.0;
  const Eigen::MatrixXd scaled = x * norms.cwiseInverse().asDiagonal();

  // The triangle of QR has the columns' singular values; with fewer points
  // than coefficients the columns are taken apart themselves.
  Eigen::MatrixXd core;
  Eigen::VectorXd rhs;
  if (n > m) {
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(scaled);
    // Eigen keeps the Householder vectors below the diagonal of matrixQR(), so only the upper
    // triangle may be copied.
    core = qr.matrixQR().topRows(m).triangularView<Eigen::Upper>();
    // Q' preserves lengths, and the first m elements of Q'y hold all of y that the columns can
    // reach. The rest belongs to the residual.
    rhs = (qr.householderQ().transpose() * y).head(m);
  } else {
    core = scaled;
    rhs = y;
  }
  // The full V is needed: with fewer points than coefficients a thin one would have only n
  // columns, while the search for dependent columns below reads up to column m.
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(core, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::VectorXd s = svd.singularValues();
  out.singular_values.assign(s.data(), s.data() + s.size());
  const double largest = s.size() > 0 ? s(0) : 0.0;
  // With 100 points and 3 coefficients, a singular value must exceed about 2.2e-14 of the largest
  // to count.
  const double tolerance = static_cast<double>(std::max(n, m)) * kEpsilon * largest;
  int rank = 0;
  for (Eigen::Index k = 0; k < s.size(); ++k)
    if (s(k) > tolerance) ++rank;
  out.rank = rank;
  // The rank is tested first because s has fewer than m elements when n < m, and s(m - 1) would
  // then be out of range.
  out.condition =
      rank == m && s(m - 1) > 0.0 ? largest / s(m - 1) : std::numeric_limits<double>::infinity();

  const Eigen::MatrixXd& v = svd.matrixV();
  const Eigen::MatrixXd u = svd.matrixU().leftCols(rank);
  const Eigen::MatrixXd vr = v.leftCols(rank);
  const Eigen::VectorXd inverse = s.head(rank).cwiseInverse();
  // Only the first rank singular values are inverted. Dividing by the negligible ones would blow
  // rounding error up into the coefficients.
  const Eigen::VectorXd z = vr * inverse.asDiagonal() * (u.transpose() * rhs);
  // Undoes the scaling: a column of norm 10 with scaled coefficient 5 has coefficient 0.5 in its
  // own units.
  const Eigen::VectorXd b = z.cwiseQuotient(norms);
  out.coefficients.assign(b.data(), b.data() + m);

  // (X'X)^-1 = D^-1 V S^-2 V' D^-1, D the columns' norms.
  const Eigen::MatrixXd w = norms.cwiseInverse().asDiagonal() * vr * inverse.asDiagonal();
  const Eigen::MatrixXd covariance = w * w.transpose();
  out.unscaled_covariance.resize(static_cast<std::size_t>(m * m));
  for (int j = 0; j < m; ++j)
    for (int k = 0; k < m; ++k)
      out.unscaled_covariance[static_cast<std::size_t>(j * m + k)] = covariance(j, k);

  // The columns of V from rank onwards are the combinations of regressors that vanish. Two equal
  // columns give about (0.707, -0.707), so both are listed, while an unrelated third has an entry
  // near 0. The 1e-6 threshold passes over rounding noise, and the find keeps a coefficient from
  // being listed twice.
  for (Eigen::Index k = rank; k < m; ++k) {
    for (int j = 0; j < m; ++j) {
      if (std::fabs(v(j, k)) > 1e-6 &&
          std::find(out.dependent.begin(), out.dependent.end(), j + 1) == out.dependent.end()) {
        out.dependent.push_back(j + 1);
      }
    }
  }
  std::sort(out.dependent.begin(), out.dependent.end());

  const Eigen::VectorXd fitted = x * b;
  const Eigen::VectorXd residuals = y - fitted;
  out.fitted.assign(fitted.data(), fitted.data() + n);
  out.residuals.assign(residuals.data(), residuals.data() + n);
  out.residual_sum = residuals.squaredNorm();
  out.total_sum = zero_intercept ? y.squaredNorm() : (y.array() - y.mean()).matrix().squaredNorm();
  out.r_squared = out.total_sum > 0.0 ? 1.0 - out.residual_sum / out.total_sum
                                      : std::numeric_limits<double>::quiet_NaN();
  // The argument order matters: std::max returns its first argument when the comparison with NaN
  // fails, so a NaN R^2 gives a NaN r, while a slightly negative one gives 0.
  out.r = std::sqrt(std::max(out.r_squared, 0.0));

  const double fitted_size = fitted.norm();
  const double residual_size = std::sqrt(out.residual_sum);
  const double tangent = fitted_size > 0.0     ? residual_size / fitted_size
                         : residual_size > 0.0 ? std::numeric_limits<double>::infinity()
                                               : 0.0;
  const double k = out.condition;
  // For condition 1000 and tangent 0.1 this is 1.1e-16 * (1000 + 100000), about 1.1e-11, or nearly
  // 11 digits. An infinite condition makes it infinite, or NaN when the tangent is 0; both fail
  // isfinite and leave 0 digits.
  const double error = kEpsilon / 2.0 * (k + k * k * tangent);
  out.digits_held = std::isfinite(error) && error > 0.0
                        ? std::clamp(-std::log10(error), 0.0, kMostDigits)
                        : (std::isfinite(error) ? kMostDigits : 0.0);
  return out;
}

// A rank-deficient fit holds 0 digits, so the cap makes every score 0 here and in fitted_digits(),
// even where the values agree.
Digits coefficient_digits(std::span<const float> suite, const DoubleFit& fit) {
  return digits_of(suite, fit.coefficients, fit.digits_held);
}

Digits fitted_digits(std::span<const float> suite, const DoubleFit& fit) {
  return digits_of(suite, fit.fitted, fit.digits_held);
}

}  // namespace tram
