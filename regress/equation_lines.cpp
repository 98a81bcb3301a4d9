/*
 * Builds the print items of a fitted equation, first the dependent label and then a line for each
 * term. The two branches differ in how coefficients pair with labels; later_term settles the sign
 * of the terms after the first.
 */
#include "regress/equation_lines.h"

#include <string>

namespace tram {

namespace {

PrintItems later_term(float coefficient, const std::string& label) {
  if (coefficient < 0.0f) return {Tab{7}, coefficient, std::string("*"), label};
  return {Tab{7}, std::string("+"), coefficient, std::string("*"), label};
}

}  // namespace

std::vector<PrintItems> equation_lines(std::span<const float> coefficients, int variable_count,
                                       bool zero_intercept, const ColumnTexts& labels) {
  // Returns a reference, so the empty text for an index out of range has to be static.
  const auto label = [&labels](int k) -> const std::string& {
    static const std::string none;
    return k >= 0 && k < static_cast<int>(labels.size()) ? labels[static_cast<std::size_t>(k)]
                                                         : none;
  };
  const auto b = [&coefficients](int k) {
    return k >= 1 && k <= static_cast<int>(coefficients.size())
               ? coefficients[static_cast<std::size_t>(k) - 1]
               : 0.0f;
  };
  std::vector<PrintItems> lines;
  lines.push_back({Tab{5}, label(variable_count), std::string(" = ")});
  if (coefficients.empty()) return lines;
  if (zero_intercept) {
    lines.push_back({Tab{7}, b(1), std::string("*"), label(1)});
    for (int k = 2; k <= static_cast<int>(coefficients.size()); ++k)
      lines.push_back(later_term(b(k), label(k)));
  } else {
    lines.push_back({Tab{7}, std::string(" "), b(1)});
    // Coefficient 1 is the intercept, so coefficient 2 goes with label 1; the bound at
    // variable_count keeps the dependent's label out of the terms.
    for (int k = 2; k <= variable_count && k <= static_cast<int>(coefficients.size()); ++k)
      lines.push_back(later_term(b(k), label(k - 1)));
  }
  return lines;
}

}  // namespace tram
