/*
 * Measures a fit in Y's own units by solving each point's fitted transformed value for Y and
 * comparing it with the observed Y. One pass over the points gathers the error sums, the largest
 * error and the unsolved points; a second takes the spread about the mean, which is known only
 * after the first.
 */
#include "analysis/raw_goodness.h"

#include <cmath>
#include <limits>
#include <span>

#include "analysis/prediction_chain.h"

namespace tram {

RawGoodness raw_goodness(const DataSet& data, const DoubleFit& fit, bool keep_points) {
  RawGoodness out;
  // A fit with no coefficients returns before the chain is built; its figures keep their initial 0
  // and are not NaN.
  if (fit.m == 0) return out;
  const PredictionChain chain(data, fit.coefficients, fit.zero_intercept);
  const auto n = static_cast<std::size_t>(data.point_count());
  const auto x_count = static_cast<std::size_t>(data.independent_count);
  double squares = 0.0;
  double absolute = 0.0;
  double observed_sum = 0.0;
  std::vector<bool> solved(n);
  if (keep_points) out.points.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<double>& point = data.points[i];
    const std::span<const double> x(point.data(), x_count);
    // A point holds its X values first, so Y stands at the index equal to their count.
    const double observed = point[x_count];
    const DoubleResult y = chain.solve(fit.fitted[i], x);
    if (y.ok()) {
      const double residual = observed - y.value;
      solved[i] = true;
      ++out.solved;
      squares += residual * residual;
      absolute += std::fabs(residual);
      observed_sum += observed;
      // The test for 0 lets the first solved point in even when its error is 0. The strict
      // comparison keeps the earliest point on a tie.
      if (out.max_error_point == 0 || std::fabs(residual) > out.max_abs_error) {
        out.max_abs_error = std::fabs(residual);
        out.max_error_point = static_cast<int>(i) + 1;
      }
    } else {
      const std::string place =
          i < data.places.size() ? data.places[i] : "point " + std::to_string(i + 1);
      out.unsolved.push_back(place + ": " + std::string(y.why));
    }
    if (!keep_points) continue;
    RawPoint row;
    row.observed = observed;
    row.transformed_fitted = fit.fitted[i];
    row.transformed_residual = fit.residuals[i];
    row.transformed_observed = fit.fitted[i] + fit.residuals[i];
    if (y.ok()) {
      row.predicted = y.value;
      row.residual = observed - y.value;
    } else {
      row.why = std::string(y.why);
    }
    out.points.push_back(std::move(row));
  }
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const int k = out.solved;
  out.residual_sum_of_squares = squares;
  // Divides by solved points less rank, not by n: 10 solved points, rank 2 and a sum of 32 give
  // sqrt(32 / 8) = 2.
  out.residual_standard_deviation = k > fit.rank ? std::sqrt(squares / (k - fit.rank)) : kNaN;
  out.mean_absolute_error = k > 0 ? absolute / k : kNaN;
  double spread = 0.0;
  const double mean = k > 0 ? observed_sum / k : 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // Unsolved points added nothing to the squares, so they are left out here too; otherwise R^2
    // would compare sums over different points.
    if (!solved[i]) continue;
    const double observed = data.points[i][x_count];
    spread += (observed - mean) * (observed - mean);
  }
  // This can fall below 0, since the fit minimised errors in the transformed units: squares 5 over
  // spread 4 gives 1 - 1.25 = -0.25.
  out.r_squared = spread > 0.0 ? 1.0 - squares / spread : kNaN;
  return out;
}

}  // namespace tram
