// The formula evaluator, forward and solving for Y: every text ends with a
// flag 0 to 3 (0 or 3 forward), and a value without a flag is a real; the
// compiled form gives the reduction's value and flag, bit for bit.
//
// Input: one byte for the independent count n (0..19), one for the
// direction (even: forward, odd: solve), four for the transformed value,
// 4 x (n+1) for X(1)..X(n) and Y, then the formula.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "formula/formula.h"

namespace {

float real_at(const std::uint8_t* p) {
  float x = 0.0f;
  std::memcpy(&x, p, sizeof x);
  return std::isfinite(x) ? x : 0.0f;  // the data are always reals
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const int n = data[0] % 20;
  const bool solve = (data[1] & 1) != 0;
  const float transformed = real_at(data + 2);
  std::size_t at = 6;
  std::vector<float> variables;
  for (int v = 0; v <= n && at + 4 <= size; ++v, at += 4)
    variables.push_back(real_at(data + at));
  const std::string_view formula(reinterpret_cast<const char*>(data + at), size - at);
  const tram::EvaluationResult r = solve ? tram::solve_formula(formula, transformed, variables, n)
                                         : tram::evaluate_formula(formula, variables, n);
  const bool flag_ok = solve ? r.flag >= 0 && r.flag <= 3 : r.flag == 0 || r.flag == 3;
  if (!flag_ok || (r.flag == 0 && !std::isfinite(r.value))) {
    std::fprintf(stderr, "flag %d, value %g\n", r.flag, static_cast<double>(r.value));
    std::abort();
  }
  const tram::CompiledFormula compiled(formula, n);
  const tram::EvaluationResult c =
      solve ? compiled.solve(transformed, variables) : compiled.evaluate(variables);
  if (c.flag != r.flag || std::memcmp(&c.value, &r.value, sizeof c.value) != 0) {
    std::fprintf(stderr, "compiled: flag %d, value %a; reduction: flag %d, value %a\n", c.flag,
                 static_cast<double>(c.value), r.flag, static_cast<double>(r.value));
    std::abort();
  }
  return 0;
}
