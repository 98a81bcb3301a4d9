#include "host/batch_fit.h"

#include <cmath>
#include <stdexcept>

#include "common/protocol.h"

namespace tram {

SessionFit fit_session(const Session& session, bool zero_intercept) {
  SessionFit out;
  out.zero_intercept = zero_intercept;
  out.block = session.block;
  SharedBlock& b = out.block;
  // As the menu starts TRAMREGR and TRAMREGR answers the intercept question.
  b.term_count = b.variable_count;
  b.intercept_choice = zero_intercept ? "Z" : "N";
  if (zero_intercept) b.term_count = static_cast<std::int16_t>(b.term_count - 1);
  const FitInput input{b.transformed_data, b.point_count, b.variable_count, zero_intercept};
  out.fit = fit_least_squares(input);
  const bool has_solution =
      out.fit.status == FitStatus::kSolved || out.fit.status == FitStatus::kRAboveOne;
  if (has_solution) store_fit(out.fit, b);
  // A failed fit has no coefficients: the check then says only whether the
  // problem itself has a solution.
  out.accuracy = check_fit_accuracy(input, out.fit.coefficients);
  return out;
}

const char* outcome_word(FitStatus status) {
  switch (status) {
    case FitStatus::kSolved:
      return "solved";
    case FitStatus::kZeroPivot:
      return "zero pivot";
    case FitStatus::kRAboveOne:
      return "R above 1";
    case FitStatus::kNoPoints:
      return "no points";
    case FitStatus::kNoTerms:
      return "no terms";
  }
  return "unknown";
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

const char* flag_word(int result_flag) {
  switch (result_flag) {
    case kFlagYNotOnce:
      return "not determinable";
    case kFlagTooComplex:
      return "too complex";
    case kFlagUndefined:
      return "undefined";
    default:
      return "";
  }
}

Predictor::Predictor(const Session& session, const SessionFit& fit)
    : block_(fit.block), state_(block_.variable_count, block_.independent_count) {
  // TRAMFORE's start: the formulas of the state file, compiled once.
  for (int k = 1; k <= kFormulaCount; ++k) {
    state_.evaluator.formulas[static_cast<std::size_t>(k)] =
        session.state_records.at(static_cast<std::size_t>(formula_record(k)) - 1);
  }
  state_.compile();
}

Prediction Predictor::operator()(std::span<const float> x) {
  const auto n = static_cast<std::size_t>(block_.independent_count);
  if (x.size() != n) throw std::invalid_argument("a prediction needs one value for each variable");
  // As typed for X(1)..X(n) in case 1 of the prediction dialog.
  for (std::size_t i = 1; i <= n; ++i)
    state_.evaluator.entered_values.at(i).at(1) = x[i - 1];
  return predict(state_, block_);
}

}  // namespace tram
