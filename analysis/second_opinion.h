#pragma once
// The second opinion on a fit: the least-squares problem of the transformed
// columns (with or without the intercept) solved in double precision by a
// rank-revealing method, and how many digits of the suite's own
// single-precision fit agree with it.
//
// The columns are equilibrated (each divided by its 2-norm), reduced by
// Householder QR and the triangle taken apart by its singular value
// decomposition: the singular values give the rank (those above
// max(n, m) * eps * the largest) and the condition number (largest over
// smallest, in the 2-norm), the right singular vectors of the smallest
// ones name the dependent columns, and the solution is the minimum-norm
// one over the columns' rank.
//
// Digits, as NIST reports accuracy: the log relative error
//   LRE(b, r) = -log10(|b - r| / |r|)   (-log10 |b - r| when r is 0),
// no lower than 0 and no higher than the digits the double solution itself
// holds: -log10 of u (k + k^2 tan t), u the unit roundoff of double, k the
// condition number, t the angle between the response and its fit (at most
// 15).

#include <span>
#include <vector>

#include "analysis/double_columns.h"

namespace tram {

inline constexpr double kMostDigits = 15.0;

struct DoubleFit {
  bool zero_intercept = false;
  int point_count = 0;
  int variable_count = 0;
  int m = 0;  // coefficients: variable_count with the intercept, one fewer without
  // The column of coefficient j (1-based) is regressor_column(j):
  // j - 1 with the intercept (coefficient 1 is the intercept), j without.
  int regressor_column(int j) const { return zero_intercept ? j : j - 1; }

  // Element j-1 is coefficient j, laid out as the suite's fit lays them.
  std::vector<double> coefficients;
  std::vector<double> fitted;     // point i at [i-1]
  std::vector<double> residuals;  // observed minus fitted, transformed units
  // (X'X)^-1 of the columns (over their rank), m x m, row-major: the
  // covariance of the coefficients divided by the residual variance.
  std::vector<double> unscaled_covariance;

  double residual_sum = 0.0;  // sum of squared residuals
  // About the mean with the intercept, about 0 through the origin.
  double total_sum = 0.0;
  double r_squared = 0.0;               // 1 - residual_sum / total_sum; NaN when total_sum is 0
  double r = 0.0;                       // its square root
  std::vector<double> singular_values;  // of the equilibrated columns, largest first
  double condition = 0.0;               // infinite when rank < m
  int rank = 0;
  // Coefficients (1-based) whose columns take part in a dependency: empty
  // at full rank.
  std::vector<int> dependent;
  double digits_held = 0.0;  // what this solution holds (above)

  bool full_rank() const { return rank == m; }
  double covariance(int j, int k) const {
    return unscaled_covariance[static_cast<std::size_t>((j - 1) * m + (k - 1))];
  }
};

// The double solution of the problem. `columns` must be ok(). With no
// coefficient to solve for or no point the fit has m = 0 and rank 0.
DoubleFit fit_double(const DoubleColumns& columns, bool zero_intercept);

// LRE(value, reference) as above, capped at `cap`; 0 for a value that is
// not finite.
double log_relative_error(double value, double reference, double cap);

// The digits of a set of values against their references: each one's LRE,
// their minimum and where it is (1-based; 0 when there are none).
struct Digits {
  std::vector<double> each;
  double least = 0.0;
  int worst = 0;
};

// The suite's coefficients (element j-1 coefficient j) against the double
// ones. Empty when the sizes differ.
Digits coefficient_digits(std::span<const float> suite, const DoubleFit& fit);
// The suite's fitted values (point i at [i-1]) against the double ones.
Digits fitted_digits(std::span<const float> suite, const DoubleFit& fit);

}  // namespace tram
