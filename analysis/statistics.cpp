/*
 * Turns a double-precision fit into standard errors, t and F statistics and their p values, using
 * Boost's distributions. A figure that cannot be formed is NaN, and the NaN is left to travel
 * through the arithmetic into whatever depends on it. fit_statistics() gets its coefficient p
 * values from two_sided_p(); t_quantile() runs the other way, from a probability to t.
 */
#include "analysis/statistics.h"

#include <cmath>
#include <limits>

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

namespace tram {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double two_sided_p(double t, int df) {
  if (std::isnan(t) || df < 1) return kNaN;
  if (std::isinf(t)) return 0.0;
  const boost::math::students_t dist(df);
  // The complement computes the upper tail directly; 1 - cdf would round to 0 for large t.
  // Symmetry lets one tail be doubled.
  return 2.0 * boost::math::cdf(boost::math::complement(dist, std::fabs(t)));
}

double t_quantile(double level, int df) {
  if (!(level > 0.0 && level < 1.0) || df < 1) return kNaN;
  const boost::math::students_t dist(df);
  // Level 0.95 leaves 0.025 in each tail; with 10 degrees of freedom t is about 2.228.
  return boost::math::quantile(boost::math::complement(dist, (1.0 - level) / 2.0));
}

FitStatistics fit_statistics(const DoubleFit& fit) {
  FitStatistics out;
  out.centred = !fit.zero_intercept;
  const int n = fit.point_count;
  const int p = fit.rank;
  out.degrees_of_freedom = n - p;
  const int df = out.degrees_of_freedom;
  const double variance = df > 0 ? fit.residual_sum / df : kNaN;
  out.residual_standard_error = std::sqrt(variance);
  for (int j = 1; j <= fit.m; ++j) {
    CoefficientStatistics c;
    c.estimate = fit.coefficients[static_cast<std::size_t>(j) - 1];
    // Dependent columns have no standard errors of their own (R gives NA).
    c.standard_error = fit.full_rank() ? std::sqrt(variance * fit.covariance(j, j)) : kNaN;
    // With a standard error of 0, a nonzero estimate gives infinite t and p value 0, but a zero
    // estimate gives 0 / 0, and both are NaN.
    c.t_value = c.estimate / c.standard_error;
    c.p_value = two_sided_p(c.t_value, df);
    out.coefficients.push_back(c);
  }
  const int d = out.centred ? 1 : 0;
  out.r_squared = fit.r_squared;
  // With R^2 0.9, 12 points, rank 2 and the intercept this is 1 - 0.1 * 11 / 10 = 0.89.
  out.adjusted_r_squared = df > 0 ? 1.0 - (1.0 - fit.r_squared) * (n - d) / df : kNaN;
  out.f_numerator_df = p - d;
  // A fit of the intercept alone has p - d = 0: there is nothing to test, and F is NaN.
  if (out.f_numerator_df > 0 && df > 0 && fit.total_sum > 0.0) {
    const double explained = (fit.total_sum - fit.residual_sum) / out.f_numerator_df;
    out.f_statistic =
        fit.residual_sum > 0.0 ? explained / variance : std::numeric_limits<double>::infinity();
    if (std::isinf(out.f_statistic)) {
      out.f_p_value = 0.0;
    } else {
      const boost::math::fisher_f dist(out.f_numerator_df, df);
      // Rounding can leave the explained sum just below 0, where the F distribution is not
      // defined, so the value is raised to 0.
      out.f_p_value =
          boost::math::cdf(boost::math::complement(dist, std::max(out.f_statistic, 0.0)));
    }
  } else {
    out.f_statistic = kNaN;
    out.f_p_value = kNaN;
  }
  return out;
}

}  // namespace tram
