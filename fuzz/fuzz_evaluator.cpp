// The formula evaluator, forward and solving for Y, and the double reading
// beside it.
//
// Any text: the evaluator ends with a flag 0 to 3 (0 or 3 forward), and a
// value without a flag is a real; the compiled form gives the reduction's
// value and flag, bit for bit; the double reading gives a real or a reason
// with a place in the text, and refuses for the text alone (Y not once,
// too complex) where the evaluator does.
//
// A formula built as a tree from the input: the double reading and the
// evaluator keep to the intervals of tests/support/formula_oracle.h.
//
// Input: one byte for the independent count n (0..19), one for the
// direction (bit 0: solve) and the kind (bit 1: a tree), four for the
// transformed value, then for a text 4 x (n+1) for X(1)..X(n) and Y and the
// formula; for a tree 4 x 4 for X(1)..X(4) and the choices that build it.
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
#include "tests/support/formula_oracle.h"

namespace {

float real_at(const std::uint8_t* p) {
  float x = 0.0f;
  std::memcpy(&x, p, sizeof x);
  return std::isfinite(x) ? x : 0.0f;  // the data are always reals
}

[[noreturn]] void fail(std::string_view formula, const std::string& what) {
  std::fprintf(stderr, "%s\n  formula: %.*s\n", what.c_str(), static_cast<int>(formula.size()),
               formula.data());
  std::abort();
}

void any_text(int n, bool solve, float transformed, std::vector<float> variables,
              std::string_view formula) {
  const tram::EvaluationResult r = solve ? tram::solve_formula(formula, transformed, variables, n)
                                         : tram::evaluate_formula(formula, variables, n);
  const bool flag_ok = solve ? r.flag >= 0 && r.flag <= 3 : r.flag == 0 || r.flag == 3;
  if (!flag_ok || (r.flag == 0 && !std::isfinite(r.value))) {
    fail(formula, "flag " + std::to_string(r.flag) + ", value " + std::to_string(r.value));
  }
  const tram::CompiledFormula compiled(formula, n);
  const tram::EvaluationResult c =
      solve ? compiled.solve(transformed, variables) : compiled.evaluate(variables);
  if (c.flag != r.flag || std::memcmp(&c.value, &r.value, sizeof c.value) != 0) {
    char line[160];
    std::snprintf(line, sizeof line, "compiled: flag %d, value %a; reduction: flag %d, value %a",
                  c.flag, static_cast<double>(c.value), r.flag, static_cast<double>(r.value));
    fail(formula, line);
  }

  const std::vector<double> x(variables.begin(), variables.end());
  const tram::DoubleFormula reading(formula, n);
  const tram::DoubleResult d = solve ? reading.solve(transformed, x) : reading.evaluate(x);
  if (d.ok() ? !std::isfinite(d.value)
             : d.why.empty() || d.position < 0 ||
                   static_cast<std::size_t>(d.position) > formula.size()) {
    fail(formula, "double reading: value " + std::to_string(d.value) + ", why \"" +
                      std::string(d.why) + "\" at " + std::to_string(d.position));
  }
  if (!solve) return;
  using R = tram::DoubleRefusal;
  // Y not once and too complex come from the text alone, as the
  // evaluator's flags 1 and 2 do (a flag 2 also for a variable it lacks),
  // once the text reads as a formula.
  const bool text_refused = d.refusal == R::kYNotOnce || d.refusal == R::kTooComplex;
  const bool flagged = r.flag == tram::kFlagYNotOnce || r.flag == tram::kFlagTooComplex;
  if ((text_refused && !flagged) || (d.refusal == R::kTooComplex && r.flag != 2) ||
      (flagged && !text_refused && reading.reading().ok() && d.refusal != R::kNoValue)) {
    fail(formula,
         "flag " + std::to_string(r.flag) + ", double reading \"" + std::string(d.why) + "\"");
  }
}

void tree(bool solve, float transformed, const std::uint8_t* data, std::size_t size) {
  if (size < 16) return;
  std::vector<float> x;
  for (int v = 0; v < 4; ++v)
    x.push_back(real_at(data + 4 * v));
  std::size_t at = 16;
  const tram::oracle::Choose choose = [&](int lo, int hi) {
    if (at >= size) return lo;
    return lo + data[at++] % (hi - lo + 1);
  };
  const std::vector<double> xd(x.begin(), x.end());
  std::string text;
  tram::oracle::Bound bound;
  tram::EvaluationResult single;
  tram::DoubleResult d;
  if (solve) {
    x.resize(2);
    const tram::oracle::Dependent dep = tram::oracle::random_dependent(choose, 3);
    text = tram::oracle::notation(dep.tree(3), &choose);
    single = tram::solve_formula(text, transformed, x, 2);
    d = tram::DoubleFormula(text, 2).solve(transformed,
                                           std::vector<double>(xd.begin(), xd.begin() + 2));
    // Characters of no effect where the inversion would read a code, or a
    // text too long: the text alone decides, for both.
    if (single.flag == tram::kFlagTooComplex || single.flag == tram::kFlagYNotOnce) {
      if (d.refusal != tram::DoubleRefusal::kTooComplex)
        fail(text, "not too complex for the double reading");
      return;
    }
    bound = tram::oracle::solve(dep, transformed, x);
  } else {
    const tram::oracle::Tree t = tram::oracle::random_operand(choose, choose(0, 4), 4);
    text = tram::oracle::notation(t, &choose);
    single = tram::evaluate_formula(text, x, 4);
    d = tram::DoubleFormula(text, 4).evaluate(xd);
    bound = tram::oracle::evaluate(t, x);
  }
  const std::string wrong =
      tram::oracle::disagreement(bound, d, single, text.size() <= tram::kMaxFormulaLength);
  if (!wrong.empty()) fail(text, wrong);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const int n = data[0] % 20;
  const bool solve = (data[1] & 1) != 0;
  const float transformed = real_at(data + 2);
  if ((data[1] & 2) != 0) {
    tree(solve, transformed, data + 6, size - 6);
    return 0;
  }
  std::size_t at = 6;
  std::vector<float> variables;
  for (int v = 0; v <= n && at + 4 <= size; ++v, at += 4)
    variables.push_back(real_at(data + at));
  any_text(n, solve, transformed, std::move(variables),
           std::string_view(reinterpret_cast<const char*>(data + at), size - at));
  return 0;
}
