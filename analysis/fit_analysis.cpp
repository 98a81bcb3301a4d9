/*
 * Runs the double-precision analysis of one fit in the order its parts depend on: columns, fit,
 * statistics, digits, raw goodness and last the diagnoses, which read the earlier results.
 */
#include "analysis/fit_analysis.h"

#include <utility>

namespace tram {

FitAnalysis analyse_fit(const DataSet& data, const FitInput& module_input,
                        const FitResult& module_fit) {
  return analyse_fit(data, module_input, module_fit, transform_double(data));
}

FitAnalysis analyse_fit(const DataSet& data, const FitInput& module_input,
                        const FitResult& module_fit, DoubleColumns columns, bool keep_points) {
  FitAnalysis out;
  out.columns = std::move(columns);
  if (out.columns.ok()) {
    out.fit = fit_double(out.columns, module_input.zero_intercept);
    out.statistics = fit_statistics(out.fit);
    const bool has_coefficients =
        module_fit.status == FitStatus::kSolved || module_fit.status == FitStatus::kRAboveOne;
    // Digits need coefficients on both sides, and a double solution that is unique.
    if (has_coefficients && out.fit.full_rank()) {
      out.coefficient_digits = coefficient_digits(module_fit.coefficients, out.fit);
      if (keep_points) out.fitted_digits = fitted_digits(module_fit.fitted_values, out.fit);
    }
    out.raw = raw_goodness(data, out.fit, keep_points);
  }
  // Called for refused columns too, as the refusal is itself a diagnosis; the fit and the rest are
  // then still at their defaults.
  out.diagnoses = diagnose(data, module_input, module_fit, out.columns, out.fit, out.statistics,
                           out.coefficient_digits);
  return out;
}

}  // namespace tram
