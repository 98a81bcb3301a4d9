#include "formula/compiled_formula.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formula/notation.h"
#include "tests/support/formula_generators.h"

namespace tram {
namespace {

// The compiled form must give the reduction's value bit for bit (a NaN or
// a negative zero included) and its flag.
::testing::AssertionResult same(const EvaluationResult& compiled,
                                const EvaluationResult& reduction) {
  if (std::bit_cast<std::uint32_t>(compiled.value) ==
          std::bit_cast<std::uint32_t>(reduction.value) &&
      compiled.flag == reduction.flag) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "compiled " << compiled.value << " flag " << compiled.flag << ", reduction "
         << reduction.value << " flag " << reduction.flag;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Values that reach the guards, the clamps and the edges of the range.
const std::vector<std::vector<float>> kValueSets = {
    {4, 2, 7},
    {-0.5f, 0, 1e30f},
    {0, 0, 0},
    {kNaN, kInf, -kInf},
    {1e-45f, -3e38f, 1},
    {},
    {1.5f, -2, 0.25f, 9, -1e-3f},  // beyond independent_count + 1: rows grow
    {0.5f, 0.2f, -1.5f},           // even and odd whole 1/X for Y^X
};

// Every way in: forward and solve, for every value set, the given numbers
// of independent variables and several targets. Returns false at the first
// disagreement.
bool agrees_on(const std::string& text, std::initializer_list<int> independent_counts = {2, 0}) {
  for (const int n : independent_counts) {
    const CompiledFormula compiled(text, n);
    for (const auto& x : kValueSets) {
      EXPECT_TRUE(same(compiled.evaluate(x), evaluate_formula(text, x, n)))
          << '"' << text << "\" forward, n " << n;
      for (const float target : {1.0f, -3.0f, 0.0f, 1e38f, kNaN}) {
        EXPECT_TRUE(same(compiled.solve(target, x), solve_formula(text, target, x, n)))
            << '"' << text << "\" solved for " << target << ", n " << n;
      }
      if (::testing::Test::HasFailure()) return false;
    }
  }
  return true;
}

TEST(CompiledFormula, AgreesOnTheWorkedExamplesAndTheirEdges) {
  std::string many_groups = "a";
  for (int i = 0; i < 30; ++i)
    many_groups += "JaK";
  const std::string texts[] = {
      "\\1\\M/2/B", "\\1\\M/-3/C", "\\1\\MD", "\\1\\MH", "\\1\\MJ\\2\\MN",
      "\\1\\MJ\\2\\MKJ\\3\\MJ\\4\\MKP", "\\1\\MJ\\2\\MJ\\3\\MKP", "\\1\\MJ\\2\\MPH",
      "\\1\\MHJ\\2\\MP", "\\3\\MH", "\\1\\MJ\\3\\MP", "\\3\\MJ\\1\\MK", "\\1\\MJ\\3\\MN",
      "\\3\\MJ\\1\\ML", "\\1\\MJ\\3\\ML", "\\1\\MJ\\3\\MJ\\2\\MPK", "\\3\\MJ\\1\\MJ\\2\\MKP",
      "\\1\\MJ\\2\\MKJ\\3\\MJ\\1\\MPK", "\\3\\MD/0.5/CH", "\\3\\M/10/I", "\\3\\M/2/E", "\\3\\MF",
      "\\3\\MG", "\\3\\MJ\\1\\MKJ\\2\\MP", "\\3\\MJ\\3\\MP", "\\3\\M/2//3/B", "\\3\\M/3/B/2/",
      "aJ\\3\\MK", "\\1\\M /2/ B z", "\\1.6\\M", "\\0\\M/1/C", "\\-1\\M", "\\1\\M/2B", "\\1M",
      "/2/BJ\\2\\MK", "\\1\\M/2J/BK", "MB/2/", "B", "", "J", "K", many_groups,
      // Codes of a final pass that fail leave more of A or B in the
      // dependent text than when they succeed.
      "\\1\\MDJ\\3\\MK", "\\3\\MJ\\1\\MDK", "\\1\\MDDJ\\3\\MDJ\\1\\MPK",
      "\\1\\MHHHJ\\3\\M/2/BJ\\2\\MKP", "\\1\\MJ\\2\\MKDJ\\3\\MJ\\1\\MHPK", "\\1\\M/-1/EJ\\3\\MF",
      "\\3\\MJ\\1\\MJ\\2\\MKHHP",
      // Inverses with no real solution: e^Y at or below 0, an even root of
      // a negative value.
      "\\3\\MF/2/B", "\\3\\MGJ\\1\\MP", "\\3\\M/0.5/E", "\\3\\M/0.25/E/3/C", "\\3\\M/0.2/E",
      "\\3\\MJ\\2\\MLJ\\1\\MK",
      // Longer than a formula may be.
      "\\1\\M" + std::string(123, ' '), "\\3\\M" + std::string(123, ' ')};
  for (const std::string& text : texts)
    ASSERT_TRUE(agrees_on(text, {2, 0, 1, 4}));
}

TEST(CompiledFormula, AgreesOnArbitraryTexts) {
  std::mt19937 rng(20240517);
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(agrees_on(random_text(rng)));
}

TEST(CompiledFormula, AgreesOnExpressionsAndDependentFormulas) {
  std::mt19937 rng(20240518);
  Generator gen(rng, {4, 2});
  static const std::string alphabet = "\\/0123456789.-EMBCDFGHIJKLNPabz ";
  for (int i = 0; i < 800; ++i) {
    std::string text = i % 3 == 0   ? shape_formula(gen).formula
                       : i % 3 == 1 ? gen.operand(4).text
                                    : with_blanks(shape_formula(gen).formula, gen);
    // Damaged copies reach the texts near the language.
    if (i % 2 == 1 && !text.empty()) {
      const auto spot = static_cast<std::size_t>(gen.uniform(0, static_cast<int>(text.size()) - 1));
      text[spot] = alphabet[static_cast<std::size_t>(gen.uniform(0, 31))];
    }
    ASSERT_TRUE(agrees_on(text));
  }
}

// The module data of one run of the prediction module, case after case:
// what one evaluation leaves (placeholders, the last constant and variable)
// is what the next one may read, so both forms must leave the same.
void expect_same_state(const FormulaState& compiled, const FormulaState& reduction,
                       const std::string& where) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(compiled.work_value),
            std::bit_cast<std::uint32_t>(reduction.work_value))
      << where;
  EXPECT_EQ(compiled.result_flag, reduction.result_flag) << where;
  EXPECT_EQ(compiled.current_variable, reduction.current_variable) << where;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(compiled.current_constant),
            std::bit_cast<std::uint32_t>(reduction.current_constant))
      << where;
  EXPECT_EQ(compiled.placeholder_count, reduction.placeholder_count) << where;
  for (std::size_t k = 0; k < compiled.placeholder_values.size(); ++k) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(compiled.placeholder_values[k]),
              std::bit_cast<std::uint32_t>(reduction.placeholder_values[k]))
        << where << ", placeholder " << k;
  }
  for (std::size_t t = 0; t < compiled.term_values.size(); ++t) {
    for (std::size_t c = 0; c < kCaseCount; ++c) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(compiled.term_values[t][c]),
                std::bit_cast<std::uint32_t>(reduction.term_values[t][c]))
          << where << ", term " << t << " case " << c;
    }
  }
}

TEST(CompiledFormulas, CaseChainLeavesTheModuleDataAsTheReductionDoes) {
  std::mt19937 rng(20240519);
  Generator gen(rng, {3, 0.5f});
  const float values[] = {3, 0.5f, -2, 0, 1e-3f, 50, -0.25f, kNaN, 1e30f};
  for (int run = 0; run < 1000; ++run) {
    const int nv = gen.uniform(1, 5);
    const int n = gen.uniform(0, 3);
    FormulaState reduction(nv, n);
    for (int k = 1; k <= nv; ++k) {
      std::string& f = reduction.formulas[static_cast<std::size_t>(k)];
      switch (gen.uniform(0, 3)) {
        case 0:
          f = random_text(rng);
          break;
        case 1:
          f = gen.operand(3).text;
          break;
        default:
          f = shape_formula(gen).formula;
      }
    }
    FormulaState compiled_state = reduction;
    const CompiledFormulas compiled(compiled_state);
    std::vector<float> coefficients(static_cast<std::size_t>(gen.uniform(0, nv)));
    for (float& c : coefficients)
      c = values[gen.uniform(0, 6)];
    const char* choice = gen.uniform(0, 1) == 0 ? "Z" : "N";
    for (int step = 0; step < 8; ++step) {
      // As the dialogs do: values typed for a case, the flag cleared (not
      // always, so a flag left standing is carried too).
      const int case_index = step == 7 ? 7 : gen.uniform(0, kCaseCount - 1);
      for (FormulaState* s : {&reduction, &compiled_state})
        s->case_index = case_index;
      for (std::size_t v = 0; v < reduction.entered_values.size(); ++v) {
        if (case_index >= kCaseCount || gen.uniform(0, 2) == 0) continue;
        const float x = values[gen.uniform(0, 8)];
        reduction.entered_values[v][static_cast<std::size_t>(case_index)] = x;
        compiled_state.entered_values[v][static_cast<std::size_t>(case_index)] = x;
      }
      if (gen.uniform(0, 3) != 0) reduction.result_flag = compiled_state.result_flag = 0;
      evaluate_case(reduction, coefficients, choice);
      evaluate_case(compiled_state, compiled, coefficients, choice);
      std::string where = "run " + std::to_string(run) + " step " + std::to_string(step);
      for (int k = 1; k <= nv; ++k)
        where += " [" + reduction.formulas[static_cast<std::size_t>(k)] + "]";
      expect_same_state(compiled_state, reduction, where);
      if (HasFailure()) return;
    }
  }
}

// A formula whose codes read the variable or constant register before it
// sets them reads what the formula before it left there; the compiled form
// must read the same whether that is what it was compiled for (0) or not.
TEST(CompiledFormulas, RegistersLeftByTheFormulaBefore) {
  const std::string before[] = {"\\1\\M",     "\\2\\M/3/B", "\\0\\M/-0.5/C",
                                "\\2\\M/0/C", "\\9\\M",     "/2/"};
  const std::string after[] = {"M",         "MH",        "\\1\\MB",         "\\1\\ME",
                               "MJ\\1\\MK", "\\1\\MJMP", "\\1\\MJ\\2\\MCK", "/4/MB"};
  for (const std::string& first : before) {
    for (const std::string& second : after) {
      for (const int case_index : {0, 3}) {
        FormulaState reduction(3, 1);
        reduction.formulas[1] = first;
        reduction.formulas[2] = second;
        reduction.formulas[3] = "\\2\\MJ" + second + "P";
        for (std::size_t v = 0; v < reduction.entered_values.size(); ++v)
          reduction.entered_values[v][static_cast<std::size_t>(case_index)] =
              1.5f + static_cast<float>(v);
        reduction.case_index = case_index;
        FormulaState compiled_state = reduction;
        const CompiledFormulas compiled(compiled_state);
        const std::vector<float> coefficients = {0.5f, 2};
        evaluate_case(reduction, coefficients, "N");
        evaluate_case(compiled_state, compiled, coefficients, "N");
        expect_same_state(compiled_state, reduction, "[" + first + "] then [" + second + "]");
        if (HasFailure()) return;
      }
    }
  }
}

TEST(CompiledFormulas, TermAndFormulaNumbersOutsideTheTable) {
  FormulaState reduction(3, 2);
  reduction.formulas[1] = "\\1\\MJ\\2\\MP";
  reduction.formulas[3] = "\\3\\MH";
  reduction.placeholder_count = 5;
  FormulaState compiled_state = reduction;
  const CompiledFormulas compiled(compiled_state);
  for (const int term : {0, 21, -1}) {
    evaluate_term(reduction, term);
    compiled.evaluate_term(compiled_state, term);
    expect_same_state(compiled_state, reduction, "term " + std::to_string(term));
    EXPECT_EQ(compiled_state.result_flag, kFlagUndefined);
  }
  for (const int nv : {0, 21}) {
    reduction.variable_count = compiled_state.variable_count = nv;
    reduction.result_flag = compiled_state.result_flag = 0;
    invert_dependent(reduction);
    compiled.invert_dependent(compiled_state);
    expect_same_state(compiled_state, reduction, "variable_count " + std::to_string(nv));
    EXPECT_EQ(compiled_state.result_flag, kFlagTooComplex);
  }
}

TEST(FormulaArguments, ReadFromLeftToRight) {
  const std::vector<FormulaArgument> a = read_arguments("\\1\\MJ/2.5/B\\x\\ /3");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].delimiter, '\\');
  EXPECT_EQ(a[0].position, 1);
  EXPECT_EQ(a[0].body, "1");
  EXPECT_TRUE(a[0].closed);
  EXPECT_EQ(a[1].delimiter, '/');
  EXPECT_EQ(a[1].position, 6);
  EXPECT_EQ(a[1].body, "2.5");
  EXPECT_EQ(a[2].body, "x");
  EXPECT_EQ(a[3].position, 16);
  EXPECT_FALSE(a[3].closed);
  EXPECT_TRUE(read_arguments("MHJK").empty());
  // A backslash inside a constant belongs to the constant.
  const std::vector<FormulaArgument> b = read_arguments("/1\\/\\2\\");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].body, "1\\");
  EXPECT_EQ(b[1].body, "2");
}

}  // namespace
}  // namespace tram
