#pragma once
// A formula read once into a small program and replayed per case: what
// prediction tables, curves and the transformation of a whole data set use.
//
// The reduction of evaluator.h rewrites and rescans the text on every
// evaluation. Which codes it applies, in which order, with which constants,
// variable numbers and placeholder slots, depends on the text alone, so a
// compiled formula resolves all of that once, together with the inversion's
// check scan and shape check, and keeps a list of steps. Replaying them
// allocates nothing and gives the value and flag of the reduction bit for
// bit, for every text, in or outside the language; the reduction stays the
// reference that the tests compare it with.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formula/evaluator.h"

namespace tram {

class CompiledFormula {
 public:
  // Y is variable independent_count + 1, as in evaluate_formula.
  CompiledFormula(std::string_view formula, int independent_count);

  const std::string& text() const { return text_; }
  int independent_count() const { return independent_count_; }

  // evaluate_formula(text(), variables, independent_count()), bit for bit.
  EvaluationResult evaluate(std::span<const float> variables) const;
  // solve_formula(text(), transformed_value, variables, independent_count()).
  EvaluationResult solve(float transformed_value, std::span<const float> variables) const;

  // evaluate_term and invert_dependent for module data in which this is the
  // formula of the term, or the dependent formula, and whose
  // independent_count is the one compiled for. They leave work_value,
  // result_flag, current_variable, current_constant, placeholder_values and
  // placeholder_count as the reduction does; working_text, dependent_text
  // and the inversion's bookkeeping are not kept.
  void evaluate_term(FormulaState& state) const;
  void invert_dependent(FormulaState& state) const;

  struct Program;
  struct FastStep;

 private:
  std::string text_;
  int independent_count_;
  std::shared_ptr<const Program> program_;
  // The fast form of the forward steps, held here for evaluate: null when
  // there is none; it then needs this many variables and clears these slots.
  const FastStep* forward_steps_ = nullptr;
  std::size_t forward_needs_ = 0;
  std::uint32_t forward_fresh_ = 0;
};

// The formulas of one run of the prediction module, compiled from its
// module data: the counterparts of evaluate_term, invert_dependent and
// evaluate_case. Compile again after formulas or counts change.
class CompiledFormulas {
 public:
  explicit CompiledFormulas(const FormulaState& state);

  // As evaluate_term(state, term) and invert_dependent(state).
  void evaluate_term(FormulaState& state, int term) const;
  void invert_dependent(FormulaState& state) const;

  const CompiledFormula& formula(int k) const { return formulas_[static_cast<std::size_t>(k - 1)]; }

 private:
  std::vector<CompiledFormula> formulas_;  // [k-1] is formulas(k), k = 1..20
};

// As evaluate_case(state, coefficients, intercept_choice) with the formulas
// compiled from that state.
void evaluate_case(FormulaState& state, const CompiledFormulas& compiled,
                   std::span<const float> coefficients, std::string_view intercept_choice);

}  // namespace tram
