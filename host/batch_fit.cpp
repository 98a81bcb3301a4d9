/*
 * Fits a copy of the session's block by least squares and then predicts Y from that fitted copy.
 * fit_session comes first, since Predictor reads the coefficients out of its result at each call.
 * PositiveRootNote needs only the session: it tests the data points once, when built, and then
 * answers for single rows.
 */
#include "host/batch_fit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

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
  // With variable_count 3, term_count stays 3 with the intercept and becomes 2 without it.
  if (zero_intercept) b.term_count = static_cast<std::int16_t>(b.term_count - 1);
  const FitInput input{b.transformed_data, b.point_count, b.variable_count, zero_intercept};
  out.fit = fit_least_squares(input);
  const bool has_solution =
      out.fit.status == FitStatus::kSolved || out.fit.status == FitStatus::kRAboveOne;
  // A fit with R above 1 is stored too, although solved() is false for it.
  if (has_solution) store_fit(out.fit, b);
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

// nullptr, not an empty text, means that there is a Y. The flag is tested first, so the y of a
// flagged prediction is not looked at.
const char* missing_word(const Prediction& y) {
  if (y.flag != kFlagNone) return flag_word(y.flag);
  if (std::fabs(y.y) >= kHugeResult) return "beyond the range";
  return nullptr;
}

namespace {

const std::string& dependent_formula(const Session& session) {
  // formula_record counts from 1 and the vector from 0; at() throws if the record is not there.
  return session.state_records.at(
      static_cast<std::size_t>(formula_record(session.block.variable_count)) - 1);
}

}  // namespace

PositiveRootNote::PositiveRootNote(const Session& session)
    : dependent_(dependent_formula(session), session.block.independent_count),
      independent_count_(session.block.independent_count),
      points_(session.block.point_count) {
  // Each point's Y taken to the transformed value and solved back: a point
  // on the other root comes back as a different Y.
  const SharedBlock& b = session.block;
  std::vector<double> values(static_cast<std::size_t>(independent_count_) + 1);
  for (int i = 1; i <= points_; ++i) {
    for (int v = 1; v <= independent_count_ + 1; ++v)
      values[static_cast<std::size_t>(v) - 1] = b.original(v, i);
    const double y = values.back();
    const DoubleResult w = dependent_.evaluate(values);
    if (!w.ok()) continue;
    const DoubleResult back = dependent_.solve(w.value, values);
    // The tolerance is relative to the larger Y. For Y^2 and Y = -3, w is 9 and comes back as 3:
    // the gap of 6 is above 3e-6, so the point counts. Y = 3 comes back unchanged and does not.
    if (back.ok() && back.positive_root &&
        std::fabs(back.value - y) > 1e-6 * std::max(std::fabs(y), std::fabs(back.value))) {
      ++other_side_;
    }
  }
}

std::string PositiveRootNote::operator()(std::span<const float> x, float y) const {
  if (other_side_ == 0) return {};
  std::vector<double> values(x.begin(), x.end());
  values.push_back(y);
  const DoubleResult w = dependent_.evaluate(values);
  // solve reports the root, so this row's Y makes the same round trip as the data points did.
  if (!w.ok() || !dependent_.solve(w.value, values).positive_root) return {};
  return "the positive root of an even power was taken; " + std::to_string(other_side_) +
         " of the " + std::to_string(points_) +
         " data points lie on the negative root, which may be the one meant";
}

Predictor::Predictor(const Session& session, const SessionFit& fit)
    : block_(fit.block), state_(block_.variable_count, block_.independent_count) {
  // TRAMFORE's start: the formulas of the state file, compiled once.
  for (int k = 1; k <= kFormulaCount; ++k) {
    state_.evaluator.formulas[static_cast<std::size_t>(k)] =
        session.state_records.at(static_cast<std::size_t>(formula_record(k)) - 1);
  }
  // Must follow the loop, which puts the formula texts in place.
  state_.compile();
}

Prediction Predictor::operator()(std::span<const float> x) {
  const auto n = static_cast<std::size_t>(block_.independent_count);
  // The span's own indexing is unchecked, so the length is tested before the loop. Each call
  // overwrites the entered values in state_, so one Predictor must not be called from two threads
  // at once.
  if (x.size() != n) throw std::invalid_argument("a prediction needs one value for each variable");
  // As typed for X(1)..X(n) in case 1 of the prediction dialog.
  for (std::size_t i = 1; i <= n; ++i)
    state_.evaluator.entered_values.at(i).at(1) = x[i - 1];
  return predict(state_, block_);
}

}  // namespace tram
