#pragma once
// Everything the suite says about one fit beside the fit itself: the second
// opinion in double, the statistics, the goodness in raw units and the
// diagnoses, from one call, so that the menu, the commands, the ranking and
// the pictures all read the same numbers. Predictions with intervals are
// made from the result by IntervalPredictor (intervals.h).

#include <vector>

#include "analysis/data_set.h"
#include "analysis/diagnosis.h"
#include "analysis/double_columns.h"
#include "analysis/intervals.h"
#include "analysis/raw_goodness.h"
#include "analysis/second_opinion.h"
#include "analysis/statistics.h"
#include "regress/least_squares.h"

namespace tram {

struct FitAnalysis {
  DoubleColumns columns;
  DoubleFit fit;  // m 0 when the columns were refused or nothing is fitted
  FitStatistics statistics;
  Digits coefficient_digits;  // the suite's coefficients; empty without them
  Digits fitted_digits;       // the suite's fitted values; likewise, and when not kept
  RawGoodness raw;
  std::vector<Diagnosis> diagnoses;  // the worst first

  // True when the double solution exists (it may still be rank deficient).
  bool has_second_opinion() const { return columns.ok() && fit.m > 0; }
};

// `module_input` and `module_fit`: the suite's fit as its core ran it
// (fit_least_squares), on the single-precision columns prepared from
// `data`; the intercept choice is the input's.
FitAnalysis analyse_fit(const DataSet& data, const FitInput& module_input,
                        const FitResult& module_fit);
// The same from the double columns of `data` already computed
// (transform_double), for a caller that judges many fits of the same
// columns. Without `keep_points` the per-point lists are left out (the
// raw goodness's points and fitted_digits), every figure the same.
FitAnalysis analyse_fit(const DataSet& data, const FitInput& module_input,
                        const FitResult& module_fit, DoubleColumns columns,
                        bool keep_points = true);

}  // namespace tram
