#pragma once
// The ways the suite's single-precision fit can mislead a person who takes
// it at its word, found by holding it beside the second opinion. Each is a
// code, one plain line saying what happened, and one line with its cure:
//
//   no_second_opinion  the columns have no value in double at some point
//                      (the module's evaluator gave a number the formula
//                      does not mean there): the point and the reason;
//   rank_deficient     the columns are dependent in double too: which;
//   lost_digits        a coefficient with fewer than 3 correct digits:
//                      which, what to centre (the column, by how much) or
//                      how to build the terms, and whether the error lies
//                      well inside the coefficient's standard error;
//   zero_pivot_scale   the module found a zero pivot where the double
//                      problem has full rank: the threshold is absolute;
//                      the factor for each column that passes it;
//   r_distorted        the module's R moved by the 1E-07 it adds to the
//                      total sum of squares: both R, the factor for Y;
//   r_above_one_rounding  the module's R above 1 where the double R is at
//                      most 1: rounding only, the coefficients usable
//                      (unless they lost their digits, which it says).
//
// The list is in that order, the worst first.

#include <string>
#include <vector>

#include "analysis/data_set.h"
#include "analysis/double_columns.h"
#include "analysis/second_opinion.h"
#include "analysis/statistics.h"
#include "regress/least_squares.h"

namespace tram {

// A coefficient with fewer correct digits than this is reported.
inline constexpr double kFewDigits = 3.0;

struct Diagnosis {
  std::string code;
  std::string message;
  std::string cure;
};

// `module_fit` is the suite's fit of `module_input` (its single-precision
// columns); `columns`, `fit`, `statistics` and `digits` the second opinion
// on the same data (fit and the rest unused when columns are refused).
std::vector<Diagnosis> diagnose(const DataSet& data, const FitInput& module_input,
                                const FitResult& module_fit, const DoubleColumns& columns,
                                const DoubleFit& fit, const FitStatistics& statistics,
                                const Digits& digits);

// The powers of 10 by which to multiply regressor columns so that the
// suite's fit passes its pivot threshold: (column, factor) for each column
// to scale, found by running the suite's own elimination on the scaled
// columns. Empty when the fit passes already or when scaling cannot help
// (identical rows, a pivot of exactly 0, the intercept's column).
std::vector<std::pair<int, double>> pivot_scale_factors(const FitInput& module_input);

}  // namespace tram
