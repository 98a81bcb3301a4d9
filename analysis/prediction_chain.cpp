/*
 * Predicts Y for a row of X values by evaluating the term formulas forward, weighting them into
 * one transformed value and solving the dependent formula back. The constructor reads the formulas
 * once, the last as the dependent one and those before it as terms, and nothing changes
 * afterwards. A caller runs terms(), checks ok(), hands the values to linear_predictor() and gives
 * that result to solve() with the same row.
 */
#include "analysis/prediction_chain.h"

#include <stdexcept>

namespace tram {

namespace {

std::vector<DoubleFormula> term_formulas(const DataSet& data) {
  std::vector<DoubleFormula> out;
  // Written k + 1 < size() because size() is unsigned: with no formulas, size() - 1 would wrap to
  // a huge bound. Here the loop does not run, and dependent_text() then throws.
  for (std::size_t k = 0; k + 1 < data.formulas.size(); ++k)
    out.emplace_back(data.formulas[k], data.independent_count);
  return out;
}

const std::string& dependent_text(const DataSet& data) {
  if (data.formulas.empty()) throw std::invalid_argument("a fit needs a dependent column");
  return data.formulas.back();
}

}  // namespace

PredictionChain::PredictionChain(const DataSet& data, std::vector<double> coefficients,
                                 bool zero_intercept)
    : independent_count_(data.independent_count),
      terms_(term_formulas(data)),
      dependent_(dependent_text(data), data.independent_count),
      coefficients_(std::move(coefficients)),
      zero_intercept_(zero_intercept),
      one_way_(dependent_.solves_one_way()) {
  // Three formulas make two terms, so three coefficients are needed with the intercept and two
  // without.
  const std::size_t m = zero_intercept ? terms_.size() : terms_.size() + 1;
  if (coefficients_.size() != m)
    throw std::invalid_argument("the coefficients do not match the columns");
}

TermValues PredictionChain::terms(std::span<const double> x) const {
  TermValues out;
  terms(x, out);
  return out;
}

void PredictionChain::terms(std::span<const double> x, TermValues& out) const {
  if (x.size() != static_cast<std::size_t>(independent_count_))
    throw std::invalid_argument("a row needs one value for each variable");
  // Y is given no value: a term that reads it is refused.
  out.values.clear();
  out.column = 0;
  out.refusal = DoubleRefusal::kNone;
  out.why.clear();
  for (std::size_t k = 0; k < terms_.size(); ++k) {
    const DoubleResult r = terms_[k].evaluate(x);
    if (!r.ok()) {
      out.column = static_cast<int>(k) + 1;
      out.refusal = r.refusal;
      out.why.assign(r.why);
      // Values from the columns before the refusal are dropped, so a refused row never looks like
      // a shorter valid one.
      out.values.clear();
      return;
    }
    out.values.push_back(r.value);
  }
}

double PredictionChain::linear_predictor(std::span<const double> terms) const {
  double w = zero_intercept_ ? 0.0 : coefficients_[0];
  // With the intercept the weights start one element later: coefficients {2, 0.5} and the term 4
  // give 2 + 0.5 * 4 = 4.
  const std::size_t first = zero_intercept_ ? 0 : 1;
  for (std::size_t k = 0; k < terms.size(); ++k)
    w += coefficients_[first + k] * terms[k];
  return w;
}

DoubleResult PredictionChain::solve(double w, std::span<const double> x) const {
  // Y's own value is not read in solving: X(1)..X(n) are enough.
  return dependent_.solve(w, x);
}

}  // namespace tram
