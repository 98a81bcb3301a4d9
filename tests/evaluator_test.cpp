#include "formula/evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/number_format.h"
#include "tests/support/formula_generators.h"

namespace tram {
namespace {

// ---------------------------------------------------------------------------
// Forward evaluation

struct ForwardCase {
  const char* formula;
  int independent_count;
  std::vector<float> x;  // X(1), X(2), ...
  const char* value;     // in the standard number format, without blanks
  int flag;
};

void check_forward(const ForwardCase& c) {
  const EvaluationResult r = evaluate_formula(c.formula, c.x, c.independent_count);
  EXPECT_EQ(format_number_bare(r.value), c.value) << c.formula;
  EXPECT_EQ(r.flag, c.flag) << c.formula;
}

TEST(EvaluatorForward, WorkedExamples) {
  const ForwardCase cases[] = {
      {"\\1\\M/2/B", 2, {3}, "6", 0},
      {"\\1\\M/-3/C", 2, {3}, "6", 0},  // subtracting -3
      {"\\1\\MD", 2, {0}, "0", 3},
      {"\\1\\MD", 2, {3}, "0.3333333", 0},
      {"\\1\\MH", 2, {0.5f}, "-0.6931472", 0},
      {"\\1\\MJ\\2\\MN", 2, {5, 0}, "1E+38", 0},
      {"\\1\\MJ\\2\\MN", 2, {-5, 0}, "-1E+38", 0},
      {"\\1\\MJ\\2\\MN", 2, {0, 0}, "0", 3},
      {"\\1\\MJ\\2\\MKJ\\3\\MJ\\4\\MKP", 4, {3, 2, 7, 5}, "2", 0},
      {"\\1\\MJ\\2\\MJ\\3\\MKP", 4, {3, 2, 7, 5}, "-15", 0},
      {"\\1\\MJ\\2\\MPH", 4, {3, 2, 7, 5}, "1.791759", 0},
      {"\\1\\MHJ\\2\\MP", 4, {3, 2, 7, 5}, "2.197225", 0},
  };
  for (const auto& c : cases)
    check_forward(c);
}

TEST(EvaluatorForward, CodesGuardsAndClamps) {
  const ForwardCase cases[] = {
      // F and G stay between 1E-38 and 1E+38, also beyond the real range.
      {"\\1\\MF", 1, {100}, "1E+38", 0},
      {"\\1\\MF", 1, {-100}, "1E-38", 0},
      {"\\1\\MG", 1, {100}, "1E-38", 0},
      {"\\1\\MG", 1, {-100}, "1E+38", 0},
      {"\\1\\MF", 1, {1}, "2.718282", 0},
      // A guard leaves W unchanged and the evaluation goes on.
      {"\\1\\MH", 1, {0}, "0", 3},
      {"\\1\\MH", 1, {-1}, "-1", 3},
      {"\\1\\MH/2/B", 1, {-1}, "-2", 3},
      {"\\1\\M/-1/E", 1, {0}, "0", 3},
      {"\\1\\M/2/E", 1, {-3}, "9", 0},     // an integer power of a negative base
      {"\\1\\M/0.5/E", 1, {-4}, "-4", 3},  // a non-integer one has no value
      // I: the constant raised to the value.
      {"\\1\\M/10/I", 1, {2}, "100", 0},
      {"\\1\\M/2/I", 1, {-1}, "0.5", 0},
      {"\\1\\M/0/I", 1, {-1}, "-1", 3},
      {"\\1\\M/-8/I", 1, {0.5f}, "0.5", 3},
      // Two-operand guards: form A keeps the left operand, form B the right.
      {"\\1\\MJ\\2\\ML", 2, {0, -1}, "0", 3},
      {"\\1\\MJ\\2\\ML", 2, {-8, 0.5f}, "-8", 3},
      {"\\3\\MJ\\1\\MJ\\2\\MKL", 3, {1, 2, 0}, "0", 3},
      {"\\1\\MJ\\2\\MKJ\\3\\ML", 3, {0, 0, -1}, "-1", 3},
      {"\\1\\MJ\\2\\MKJ\\3\\MN", 3, {1, 1, 0}, "0", 3},
      {"\\1\\MJ\\2\\MKJ\\3\\MN", 3, {1, 4, 0}, "-1E+38", 0},
      // Results beyond the real range count as infinitely large.
      {"\\1\\M/1E+30/B", 1, {1e30f}, "1E+38", 0},
      {"\\1\\M/-1E+30/B", 1, {1e30f}, "-1E+38", 0},
      {"\\1\\MJ\\2\\MP", 2, {1e30f, 1e30f}, "1E+38", 0},
      {"\\1\\MJ\\2\\MK", 2, {-3e38f, 3e38f}, "-1E+38", 0},
      {"\\1\\MJ\\2\\ML", 2, {10, 50}, "1E+38", 0},
      {"\\1\\MJ\\2\\MN", 2, {1e30f, 1e-30f}, "1E+38", 0},
      {"\\1\\M/1E-45/D", 1, {1e-45f}, "1E+38", 0},
      {"\\1\\M/1E+39/C", 1, {0}, "-3.402823E+38", 0},  // the constant saturates
      // Characters of no effect, and the reading of numbers.
      {"\\1\\M /2/ B z", 1, {3}, "6", 0},
      {"\\1\\M/2.5E1/B", 1, {2}, "50", 0},
      {"\\1\\M/ABC/C", 1, {3}, "3", 0},  // no digits: 0
      {"\\1.6\\M", 2, {3, 4}, "4", 0},   // the variable number is rounded
      {"\\0\\M/1/C", 2, {3, 4}, "-1", 0},
      {"\\3\\M", 2, {1, 2, 8}, "8", 0},  // Y has its place
  };
  for (const auto& c : cases)
    check_forward(c);
}

TEST(EvaluatorForward, TextsOutsideTheLanguageGiveFlag3) {
  std::string many_groups = "a";
  for (int i = 0; i < 30; ++i)
    many_groups += "JaK";
  const std::string too_long = "\\1\\M" + std::string(123, ' ');
  const std::string longest = "\\1\\M" + std::string(122, ' ');
  const ForwardCase cases[] = {
      {"\\1\\M/2B", 1, {3}, "3", 3},                 // constant without its closing slash
      {"\\1M", 1, {3}, "0", 3},                      // reference without its closing backslash
      {"\\1\\MJ\\2\\M", 2, {3, 4}, "4", 3},          // J without an operator
      {"/2/BJ\\2\\MK", 2, {3, 4}, "4", 3},           // no left operand
      {"\\1\\M/2J/BK", 2, {3, 4}, "0", 3},           // a constant that spans the J
      {"\\1\\MJ\\2\\MK\\4\\M", 2, {3, 4}, "-1", 3},  // variable 4 is outside
      {"\\-1\\M", 2, {3, 4}, "0", 3},
      {"\\1\\M/1e0/BJ\\2\\MK", 2, {3, 4}, "0", 3},  // lowercase exponent in a left operand
      {many_groups.c_str(), 1, {}, "0", 3},         // more than 25 placeholders
      {too_long.c_str(), 1, {3}, "0", 3},
      {longest.c_str(), 1, {3}, "3", 0},
  };
  for (const auto& c : cases)
    check_forward(c);
}

TEST(EvaluatorForward, ReductionPassesOfTheWorkedExample) {
  FormulaState s(5, 4);
  const float x[] = {3, 2, 7, 5};
  for (int v = 1; v <= 4; ++v)
    s.entered_values[static_cast<std::size_t>(v)][1] = x[v - 1];
  s.case_index = 1;
  s.working_text = "\\1\\MJ\\2\\MKJ\\3\\MJ\\4\\MKP";
  ASSERT_EQ(s.working_text.size(), 22u);

  struct Pass {
    PassResult result;
    const char* text;
    float stored;  // value of the placeholder this pass made
  };
  const Pass passes[] = {
      {PassResult::kReducedGroup, "\\1\\MJ\\2\\MKJaP", 2.0f},
      {PassResult::kReducedGroup, "bJaP", 1.0f},
      {PassResult::kReducedGroup, "c", 2.0f},
      {PassResult::kFinished, "dc", 2.0f},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(reduction_pass(s), passes[i].result) << "pass " << i + 1;
    EXPECT_EQ(s.working_text, passes[i].text) << "pass " << i + 1;
    EXPECT_EQ(s.placeholder_values[static_cast<std::size_t>(i)], passes[i].stored);
    EXPECT_EQ(s.placeholder_count, i + 1);
  }
  EXPECT_EQ(s.work_value, 2.0f);
  EXPECT_EQ(s.result_flag, 0);
}

struct RewriteCase {
  const char* text;
  float x1;
  const char* rewritten;
  int flag;
};

TEST(EvaluatorForward, RewrittenTextKeepsWhatTookNoEffect) {
  const RewriteCase cases[] = {
      {"\\1\\M/2/B", 3, "a", 0},
      {"\\1\\MDK", 2, "aK", 0},
      {"\\1\\MDK", 0, "aDK", 3},  // a code that ends in flag 3 does not move the mark
      {"\\1\\MD/2/BK", 0, "aK", 3},
      {"c", 0, "ac", 0},
      {"", 0, "a", 0},
  };
  for (const auto& c : cases) {
    FormulaState s(2, 1);
    s.entered_values[1][0] = c.x1;
    s.working_text = c.text;
    ASSERT_TRUE(reduce_text(s)) << c.text;
    EXPECT_EQ(s.working_text, c.rewritten) << c.text;
    EXPECT_EQ(s.result_flag, c.flag) << c.text;
  }
}

TEST(EvaluatorForward, ApplyCodeMovesPastArgumentsAndMarksEffect) {
  FormulaState s(2, 1);
  s.entered_values[1][0] = 4;
  s.working_text = "\\1\\M/2/Bz";
  int p = 1;
  int q = 0;
  ASSERT_TRUE(apply_code(s, p, q, 9));
  EXPECT_EQ(p, 3);
  EXPECT_EQ(q, 3);
  EXPECT_EQ(s.current_variable, 1);
  p = 4;
  ASSERT_TRUE(apply_code(s, p, q, 9));
  EXPECT_EQ(s.work_value, 4.0f);
  EXPECT_EQ(q, 4);
  p = 5;
  ASSERT_TRUE(apply_code(s, p, q, 9));
  EXPECT_EQ(p, 7);
  EXPECT_EQ(s.current_constant, 2.0f);
  p = 8;
  ASSERT_TRUE(apply_code(s, p, q, 9));
  EXPECT_EQ(s.work_value, 8.0f);
  EXPECT_EQ(q, 8);
  p = 9;  // z has no effect
  ASSERT_TRUE(apply_code(s, p, q, 9));
  EXPECT_EQ(q, 8);
  p = 5;  // the closing slash must lie within the limit
  EXPECT_FALSE(apply_code(s, p, q, 6));
}

TEST(EvaluatorForward, TermsStartTheirPlaceholdersAgainAndNeverClearTheFlag) {
  FormulaState s(3, 2);
  s.formulas[1] = "\\1\\MJ\\2\\MP";
  s.formulas[2] = "\\1\\MD";
  s.entered_values[1][0] = 3;
  s.entered_values[2][0] = 5;
  for (int round = 0; round < 2; ++round) {
    evaluate_term(s, 1);
    EXPECT_EQ(s.work_value, 15.0f);
    EXPECT_EQ(s.placeholder_count, 2);
    EXPECT_EQ(s.working_text, "ba");
  }
  s.result_flag = 3;
  evaluate_term(s, 1);
  EXPECT_EQ(s.result_flag, 3);
  s.result_flag = 0;
  s.entered_values[1][0] = 0;
  evaluate_term(s, 2);
  EXPECT_EQ(s.result_flag, 3);
  evaluate_term(s, 0);  // no such term
  EXPECT_EQ(s.result_flag, 3);
}

TEST(EvaluatorForward, EnteredValuesHaveRoomForEveryVariableAndY) {
  FormulaState s(3, 5);
  EXPECT_EQ(s.entered_values.size(), 7u);  // rows 0..6: X(1)..X(5) and Y
  EXPECT_EQ(s.term_values.size(), 4u);
  s.entered_values[6][2] = 9;
  s.case_index = 2;
  s.formulas[1] = "\\6\\M";
  evaluate_term(s, 1);
  EXPECT_EQ(s.work_value, 9.0f);
  EXPECT_EQ(s.result_flag, 0);
  s.formulas[1] = "\\7\\M";
  evaluate_term(s, 1);
  EXPECT_EQ(s.result_flag, 3);
  s.result_flag = 0;
  s.formulas[1] = "\\6\\M";
  s.case_index = 7;
  evaluate_term(s, 1);
  EXPECT_EQ(s.result_flag, 3);
}

// ---------------------------------------------------------------------------
// Linear predictor

TEST(EvaluatorPredictor, WithAndWithoutIntercept) {
  struct Case {
    const char* choice;
    float value;
  };
  const Case cases[] = {{"Z", 32.0f}, {"N", 45.0f},  {"n", 45.0f},
                        {"z", 45.0f}, {"Z ", 45.0f}, {"", 45.0f}};
  for (const auto& c : cases) {
    FormulaState s(3, 2);
    s.case_index = 4;
    s.term_values[1][4] = 1;
    s.term_values[2][4] = 10;
    const float coefficients[] = {2, 3, 4};
    linear_predictor(s, coefficients, c.choice);
    EXPECT_EQ(s.work_value, c.value) << '"' << c.choice << '"';
    EXPECT_EQ(s.result_flag, 0);
  }
}

TEST(EvaluatorPredictor, SumsInTheOrderWritten) {
  // 1E+8 + 1 - 1E+8 in single precision: the order of the sums shows.
  FormulaState s(4, 2);
  s.term_values[1][0] = 1e8f;
  s.term_values[2][0] = 1;
  s.term_values[3][0] = -1e8f;
  const float coefficients[] = {0, 1, 1, 1};
  linear_predictor(s, coefficients, "N");
  EXPECT_EQ(s.work_value, 0.0f);
  linear_predictor(s, coefficients, "Z");  // 0*1E+8 + 1*1 + 1*(-1E+8)
  EXPECT_EQ(s.work_value, -1e8f + 1.0f);
}

// ---------------------------------------------------------------------------
// Solving for Y

struct InverseCase {
  const char* formula;
  std::vector<float> x;  // X(1), X(2); Y is variable 3
  float target;
  const char* value;
  int flag;
};

void check_inverse(const InverseCase& c) {
  const EvaluationResult r = solve_formula(c.formula, c.target, c.x, 2);
  EXPECT_EQ(format_number_bare(r.value), c.value) << c.formula << " for " << c.target;
  EXPECT_EQ(r.flag, c.flag) << c.formula << " for " << c.target;
}

TEST(EvaluatorInverse, WorkedExamples) {
  const std::vector<float> x = {4, 2};
  const InverseCase cases[] = {
      {"\\3\\MH", x, 0, "1", 0},
      {"\\3\\MH", x, 100, "1E+38", 0},
      {"\\1\\MJ\\3\\MP", x, 10, "2.5", 0},
      {"\\1\\MJ\\3\\MP", {0, 2}, 10, "10", 3},
      {"\\3\\MJ\\1\\MK", x, 2, "6", 0},
      {"\\1\\MJ\\3\\MK", x, 1, "3", 0},
      {"\\3\\MJ\\1\\MN", x, 3, "12", 0},
      {"\\1\\MJ\\3\\MN", x, 3, "1.333333", 0},
      {"\\3\\MJ\\1\\ML", x, 8, "1.681793", 0},
      {"\\1\\MJ\\3\\ML", x, 8, "1.5", 0},
      {"\\1\\MJ\\3\\MJ\\2\\MPK", x, 10, "-3", 0},
      {"\\3\\MJ\\1\\MJ\\2\\MKP", x, 10, "5", 0},
      {"\\1\\MJ\\2\\MKJ\\3\\MJ\\1\\MPK", x, 10, "-2", 0},
      {"\\3\\MD/0.5/CH", x, 0, "0.6666667", 0},
      {"\\3\\M/10/I", x, 2, "0.30103", 0},
      {"\\3\\M/2/E", x, 9, "3", 0},
      {"\\3\\MF", x, 0.5f, "-0.6931472", 0},
      {"\\3\\MG", x, 0.5f, "0.6931472", 0},
      {"\\3\\MJ\\1\\MKJ\\2\\MP", x, 10, "10", 2},
      {"\\1\\MH", x, 10, "10", 1},
      {"\\3\\MJ\\3\\MP", x, 10, "10", 1},
  };
  for (const auto& c : cases)
    check_inverse(c);
}

TEST(EvaluatorInverse, FailuresOfTheWalk) {
  const std::vector<float> x = {4, 2};
  const InverseCase cases[] = {
      // Guards of the constant codes and of D end the walk.
      {"\\3\\M/0/B", x, 1, "1", 3},
      {"\\3\\MD", x, 0, "0", 3},
      {"\\3\\MD/2/B", x, 0, "0", 3},
      {"\\3\\M/-1/E", x, -1, "-1", 3},
      {"\\3\\M/0/E", x, 5, "5", 3},    // no power undoes ^0
      {"\\3\\M/2/E", x, -4, "-4", 3},  // no real square root
      {"\\3\\M/1/I", x, 2, "2", 3},
      {"\\3\\M/10/I", x, 0, "0", 3},
      {"\\3\\M/2/", x, 1, "1", 3},  // a constant with no code to undo
      {"\\3\\M/2/H/3/", x, 0, "0", 3},
      // F, G and H bounds; e^Y and e^-Y are never at or below 0, so F and G
      // end the walk there, W as it was.
      {"\\3\\MF", x, 0, "0", 3},
      {"\\3\\MG", x, -1, "-1", 3},
      {"\\3\\MF", x, -3, "-3", 3},
      {"\\3\\MG", x, 0, "0", 3},
      {"\\3\\MF/2/B", x, -4, "-2", 3},
      {"\\3\\MF", x, 1e-39f, "-1E+38", 0},  // above 0, below 1E-38
      {"\\3\\MG", x, 1e-39f, "1E+38", 0},
      {"\\3\\MH", x, -3e38f, "0", 0},
      // A negative W is a power's value only where 1/c is an odd whole number.
      {"\\3\\M/0.5/E", x, -1.5f, "-1.5", 3},  // sqrt(Y) is never negative
      {"\\3\\M/0.25/E", x, -2, "-2", 3},
      {"\\3\\M/0.5/E", x, 0, "0", 0},
      {"\\3\\M/0.5/E", x, 1.5f, "2.25", 0},
      {"\\3\\M/0.2/E", x, -2, "-32", 0},  // the fifth root of -32
      {"\\3\\M/1/E", x, -2, "-2", 0},
      {"\\3\\M/3/E", x, -8, "-8", 3},  // 1/3 is no whole power of a negative
      // The placeholder inverses leave W and go on.
      {"\\1\\MJ\\3\\MN", x, 0, "0", 3},
      {"\\1\\MJ\\3\\ML", {1, 2}, 8, "8", 3},
      {"\\1\\MJ\\3\\ML", x, 0, "0", 3},
      {"\\1\\MJ\\3\\MHL", x, -1, "0.3678795", 3},
      {"\\3\\MJ\\1\\MP", {0, 2}, 5, "5", 3},
      {"\\3\\MJ\\1\\ML", {0, 2}, 5, "5", 3},
      {"\\3\\MJ\\2\\ML", {4, -1}, -2, "-2", 3},
      {"\\3\\MJ\\1\\ML", {0.5f, 2}, -1.5f, "-1.5", 3},  // Y^0.5 as for E
      {"\\3\\MJ\\1\\ML", {0.5f, 2}, 1.5f, "2.25", 0},
      {"\\3\\MJ\\1\\ML", {1, 2}, -1.5f, "-1.5", 0},
      {"\\3\\MJ\\2\\MN", {4, 0}, 3, "0", 0},
      // Flags raised while A or B is evaluated stay.
      {"\\1\\MDJ\\3\\MK", {0, 2}, 1, "-1", 3},
      {"\\3\\MJ\\1\\MDK", {0, 2}, 1, "1", 3},
  };
  for (const auto& c : cases)
    check_inverse(c);
}

TEST(EvaluatorInverse, ComplexityCheckOfTheScan) {
  const std::vector<float> x = {4, 2};
  std::string nine = "\\3\\M";
  std::string ten = "\\3\\M";
  for (int i = 0; i < 9; ++i)
    nine += "J\\1\\M";
  for (int i = 0; i < 9; ++i)
    nine += "K";
  for (int i = 0; i < 10; ++i)
    ten += "J\\1\\M";
  for (int i = 0; i < 10; ++i)
    ten += "K";
  const InverseCase cases[] = {
      {nine.c_str(), x, 7, "11", 0},  // Y - (X1 - (X1 - ...)) with 9 X1: Y - X1
      {ten.c_str(), x, 7, "7", 2},    // the tenth J after Y
      // Two J at one nesting count takes precedence over Y twice.
      {"\\3\\MJ\\1\\MKJ\\2\\MPJ\\3\\MK", x, 7, "7", 2},
      {"\\3\\MJ\\1\\MJ\\2\\MKJ\\2\\MKP", x, 7, "7", 2},
  };
  for (const auto& c : cases)
    check_inverse(c);
}

TEST(EvaluatorInverse, FormulasOutsideTheShapeGiveFlag2) {
  const std::vector<float> x = {4, 2};
  const InverseCase cases[] = {
      {"\\3\\MJ\\1\\MKH", x, 1, "1", 2},                 // a code after an operator
      {"\\1\\MJ\\2\\MJ\\3\\MKP", x, 1, "1", 2},          // two groups enclose Y from the left
      {"\\1\\MJ\\3\\MKJ\\2\\MP", x, 1, "1", 2},          // Y in a left operand, then more
      {"\\1\\MJ\\3\\MJ\\2\\MKJ\\1\\MPK", x, 1, "1", 2},  // B operand followed by more
      {"\\3\\MB", x, 1, "1", 2},                         // a constant code without its constant
      {"\\3\\M/2/BB", x, 1, "1", 2},
      {"\\3\\M/2/DB", x, 1, "1", 2},  // the constant is not right before B
      {"\\3\\M/2//3/B", x, 1, "1", 2},
      {"\\3\\M/2/D/3/B", x, 1, "1", 2},
      {"\\3\\H", x, 1, "1", 2},  // a reference without M
      {"\\3\\MM", x, 1, "1", 2},
      {"\\3\\MK", x, 1, "1", 2},  // an operator without a J
      {"\\3\\MJ", x, 1, "1", 2},  // a J without an operator
      {"\\3\\Ma", x, 1, "1", 2},
      {"\\3\\M/2", x, 1, "1", 2},        // unclosed constant
      {"\\3\\MJ\\1M", x, 1, "1", 2},     // unclosed reference
      {"\\3\\MJ\\9\\MK", x, 1, "1", 2},  // variable 9 has no place
      {"\\3\\M/2K/B", x, 1, "1", 2},     // an operator inside a constant
      // Characters of no effect where the walk would read them.
      {"\\1\\MJ\\3\\MK ", x, 1, "1", 2},
      {"\\3\\MJ\\1\\M K", x, 1, "1", 2},
      {" \\1\\MJ\\2\\MKJ\\3\\MDJ\\1\\MPK", x, 1, "1", 2},  // A's placeholder cuts into D
      {"\\1\\MJ\\2\\MK J\\3\\MDJ\\1\\MPK", x, 1, "1", 2},
      // A lowercase exponent misleads the search for a left operand.
      {"\\3\\MJ\\1\\M/1e0/BJ\\2\\MKK", x, 1, "1", 2},
  };
  for (const auto& c : cases)
    check_inverse(c);
}

TEST(EvaluatorInverse, FormulasOfTheShapeWithUnusualSpelling) {
  const std::vector<float> x = {4, 2};
  const InverseCase cases[] = {
      {"\\3\\M H", x, 0, "1", 0},
      {"\\3\\M /2/ B", x, 10, "5", 0},
      {"\\3\\MJ\\1\\MK ", x, 2, "6", 0},
      {"\\1\\M J\\3\\MK", x, 1, "3", 0},
      {"\\3\\M/2/B/3/C", x, 1, "2", 0},
      {" \\1\\MJ\\2\\MKJ\\3\\M J\\1\\MPK", x, 10, "-2", 0},
      {" \\1\\MJ\\2\\MKJ\\3\\MJ\\1\\MPK", x, 1, "0.25", 0},
      {"\\1\\MJ\\2\\MK J\\3\\MJ\\1\\MPK", x, 1, "0.25", 0},
      {" \\1\\MJ\\2\\MKJ\\3\\MD J\\1\\MPK", x, 1, "4", 0},
      {" \\1\\MJ\\3\\MJ\\2\\MPK", x, 10, "-3", 0},
      {"\\1\\M J\\3\\MJ\\2\\MPK", x, 10, "-3", 0},
      {"\\3\\M/3/B/2/", x, 1, "1", 3},  // a trailing constant: the walk reports it
      {"\\3\\MJ\\1\\M/1e1/BK", x, 2, "42", 0},
      {"\\3\\MJ\\1\\MJ\\2\\MPHK", x, 1, "3.079442", 0},  // B with a code after its group
      {"\\1\\MJ\\2\\MPHJ\\3\\MK", x, 1, "1.079442", 0},
      {"aJ\\3\\MK", x, 1, "-1", 0},  // a placeholder left over from earlier: 0
  };
  for (const auto& c : cases)
    check_inverse(c);
}

TEST(EvaluatorInverse, PrefixAndSuffixSteps) {
  struct Case {
    const char* formula;
    const char* dependent_text;
    int placeholder_count;
  };
  const Case cases[] = {
      {"\\1\\MJ\\3\\MK", "aJ\\3\\MK", 2},  // the prefix step leaves one number out
      {"\\1\\MJ\\3\\MJ\\2\\MPK", "aJ\\3\\MJcPK", 3},
      {"\\3\\MJ\\1\\MJ\\2\\MKP", "\\3\\MJbaP", 2},
      {"\\1\\MJ\\2\\MKJ\\3\\MJ\\1\\MPK", "baJ\\3\\MdPK", 4},
  };
  for (const auto& c : cases) {
    FormulaState s(1, 2);
    s.formulas[1] = c.formula;
    s.entered_values[1][0] = 4;
    s.entered_values[2][0] = 2;
    s.work_value = 10;
    invert_dependent(s);
    EXPECT_EQ(s.dependent_text, c.dependent_text) << c.formula;
    EXPECT_EQ(s.placeholder_count, c.placeholder_count) << c.formula;
    EXPECT_EQ(s.result_flag, 0) << c.formula;
  }
}

TEST(EvaluatorInverse, LeavesAFlagAndTheEntryValueAsTheyWere) {
  FormulaState s(3, 2);
  s.formulas[3] = "\\3\\MJ\\1\\MK";
  s.entered_values[1][0] = 4;
  s.result_flag = 3;
  s.work_value = 2;
  invert_dependent(s);
  EXPECT_EQ(s.result_flag, 3);
  EXPECT_EQ(s.work_value, 6.0f);
  s.result_flag = 0;
  s.formulas[3] = "\\1\\MH";
  s.work_value = 2;
  invert_dependent(s);
  EXPECT_EQ(s.result_flag, 1);
  EXPECT_EQ(s.work_value, 2.0f);
}

TEST(EvaluatorInverse, CaseChainFromTermsToY) {
  FormulaState s(3, 1);
  s.formulas[1] = "\\1\\M";
  s.formulas[2] = "\\1\\M/2/E";
  s.formulas[3] = "\\2\\MH";  // ln Y
  s.case_index = 3;
  s.entered_values[1][3] = 2;
  const float coefficients[] = {1, 2, 3};
  evaluate_case(s, coefficients, "N");
  EXPECT_EQ(s.term_values[1][3], 2.0f);
  EXPECT_EQ(s.term_values[2][3], 4.0f);
  EXPECT_EQ(s.result_flag, 0);
  EXPECT_EQ(s.work_value, std::exp(17.0f));
  // A flag 3 of a term is seen at the end of the chain.
  s.formulas[2] = "\\1\\MD";
  s.entered_values[1][3] = 0;
  evaluate_case(s, coefficients, "N");
  EXPECT_EQ(s.result_flag, 3);
}

TEST(EvaluatorInverse, ShapeCheckOnItsOwn) {
  EXPECT_TRUE(solvable_shape("\\3\\M", 2));
  EXPECT_TRUE(solvable_shape("\\1\\MJ\\3\\MD/2/BJ\\2\\MKP", 2));
  EXPECT_FALSE(solvable_shape("\\1\\MJ\\3\\MD/2/BJ\\2\\MKPH", 2));
  EXPECT_FALSE(solvable_shape("\\1\\MJ\\2\\MK", 2));  // no Y
  EXPECT_FALSE(solvable_shape("", 2));
}

// ---------------------------------------------------------------------------
// Randomized texts

constexpr std::uint32_t kSeed = 19830521;

// Each text ends with a value or a flag; flags 1 and 2 of the inversion do
// not depend on the values. Returns the flag of the first inversion.
int check_any_text(const std::string& text) {
  const std::vector<float> x1 = {4, 2, 7};
  const std::vector<float> x2 = {-0.5f, 0, 1e30f};
  for (const auto& x : {x1, x2}) {
    const EvaluationResult f = evaluate_formula(text, x, 2);
    EXPECT_TRUE(f.flag == 0 || f.flag == 3) << text;
    EXPECT_TRUE(std::isfinite(f.value)) << text;
  }
  int structural = -1;
  int first_flag = -1;
  for (const auto& x : {x1, x2}) {
    for (const float target : {1.0f, -3.0f, 0.0f}) {
      const EvaluationResult r = solve_formula(text, target, x, 2);
      EXPECT_TRUE(r.flag >= 0 && r.flag <= 3) << text;
      EXPECT_TRUE(std::isfinite(r.value)) << text;
      const int s = r.flag == 1 || r.flag == 2 ? r.flag : 0;
      if (structural < 0) structural = s, first_flag = r.flag;
      EXPECT_EQ(s, structural) << text << " for " << target;
    }
  }
  return first_flag;
}

TEST(EvaluatorRandom, ArbitraryTextsEndWithAValueOrAFlag) {
  std::mt19937 rng(kSeed);
  for (int i = 0; i < 20000; ++i) {
    check_any_text(random_text(rng));
    if (HasFailure()) break;
  }
}

TEST(EvaluatorRandom, DamagedFormulasEndWithAValueOrAFlag) {
  std::mt19937 rng(kSeed + 1);
  Generator gen(rng, {4, 2});
  static const std::string alphabet = "\\/0123456789.-EMBCDFGHIJKLNPabz ";
  int solved = 0;
  for (int i = 0; i < 10000 && !HasFailure(); ++i) {
    std::string text =
        i % 2 == 0 ? shape_formula(gen).formula : gen.combine(gen.operand(3), gen.operand(3)).text;
    const int edits = gen.uniform(0, 3);
    for (int k = 0; k < edits && !text.empty(); ++k) {
      const auto at = static_cast<std::size_t>(gen.uniform(0, static_cast<int>(text.size()) - 1));
      const char c = alphabet[static_cast<std::size_t>(gen.uniform(0, 31))];
      switch (gen.uniform(0, 2)) {
        case 0:
          text.erase(at, 1);
          break;
        case 1:
          text.insert(at, 1, c);
          break;
        default:
          text[at] = c;
      }
    }
    if (text.size() > kMaxFormulaLength) text.resize(kMaxFormulaLength);
    if (check_any_text(text) == 0) ++solved;
  }
  EXPECT_GT(solved, 1000);  // the walk was reached often enough
}

TEST(EvaluatorRandom, ReductionAgreesWithTheExpressionTree) {
  std::mt19937 rng(kSeed + 2);
  const std::vector<float> x = {3, 0.5f, -2, 0};
  Generator gen(rng, x);
  int compared = 0;
  for (int i = 0; i < 5000; ++i) {
    const Expression e = gen.operand(4);
    if (e.text.size() > kMaxFormulaLength) continue;
    const EvaluationResult r = evaluate_formula(e.text, x, 4);
    ASSERT_EQ(r.flag, e.flag ? 3 : 0) << e.text;
    ASSERT_EQ(r.value, e.value) << e.text;
    ++compared;
  }
  EXPECT_GT(compared, 2500);
}

TEST(EvaluatorRandom, FormulasOfTheShapeAreSolved) {
  std::mt19937 rng(kSeed + 3);
  const std::vector<float> x = {1.5f, 2.5f};
  Generator gen(rng, x);
  int solved = 0;
  int refused = 0;
  for (int i = 0; i < 6000; ++i) {
    ShapeFormula f = shape_formula(gen);
    if (i % 3 == 0) {
      // Blanks leave the forward value alone; where the shape check lets
      // them through, the inversion must still be right.
      f.formula = with_blanks(f.formula, gen);
      if (!solvable_shape(f.formula, 2)) {
        ++refused;
        ASSERT_EQ(solve_formula(f.formula, 1.0f, x, 2).flag, 2) << f.formula;
        continue;
      }
    }
    if (f.formula.size() > kMaxFormulaLength) continue;
    ASSERT_TRUE(solvable_shape(f.formula, 2)) << f.formula;
    const float y0 = static_cast<float>(gen.uniform(1, 40)) / 8.0f;
    const std::vector<float> at_y0 = {x[0], x[1], y0};
    const EvaluationResult t = evaluate_formula(f.formula, at_y0, 2);
    const EvaluationResult found = solve_formula(f.formula, t.value, x, 2);
    ASSERT_NE(found.flag, 1) << f.formula;
    ASSERT_NE(found.flag, 2) << f.formula;
    // Saturated or extreme steps have no usable inverse; compare the rest.
    auto moderate = [&](const std::string& part, const std::vector<float>& values) {
      if (part.empty()) return true;
      const EvaluationResult r = evaluate_formula(part, values, 2);
      const float m = std::fabs(r.value);
      return r.flag == 0 && m < 1e3f && (m == 0.0f || m > 1e-3f);
    };
    if (t.flag != 0 || found.flag != 0 || !moderate(f.formula, at_y0) || !moderate(f.a, x) ||
        !moderate(f.b, x) || !moderate(f.y, at_y0)) {
      continue;
    }
    const std::vector<float> at_found = {x[0], x[1], found.value};
    const EvaluationResult back = evaluate_formula(f.formula, at_found, 2);
    if (back.flag != 0) continue;
    ASSERT_NEAR(back.value, t.value, 1e-3f * (1.0f + std::fabs(t.value)))
        << f.formula << " Y0 " << y0 << " Y " << found.value;
    ++solved;
  }
  EXPECT_GT(solved, 1000);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace tram
