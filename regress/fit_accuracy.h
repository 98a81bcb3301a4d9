#pragma once
// A check of the fit's accuracy. The suite's fit forms the normal equations
// from single-precision products, which squares the condition of the
// problem: on badly conditioned data few of its digits are right, and it
// gives no sign of it. This solves the same least-squares problem (the same
// columns of transformed_data, with or without the intercept) in double
// precision by column-pivoting Householder QR on equilibrated columns, and
// counts the significant digits to which the fit's coefficients agree with
// that reference. The fit itself is not touched. No console here.
//
// Digits of one coefficient b against its reference r:
//
//   -log10( |b - r| / max(|r|, s) )
//
// where s is the size the coefficient would need for its term to vary as
// much as the response: s = |y| / |x| over the points (both taken about
// their means when the fit has an intercept, except the intercept's own
// column of ones). A coefficient that is large against s is thus judged by
// its relative difference; one near 0 (whose relative difference is only
// rounding noise) is judged by what its difference does to the fitted
// values. The figure is the minimum over the coefficients, no lower than 0,
// and no higher than the digits the reference itself holds (estimated from
// its condition and residual) or 15.

#include <span>
#include <vector>

#include "regress/least_squares.h"

namespace tram {

enum class AccuracyStatus {
  kCompared,       // digits compares the coefficients with the reference
  kNoFit,          // no points, nothing to solve for, or too few coefficients given
  kNotFinite,      // a value the fit uses is not a finite number
  kRankDeficient,  // the columns are dependent: no unique least-squares solution
};

inline constexpr double kMaxAgreeingDigits = 15.0;

struct FitAccuracy {
  AccuracyStatus status = AccuracyStatus::kNoFit;
  // The double-precision coefficients, laid out as FitResult::coefficients;
  // empty unless the problem has full rank.
  std::vector<double> reference;
  // Digits of each coefficient (as defined above), then their minimum capped
  // by reference_digits; 0 unless compared.
  std::vector<double> coefficient_digits;
  double digits = 0.0;
  // What the reference holds: -log10 of u (k + k^2 tan t), with u the unit
  // roundoff of double, k the condition estimate of the equilibrated
  // columns and t the angle between the response and its fit.
  double reference_digits = 0.0;
  double condition = 0.0;
  int rank = 0;
};

// The reference solution of the problem `input` describes. Throws
// std::invalid_argument when the arrays are smaller than the counts say.
FitAccuracy reference_fit(const FitInput& input);

// The reference, and the agreement of `coefficients` (element j-1 is
// coefficient j, as the fit gives them) with it. Throws as reference_fit.
FitAccuracy check_fit_accuracy(const FitInput& input, std::span<const float> coefficients);

}  // namespace tram
