#pragma once
// How good the fit is in the person's own units: every data point's Y
// predicted through the prediction chain in double (its fitted transformed
// value, the dependent formula solved for Y) against the Y observed.
//
// Over the points where Y has a solution (k of them, p the fit's rank):
// the residual standard deviation sqrt(sum e^2 / (k - p)), the mean
// absolute error, the largest error and R^2 = 1 - sum e^2 / sum (Y - mean)^2
// (always about the mean of the observed Y: these are Y's own units).
// Points with no solution are counted and named.

#include <optional>
#include <string>
#include <vector>

#include "analysis/double_columns.h"
#include "analysis/second_opinion.h"

namespace tram {

// One data point, for a residual listing.
struct RawPoint {
  double observed = 0.0;              // Y as read
  std::optional<double> predicted;    // none where Y has no solution
  double residual = 0.0;              // observed - predicted (0 with none)
  double transformed_observed = 0.0;  // the dependent column
  double transformed_fitted = 0.0;    // the linear predictor
  double transformed_residual = 0.0;  // their difference
  std::string why;                    // why there is no prediction
};

struct RawGoodness {
  std::vector<RawPoint> points;  // point i at [i-1]; empty when not kept
  int solved = 0;
  double residual_sum_of_squares = 0.0;      // over the k points, in point order
  double residual_standard_deviation = 0.0;  // NaN when k <= p
  double mean_absolute_error = 0.0;
  double max_abs_error = 0.0;
  int max_error_point = 0;  // 1-based, 0 with none
  double r_squared = 0.0;   // NaN when the observed Y do not vary
  // Points with no Y: their count is unsolved.size(); each "data row 4:
  // e^x is never at or below 0".
  std::vector<std::string> unsolved;
};

// `fit` the double solution of `columns`, the columns of `data`. Without
// `keep_points` the figures alone (the same numbers), for a caller that
// judges many fits and lists the points of none.
RawGoodness raw_goodness(const DataSet& data, const DoubleFit& fit, bool keep_points = true);

}  // namespace tram
