#pragma once
// The statistics of a fit in the transformed units, as a person who fits
// data expects them (the figures of R's summary of a linear model), from
// the double-precision solution:
//
// - each coefficient's standard error sqrt(s^2 (X'X)^-1_jj), its t value
//   b / se and the two-sided p value of t with n - p degrees of freedom;
// - the residual standard error s = sqrt(RSS / (n - p)), p the rank;
// - R^2 = 1 - RSS / TSS and the adjusted R^2 = 1 - (1 - R^2)(n - d)/(n - p),
//   d = 1 with the intercept; through the origin both are uncentred (TSS
//   about 0, d = 0), as R computes them;
// - the F statistic ((TSS - RSS) / (p - d)) / s^2 with p - d and n - p
//   degrees of freedom, and its p value.
//
// A figure with no degrees of freedom to stand on is NaN, and so are the
// coefficients' standard errors, t and p values when the columns are
// dependent (the coefficients are then the minimum-norm solution). An exact fit
// (RSS 0) has standard errors 0, infinite t values and F, p values 0.

#include <vector>

#include "analysis/second_opinion.h"

namespace tram {

struct CoefficientStatistics {
  double estimate = 0.0;
  double standard_error = 0.0;
  double t_value = 0.0;
  double p_value = 0.0;
};

struct FitStatistics {
  std::vector<CoefficientStatistics> coefficients;  // coefficient j at [j-1]
  double residual_standard_error = 0.0;
  int degrees_of_freedom = 0;  // n - p
  double r_squared = 0.0;
  double adjusted_r_squared = 0.0;
  bool centred = true;  // false through the origin
  double f_statistic = 0.0;
  int f_numerator_df = 0;  // p - 1 with the intercept, p without
  double f_p_value = 0.0;
};

FitStatistics fit_statistics(const DoubleFit& fit);

// Two-sided p value of a t value with `df` degrees of freedom, and the
// quantile t with P(|T| <= t) = level: Boost.Math's Student's t.
double two_sided_p(double t, int df);
double t_quantile(double level, int df);

}  // namespace tram
