#pragma once
// The suite's fit of a session beside its analysis in double
// (analysis/fit_analysis.h): what `tramblex fit` and the menu both say of
// it, so that the two never disagree. No console in here.

#include <optional>
#include <string>

#include "analysis/fit_analysis.h"
#include "common/shared_block.h"
#include "regress/least_squares.h"

namespace tram {

// The analysis of `fit`, the suite's fit of the transformed columns of
// `prepared` (a block as the session prepared it), with the project's own
// numbers in `data`.
FitAnalysis analyse_block_fit(const DataSet& data, const SharedBlock& prepared,
                              const FitResult& fit, bool zero_intercept);

// Whether the coefficients may be used: the fit is solved (warnings or
// not), or refused as "R above 1" by rounding only: the module's R a
// number, the double R at most 1 and every coefficient with at least
// kFewDigits correct digits.
bool usable_fit(const FitResult& fit, const FitAnalysis& analysis);

// Digits as they are reported: rounded down to a tenth, so that "about 6"
// never says more than was measured.
double reported_digits(double digits);

// How far the suite's coefficients agree with the double solution: the
// least of their digits, or why there is no figure.
enum class AccuracyStatus {
  kCompared,       // digits against the double solution
  kNoFit,          // no coefficients to compare (or nothing to fit)
  kNotFinite,      // R or a value of the columns is not a finite number
  kRankDeficient,  // the columns are dependent: no unique solution
};
struct Accuracy {
  AccuracyStatus status = AccuracyStatus::kNoFit;
  double digits = 0.0;  // reported_digits of the least, when compared
  int worst = 0;        // the coefficient (1-based) with the fewest
};
Accuracy fit_accuracy(const FitResult& fit, const FitAnalysis& analysis);

// "compared", "no fit", "not finite", "rank deficient".
const char* accuracy_word(AccuracyStatus status);

}  // namespace tram
