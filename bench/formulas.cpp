// Forward evaluation and the solution for Y of the formulas a user meets
// most: the reduction as written, the compiled form, the double reading,
// muparser with its variables bound, and a hand-written lambda as the floor.

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "formula/formula.h"

namespace {

using tram::CompiledFormula;
using tram::CompiledFormulas;
using tram::EvaluationResult;
using tram::FormulaState;

// Times the same formulas in several evaluators, each a body that takes a Formula and the
// direction, forward or solving for Y. The tables kForward and kSolve hold each formula in the
// notations the bodies need, and values supplies one common set of inputs. Bodies prepare their
// evaluator, repeat the evaluation in the timed loop and check the last result after it. During
// static initialisation kRegistered first runs check_agreement, then registers each body with each
// formula under the names that the table in bench/main.cpp looks up.
struct Formula {
  const char* name;
  std::string text;       // the formula language
  int independent_count;  // Y is variable independent_count + 1
  std::string muparser;   // the same in muparser's notation (x1.., w the target)
  std::function<float(const std::array<float, 5>&)> lambda;  // the same by hand
};

// ((X1-X2)*(X3-X4) - 2 ln(X1 X3 - X2/X4)) * (ln(X1^3 - 1/X2) / ((X3+1) - e^(X4/2))) - 10
const std::string kNest =
    "\\1\\MJ\\2\\MKJ\\3\\MJ\\4\\MKPJ\\1\\MJ\\3\\MPJ\\2\\MJ\\4\\MNKH/2/BKJ\\1\\M/3/EJ\\2\\MDKHJ"
    "\\3\\M/-1/CJ\\4\\M/0.5/BFKNP/10/C";

// kRegistered reads this table while static objects are initialised, so it must stay above it,
// just as kNest must stay above this table.
const Formula kForward[] = {
    {"ln", "\\1\\MH", 1, "ln(x1)", [](const auto& x) { return std::log(x[1]); }},
    {"product", "\\1\\MJ\\2\\MKJ\\3\\MJ\\4\\MKP", 4, "(x1-x2)*(x3-x4)",
     [](const auto& x) { return (x[1] - x[2]) * (x[3] - x[4]); }},
    {"nest", kNest, 4,
     "((x1-x2)*(x3-x4) - ln(x1*x3 - x2/x4)*2) * (ln(x1^3 - 1/x2) / ((x3+1) - exp(x4*0.5))) - 10",
     [](const auto& x) {
       // With the inputs from values this is 1 * 2 - 2 ln(21 - 0.4), about -4.05.
       const float a = (x[1] - x[2]) * (x[3] - x[4]) - std::log(x[1] * x[3] - x[2] / x[4]) * 2.0f;
       // ln(27 - 0.5) / (8 - e^2.5) is about 3.28 / -4.18 = -0.78, so the whole formula gives
       // about -6.83.
       const float b =
           std::log(std::pow(x[1], 3.0f) - 1.0f / x[2]) / ((x[3] + 1.0f) - std::exp(x[4] * 0.5f));
       return a * b - 10.0f;
     }},
};

// Solving for Y, the last variable: ln Y and X1 (2 Y).
const Formula kSolve[] = {
    {"ln", "\\2\\MH", 1, "exp(w)", [](const auto& x) { return std::exp(x[0]); }},
    {"product", "\\1\\MJ\\2\\M/2/BP", 1, "w/x1/2",
     [](const auto& x) { return x[0] / x[1] / 2.0f; }},
};

// X1..X4; [0] is the target when solving.
std::array<float, 5> values() {
  // The numbers keep the formulas inside their domain: the logarithms of the nest get 20.6 and
  // 26.5, and no divisor is zero. Each is exact in float and in double, so widening does not
  // change the input.
  return {2.5f, 3.0f, 2.0f, 7.0f, 5.0f};
}

// Marks the benchmark as failed, which makes the table print the message in place of a time.
void check(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

void reduction(benchmark::State& state, const Formula& f, bool solve) {
  // The module's way: one state kept, the case's values in entered_values.
  FormulaState s(1, f.independent_count);
  s.formulas[1] = f.text;
  const auto x = values();
  for (int v = 1; v <= f.independent_count; ++v)
    s.entered_values[static_cast<std::size_t>(v)][0] = x[static_cast<std::size_t>(v)];
  for (auto _ : state) {
    // Cleared on each pass, so the check after the loop judges the last pass alone.
    s.result_flag = 0;
    if (solve) {
      // The target has to be set again each time, because the result is read from the same field
      // after the call.
      s.work_value = x[0];
      tram::invert_dependent(s);
    } else {
      tram::evaluate_term(s, 1);
    }
    benchmark::DoNotOptimize(s.work_value);
  }
  check(s.result_flag == 0, state, "flag raised");
}

void through_call(benchmark::State& state, const Formula& f, bool solve) {
  const auto x = values();
  // Skips the target at index 0, so vars[0] is X1.
  const std::span<const float> vars(x.data() + 1, static_cast<std::size_t>(f.independent_count));
  EvaluationResult r;
  for (auto _ : state) {
    r = solve ? tram::solve_formula(f.text, x[0], vars, f.independent_count)
              : tram::evaluate_formula(f.text, vars, f.independent_count);
    benchmark::DoNotOptimize(r);
  }
  check(r.flag == 0, state, "flag raised");
}

void compiled(benchmark::State& state, const Formula& f, bool solve) {
  // Compiled ahead of the loop, so the timing covers evaluation only; through_call, by contrast,
  // hands over the text on each pass.
  const CompiledFormula c(f.text, f.independent_count);
  auto x = values();
  EvaluationResult r;
  for (auto _ : state) {
    // Makes the compiler assume that x may have changed; without it the inputs could be treated as
    // constants and work moved out of the loop.
    benchmark::DoNotOptimize(x);
    const std::span<const float> vars(x.data() + 1, static_cast<std::size_t>(f.independent_count));
    r = solve ? c.solve(x[0], vars) : c.evaluate(vars);
    benchmark::DoNotOptimize(r);
  }
  check(r.flag == 0, state, "flag raised");
}

void compiled_module(benchmark::State& state, const Formula& f, bool solve) {
  FormulaState s(1, f.independent_count);
  s.formulas[1] = f.text;
  // Built from s, so the formula text has to be in place first.
  const CompiledFormulas c(s);
  const auto x = values();
  for (int v = 1; v <= f.independent_count; ++v)
    s.entered_values[static_cast<std::size_t>(v)][0] = x[static_cast<std::size_t>(v)];
  for (auto _ : state) {
    s.result_flag = 0;
    if (solve) {
      s.work_value = x[0];
      c.invert_dependent(s);
    } else {
      c.evaluate_term(s, 1);
    }
    benchmark::DoNotOptimize(s.work_value);
  }
  check(s.result_flag == 0, state, "flag raised");
}

void double_reading(benchmark::State& state, const Formula& f, bool solve) {
  const tram::DoubleFormula d(f.text, f.independent_count);
  const auto v = values();
  std::array<double, 5> x{};
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = v[i];
  tram::DoubleResult r;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    const std::span<const double> vars(x.data() + 1, static_cast<std::size_t>(f.independent_count));
    r = solve ? d.solve(x[0], vars) : d.evaluate(vars);
    benchmark::DoNotOptimize(r);
  }
  check(r.ok(), state, "refused");
}

// The direction needs no flag here, since the muparser text of a kSolve entry is already solved
// for Y: exp(w) for ln Y = w.
void muparser(benchmark::State& state, const Formula& f, bool) {
  mu::Parser p;
  std::array<double, 5> x{};
  const auto v = values();
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = v[i];
  // muParser keeps the address and reads the value at each Eval, so x has to stay in place as long
  // as p is evaluated.
  p.DefineVar("w", &x[0]);
  for (int i = 1; i <= 4; ++i)
    p.DefineVar("x" + std::to_string(i), &x[static_cast<std::size_t>(i)]);
  p.SetExpr(f.muparser);
  double r = 0;
  for (auto _ : state) {
    // The first Eval parses the expression, and later ones run the stored bytecode.
    r = p.Eval();
    benchmark::DoNotOptimize(r);
  }
  check(std::isfinite(r), state, "no value");
}

void lambda(benchmark::State& state, const Formula& f, bool) {
  auto x = values();
  float r = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    // The call goes through std::function, so its indirect call is part of the time.
    r = f.lambda(x);
    benchmark::DoNotOptimize(r);
  }
  check(std::isfinite(r), state, "no value");
}

// The same values from every form, else the timings compare different work.
void check_agreement() {
  for (const Formula& f : kForward) {
    const auto x = values();
    const std::span<const float> vars(x.data() + 1, static_cast<std::size_t>(f.independent_count));
    const float a = tram::evaluate_formula(f.text, vars, f.independent_count).value;
    const float b = CompiledFormula(f.text, f.independent_count).evaluate(vars).value;
    const float c = f.lambda(x);
    // Holds X1 to X4 without the target, so unlike the other arrays it starts with X1 at index 0.
    const std::array<double, 4> xd = {x[1], x[2], x[3], x[4]};
    const tram::DoubleResult d = tram::evaluate_double(
        f.text, std::span<const double>(xd.data(), static_cast<std::size_t>(f.independent_count)),
        f.independent_count);
    // The text and compiled forms must match to the bit, while the lambda and the double reading
    // may differ by rounding: for the nest, near -6.83, the allowance is about 0.0008. A NaN from
    // the text form also fails, as it is unequal to everything.
    if (a != b || std::fabs(a - c) > 1e-4f * (1 + std::fabs(a)) || !d.ok() ||
        std::fabs(d.value - static_cast<double>(a)) > 1e-4 * (1 + std::fabs(d.value))) {
      // Thrown during static initialisation, where nothing can catch it, so the program ends
      // before any benchmark is timed.
      throw std::logic_error(std::string("the forms disagree on ") + f.name);
    }
  }
}

const int kRegistered = [] {
  check_agreement();
  using Body = void (*)(benchmark::State&, const Formula&, bool);
  const std::pair<const char*, Body> forms[] = {
      {"reduction", reduction},   {"evaluate_formula", through_call},
      {"compiled", compiled},     {"compiled_module", compiled_module},
      {"double", double_reading}, {"muparser", muparser},
      {"lambda", lambda}};
  for (const auto& [form, body] : forms) {
    for (const Formula& f : kForward)
      benchmark::RegisterBenchmark((std::string("forward/") + f.name + "/" + form).c_str(), body, f,
                                   false);
    for (const Formula& f : kSolve)
      benchmark::RegisterBenchmark((std::string("solve/") + f.name + "/" + form).c_str(), body, f,
                                   true);
  }
  return 0;
}();

}  // namespace
