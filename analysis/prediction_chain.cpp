#include "analysis/prediction_chain.h"

#include <limits>
#include <stdexcept>

namespace tram {

namespace {

std::vector<DoubleFormula> term_formulas(const DataSet& data) {
  std::vector<DoubleFormula> out;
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
      zero_intercept_(zero_intercept) {
  const std::size_t m = zero_intercept ? terms_.size() : terms_.size() + 1;
  if (coefficients_.size() != m)
    throw std::invalid_argument("the coefficients do not match the columns");
}

TermValues PredictionChain::terms(std::span<const double> x) const {
  if (x.size() != static_cast<std::size_t>(independent_count_))
    throw std::invalid_argument("a row needs one value for each variable");
  std::vector<double> variables(x.begin(), x.end());
  variables.push_back(std::numeric_limits<double>::quiet_NaN());  // Y: not known
  TermValues out;
  for (std::size_t k = 0; k < terms_.size(); ++k) {
    const DoubleResult r = terms_[k].evaluate(variables);
    if (!r.ok()) {
      out.column = static_cast<int>(k) + 1;
      out.refusal = r.refusal;
      out.why = std::string(r.why);
      out.values.clear();
      return out;
    }
    out.values.push_back(r.value);
  }
  return out;
}

double PredictionChain::linear_predictor(std::span<const double> terms) const {
  double w = zero_intercept_ ? 0.0 : coefficients_[0];
  const std::size_t first = zero_intercept_ ? 0 : 1;
  for (std::size_t k = 0; k < terms.size(); ++k)
    w += coefficients_[first + k] * terms[k];
  return w;
}

DoubleResult PredictionChain::solve(double w, std::span<const double> x) const {
  // The dependent formula's other parts read X(1)..X(n) alone: Y, the one
  // solved for, is on the path once.
  return dependent_.solve(w, x);
}

}  // namespace tram
