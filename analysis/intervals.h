#pragma once
// Predictions with their uncertainty, for a new row of raw X values: the
// terms in double, the fitted value x0'b, the standard error of the mean
// s sqrt(x0' (X'X)^-1 x0) and of a new observation s sqrt(1 + x0' (X'X)^-1 x0),
// and the confidence interval of the mean and the prediction interval of a
// new observation at a level, fitted +- t se with t Student's quantile on
// the fit's n - p degrees of freedom: all in the transformed units.
//
// Carried to Y's units by solving the dependent formula for Y at both ends
// of each interval (a decreasing inversion swaps them). The confidence
// interval lies inside the prediction interval: where Y runs one way with
// a value everywhere over the wider one, it does over the narrower too,
// and only its ends are solved. The back-transformed prediction is the
// median of Y under the model, not its mean;
// the smearing estimate of the mean (Duan's: the mean of Y solved at the
// fitted value plus each data point's transformed residual) is given
// beside it. An end with no Y gives no number, with the reason; where the
// inversion is not monotone over the interval neither end is given: checked
// at evenly spaced values inside it, unless the formula solves one way and
// both ends have a Y (then every value between them has one, in order).
//
// A row is an extrapolation when any variable or any term lies outside
// the range the data cover.
//
// For many rows: the t quantile of a level is found once (level()), and
// each row is predicted into the same PredictionIntervals, whose storage is
// reused, so that a row allocates nothing; the smearing mean, one solve for
// each data point, only when asked for.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/double_columns.h"
#include "analysis/prediction_chain.h"
#include "analysis/second_opinion.h"

namespace tram {

// Both ends in the transformed units.
struct Interval {
  double low = 0.0;
  double high = 0.0;
};

// One end in Y's units: a value, or why there is none.
struct RawEnd {
  std::optional<double> value;
  std::string why;
};

struct RawInterval {
  RawEnd low;
  RawEnd high;
  // Neither end is given because of what lies between them (Y not monotone
  // over the interval, or no Y for part of it); the reason in both whys.
  bool broken = false;
};

// A level with Student's quantile for the fit's degrees of freedom (NaN
// when there are none).
struct IntervalLevel {
  double level = 0.0;
  double t = 0.0;
};

struct PredictionIntervals {
  TermValues terms;  // the row's terms; when not ok() nothing below is set
  double level = 0.0;
  double fitted = 0.0;  // the linear predictor, transformed units
  double standard_error_mean = 0.0;
  double standard_error_new = 0.0;
  Interval confidence;
  Interval prediction;
  DoubleResult y;  // the median prediction in Y's units (or its refusal)
  RawInterval raw_confidence;
  RawInterval raw_prediction;
  // The smearing estimate of the mean of Y, or why there is none.
  std::optional<double> smeared_mean;
  std::string smearing_why;
  bool extrapolated = false;
  std::vector<int> outside_variables;  // 1-based X(i) outside the data's range
  std::vector<int> outside_terms;      // 1-based columns outside their range
};

class IntervalPredictor {
 public:
  // `fit` the double solution of `columns`, the columns of `data`, with
  // coefficients (m > 0: FitAnalysis::has_second_opinion()); all must
  // outlive the predictor. Throws std::invalid_argument without them.
  IntervalPredictor(const DataSet& data, const DoubleColumns& columns, const DoubleFit& fit);

  // x[i-1] is X(i); `level` in (0, 1), as 0.95. Without `smearing` there
  // is no smearing estimate (it solves for Y once for each data point: a
  // band of many rows over many points does without it).
  PredictionIntervals operator()(std::span<const double> x, double level,
                                 bool smearing = true) const;

  IntervalLevel level(double level) const;
  // The row into `out`, its earlier contents replaced; the smearing mean
  // only with `smear` (without it smeared_mean is empty and smearing_why
  // too).
  void predict(std::span<const double> x, const IntervalLevel& level, bool smear,
               PredictionIntervals& out) const;

  // The data's range of X(v) and of column c (both 1-based).
  const Interval& variable_range(int v) const {
    return variable_ranges_.at(static_cast<std::size_t>(v) - 1);
  }
  const Interval& term_range(int c) const {
    return term_ranges_.at(static_cast<std::size_t>(c) - 1);
  }

 private:
  // The direction in which Y runs over the interval (+1, -1, 0: one Y or
  // none), and whether every value checked had a Y.
  struct Course {
    int direction = 0;
    bool whole = false;
  };
  Course carry(const Interval& interval, std::span<const double> x, RawInterval& out) const;
  // An interval inside one over which Y was found to run `direction`
  // with a Y everywhere: its ends solved, no values between them checked.
  // False (and `out` unset) when an end has no Y after all.
  bool carry_inside(const Interval& interval, std::span<const double> x, int direction,
                    RawInterval& out) const;

  const DoubleFit& fit_;
  PredictionChain chain_;
  std::vector<Interval> variable_ranges_;
  std::vector<Interval> term_ranges_;
};

}  // namespace tram
