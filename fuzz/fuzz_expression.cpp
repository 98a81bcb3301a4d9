// The expression compiler: every text is either refused with one line and a
// character within it, or compiled to a formula of at most 126 characters
// that the evaluator takes as the role promises: a term evaluates with flag
// 0 or 3, a dependent formula is never refused by the inversion's check of
// its text (flags 1 and 2), and the compiled form agrees with the reduction.
//
// Input: one byte for the role (0 term, 1 dependent, 2 any), four for the
// value of every variable, then the expression over the variables HOURS,
// DOSE and `CELL COUNT`.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formula/formula.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view expression, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n  expression: %.*s\n", what, detail.c_str(),
               static_cast<int>(expression.size()), expression.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const auto role = static_cast<tram::ExpressionRole>(data[0] % 3);
  float x = 0.0f;
  std::memcpy(&x, data + 1, sizeof x);
  if (!std::isfinite(x)) x = 0.0f;
  const std::string_view expression(reinterpret_cast<const char*>(data + 5), size - 5);

  static const tram::ExpressionNames names{{"HOURS", "DOSE"}, "CELL COUNT"};
  const int n = static_cast<int>(names.variables.size());
  const tram::CompiledExpression compiled = tram::compile_expression(expression, names, role);
  if (compiled.error) {
    if (!compiled.formula.empty()) fail("refused with a formula", expression, compiled.formula);
    const tram::ExpressionError& e = *compiled.error;
    if (e.position < 1 || static_cast<std::size_t>(e.position) > expression.size() + 1)
      fail("refusal outside the text", expression, std::to_string(e.position));
    const std::string line = tram::describe(e);
    if (line.empty() || line.find('\n') != std::string::npos ||
        line.find('\r') != std::string::npos)
      fail("refusal not one line", expression, line);
    return 0;
  }
  const std::string& formula = compiled.formula;
  if (formula.empty() || formula.size() > 126) fail("formula length", expression, formula);

  const std::vector<float> variables(static_cast<std::size_t>(n + 1), x);
  const tram::CompiledFormula program(formula, n);
  const tram::EvaluationResult forward = tram::evaluate_formula(formula, variables, n);
  const tram::EvaluationResult replayed = program.evaluate(variables);
  if (forward.flag != replayed.flag ||
      std::memcmp(&forward.value, &replayed.value, sizeof forward.value) != 0)
    fail("compiled form differs forward", expression, formula);
  if (role == tram::ExpressionRole::kTerm &&
      !(forward.flag == 3 || (forward.flag == 0 && std::isfinite(forward.value))))
    fail("term flag", expression, formula + " flag " + std::to_string(forward.flag));
  if (role == tram::ExpressionRole::kDependent) {
    const tram::EvaluationResult solved = tram::solve_formula(formula, x, variables, n);
    if (solved.flag == 1 || solved.flag == 2)
      fail("dependent formula refused by the inversion", expression,
           formula + " flag " + std::to_string(solved.flag));
    const tram::EvaluationResult again = program.solve(x, variables);
    if (again.flag != solved.flag || std::memcmp(&again.value, &solved.value, sizeof x) != 0)
      fail("compiled form differs solving", expression, formula);
  }
  return 0;
}
