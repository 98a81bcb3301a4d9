#include "host/fit_summary.h"

#include <cmath>

namespace tram {

FitAnalysis analyse_block_fit(const DataSet& data, const SharedBlock& prepared,
                              const FitResult& fit, bool zero_intercept) {
  const FitInput input{prepared.transformed_data, prepared.point_count, prepared.variable_count,
                       zero_intercept};
  return analyse_fit(data, input, fit);
}

namespace {

bool has_coefficients(const FitResult& fit) {
  return fit.status == FitStatus::kSolved || fit.status == FitStatus::kRAboveOne;
}

bool all_digits_kept(const FitAnalysis& a) {
  return a.coefficient_digits.worst > 0 && a.coefficient_digits.least >= kFewDigits;
}

}  // namespace

bool usable_fit(const FitResult& fit, const FitAnalysis& analysis) {
  if (fit.status == FitStatus::kSolved) return true;
  // An R that is no number (sums beyond the single range) is no rounding.
  return fit.status == FitStatus::kRAboveOne && std::isfinite(fit.correlation_r) &&
         analysis.has_second_opinion() && analysis.fit.r <= 1.0 && all_digits_kept(analysis);
}

double reported_digits(double digits) {
  // The small allowance keeps a figure such as 7.0 from becoming 6.9.
  return std::floor(digits * 10.0 + 1e-9) / 10.0;
}

Accuracy fit_accuracy(const FitResult& fit, const FitAnalysis& analysis) {
  Accuracy out;
  if (!has_coefficients(fit)) {
    // A failed fit has nothing to compare; the double problem still says
    // whether it has a solution at all.
    if (analysis.has_second_opinion() && !analysis.fit.full_rank())
      out.status = AccuracyStatus::kRankDeficient;
    return out;
  }
  // No digits beside an R that is no number, nor without columns in double.
  if (!std::isfinite(fit.correlation_r) || !analysis.columns.ok()) {
    out.status = AccuracyStatus::kNotFinite;
  } else if (!analysis.has_second_opinion()) {
    out.status = AccuracyStatus::kNoFit;
  } else if (!analysis.fit.full_rank()) {
    out.status = AccuracyStatus::kRankDeficient;
  } else if (analysis.coefficient_digits.worst > 0) {
    out.status = AccuracyStatus::kCompared;
    out.digits = reported_digits(analysis.coefficient_digits.least);
    out.worst = analysis.coefficient_digits.worst;
  }
  return out;
}

const char* accuracy_word(AccuracyStatus status) {
  switch (status) {
    case AccuracyStatus::kCompared:
      return "compared";
    case AccuracyStatus::kNoFit:
      return "no fit";
    case AccuracyStatus::kNotFinite:
      return "not finite";
    case AccuracyStatus::kRankDeficient:
      return "rank deficient";
  }
  return "unknown";
}

}  // namespace tram
