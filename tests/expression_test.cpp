/*
 * Compiles infix expressions to the formula notation and checks the outcome three ways: the
 * formula's value against the same arithmetic written by hand in double, Y recovered from that
 * value, or the exact refusal. Rows of the accepted tables go through compile_or_fail and then
 * expect_same_values, which evaluates through value_of; the dependent-column test also feeds each
 * value to solve_formula and expects the starting Y back. Rows of the refused tables go through
 * expect_refusals, which pins both the character position and the message. The roles decide where
 * Y may stand: nowhere in a term, exactly once in a dependent column, anywhere in a formula to
 * look at. Most tables share kNames, so in pinned formulas \1 is HOURS, \2 is TEMP and \3 is
 * CELLS, and each backslash is doubled by the C++ literal.
 */
#include "formula/expression.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/number_format.h"
#include "formula/evaluator.h"

namespace tram {
namespace {

// The project of most cases: X1 = HOURS, X2 = TEMP, Y = CELLS.
const ExpressionNames kNames{{"HOURS", "TEMP"}, "CELLS"};

// One value for each of the three variables, in the order value_of hands them to the evaluator, so
// {2, 3, 5} in a table reads as X1 = 2, X2 = 3, Y = 5.
struct Point {
  double x1, x2, y;
};

// Points where every expression of the tables is defined and no result is
// near a bound of the notation (1E+38, 1E-38).
const std::vector<Point> kPoints = {
    {2, 3, 5}, {0.5, 1.75, 0.8}, {7.25, 0.3, 12.5}, {1.1, 4.2, 2.6}, {3.3, 0.9, 1.6}};

using Reference = std::function<double(const Point&)>;

// The expression in double, written out by hand.
struct Case {
  const char* expression;
  // Receives a point already rounded by as_floats but computes in double, so its own rounding is
  // far below the tolerance.
  Reference reference;
  // Null leaves the notation open and checks values alone, for rows where more than one spelling
  // would be acceptable.
  const char* formula = nullptr;  // the notation, where it is worth pinning
  // A row replaces these when its expression is undefined or too large at the usual points.
  std::vector<Point> points = kPoints;
};

// The notation agrees with the expression to single precision: a relative
// difference of a few units in the last place of a float.
constexpr double kTolerance = 1e-6;

// Evaluates in single precision, as the formula itself is evaluated. Y goes in the third slot,
// after the two independent variables that the 2 stands for, which is why pinned formulas call it
// \3.
float value_of(const std::string& formula, const Point& p) {
  const float variables[] = {static_cast<float>(p.x1), static_cast<float>(p.x2),
                             static_cast<float>(p.y)};
  const EvaluationResult r = evaluate_formula(formula, variables, 2);
  // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value. The
  // value is returned even when the flag is wrong, and the caller's comparison then reports on its
  // own.
  EXPECT_EQ(r.flag, kFlagNone) << formula;
  return r.value;
}

// The points are floats, so that both sides start from the same values.
Point as_floats(const Point& p) {
  // Each value goes to float and back to double: 1.1 becomes 1.1000000238418579, and the casts in
  // value_of then change nothing. Without this the two sides would start about 2.4e-8 apart, a gap
  // that steep functions and near-equal differences enlarge.
  return {static_cast<float>(p.x1), static_cast<float>(p.x2), static_cast<float>(p.y)};
}

// Returns the formula, or an empty string once a refusal has been recorded as a failure. An
// accepted formula must not be empty, so a caller can tell the two apart by that alone.
std::string compile_or_fail(const Case& c, ExpressionRole role) {
  const CompiledExpression compiled = compile_expression(c.expression, kNames, role);
  if (compiled.error) {
    // Non-fatal, so one refused row does not keep the rest of its table from being tried.
    ADD_FAILURE() << c.expression << ": " << describe(*compiled.error);
    return "";
  }
  EXPECT_FALSE(compiled.formula.empty());
  EXPECT_LE(compiled.formula.size(), kMaxFormulaLength);
  // The null test has to come first: comparing a std::string with a null character pointer is
  // undefined behaviour.
  if (c.formula) {
    EXPECT_EQ(compiled.formula, c.formula) << c.expression;
  }
  return compiled.formula;
}

// Compares the compiled formula with the reference at each point of the row. Agreement at several
// unrelated points makes it unlikely that swapped operands or a lost sign go unnoticed, which a
// single point could hide.
void expect_same_values(const Case& c, const std::string& formula) {
  for (const Point& given : c.points) {
    const Point p = as_floats(given);
    const double expected = c.reference(p);
    const double actual = value_of(formula, p);
    // The tolerance scales with the result: 10^HOURS at 2 gives 100 and allows 1e-4. The absolute
    // value keeps the bound positive for negative results such as -HOURS. A reference of exactly 0
    // would leave no room at all, so points should avoid it.
    EXPECT_NEAR(actual, expected, kTolerance * std::fabs(expected))
        << c.expression << " as " << formula << " at X1 = " << p.x1 << ", X2 = " << p.x2
        << ", Y = " << p.y;
  }
}

// ---------------------------------------------------------------------------
// Terms: any expression without Y

TEST(Expression, TermsEvaluateAsWritten) {
  using std::exp, std::log, std::pow, std::sqrt;
  // The pinned formulas read left to right, each step acting on the value so far. A sum is written
  // as a difference: HOURS+TEMP multiplies TEMP by -1 with /-1/B and subtracts it with K, so 2 and
  // 3 give 2 - (-3) = 5. Likewise 2*HOURS + 1 at 2 is doubled by /2/B and has -1 taken away by
  // /-1/C, giving 5. A negative power is a positive one followed by the reciprocal D: HOURS^-2
  // goes from 2 to 4 to 0.25.
  const Case cases[] = {
      {"HOURS", [](const Point& p) { return p.x1; }, "\\1\\M"},
      {"ln(HOURS)", [](const Point& p) { return log(p.x1); }, "\\1\\MH"},
      {"1/HOURS", [](const Point& p) { return 1 / p.x1; }, "\\1\\MD"},
      {"HOURS^2", [](const Point& p) { return p.x1 * p.x1; }, "\\1\\M/2/E"},
      {"HOURS*TEMP", [](const Point& p) { return p.x1 * p.x2; }, "\\1\\MJ\\2\\MP"},
      {"HOURS/TEMP", [](const Point& p) { return p.x1 / p.x2; }, "\\1\\MJ\\2\\MN"},
      {"HOURS-TEMP", [](const Point& p) { return p.x1 - p.x2; }, "\\1\\MJ\\2\\MK"},
      {"HOURS+TEMP", [](const Point& p) { return p.x1 + p.x2; }, "\\1\\MJ\\2\\M/-1/BK"},
      {"-HOURS", [](const Point& p) { return -p.x1; }, "\\1\\M/-1/B"},
      {"-HOURS^2", [](const Point& p) { return -(p.x1 * p.x1); }},
      {"2*HOURS + 1", [](const Point& p) { return 2 * p.x1 + 1; }, "\\1\\M/2/B/-1/C"},
      {"1 - HOURS", [](const Point& p) { return 1 - p.x1; }},
      {"3/HOURS", [](const Point& p) { return 3 / p.x1; }, "\\1\\MD/3/B"},
      {"HOURS/4", [](const Point& p) { return p.x1 / 4; }, "\\1\\M/0.25/B"},
      {"HOURS/3", [](const Point& p) { return p.x1 / 3; }},
      {"HOURS*2*3", [](const Point& p) { return p.x1 * 6; }, "\\1\\M/6/B"},
      {"log10(HOURS)", [](const Point& p) { return std::log10(p.x1); }},
      {"sqrt(HOURS)", [](const Point& p) { return sqrt(p.x1); }, "\\1\\M/0.5/E"},
      {"exp(HOURS)", [](const Point& p) { return exp(p.x1); }, "\\1\\MF"},
      {"exp(-HOURS)", [](const Point& p) { return exp(-p.x1); }, "\\1\\MG"},
      {"10^HOURS", [](const Point& p) { return pow(10, p.x1); }, "\\1\\M/10/I"},
      {"2^-HOURS", [](const Point& p) { return pow(2, -p.x1); }},
      {"HOURS^-2", [](const Point& p) { return pow(p.x1, -2); }, "\\1\\M/2/ED"},
      {"HOURS^-1", [](const Point& p) { return 1 / p.x1; }, "\\1\\MD"},
      {"HOURS^TEMP", [](const Point& p) { return pow(p.x1, p.x2); }, "\\1\\MJ\\2\\ML"},
      // ^ binds to the right and its numbers are computed at once.
      {"HOURS^0.5^2", [](const Point& p) { return pow(p.x1, 0.25); }, "\\1\\M/0.25/E"},
      {"2^3^2*HOURS", [](const Point& p) { return 512 * p.x1; }, "\\1\\M/512/B"},
      {"(HOURS+1)*(TEMP-2)", [](const Point& p) { return (p.x1 + 1) * (p.x2 - 2); }},
      {"ln(HOURS*TEMP)", [](const Point& p) { return log(p.x1 * p.x2); }},
      {"ln(HOURS)*TEMP", [](const Point& p) { return log(p.x1) * p.x2; }},
      {"(HOURS - TEMP) * (HOURS + TEMP) / 2",
       [](const Point& p) { return (p.x1 - p.x2) * (p.x1 + p.x2) / 2; }},
      {"1/(1 + exp(-(HOURS - TEMP)))", [](const Point& p) { return 1 / (1 + exp(p.x2 - p.x1)); }},
      {"HOURS - (TEMP - (HOURS - TEMP*2))",
       [](const Point& p) { return p.x1 - (p.x2 - (p.x1 - p.x2 * 2)); }},
      {"-(HOURS - TEMP)", [](const Point& p) { return p.x2 - p.x1; }, "\\2\\MJ\\1\\MK"},
      {"-(HOURS + TEMP)", [](const Point& p) { return -(p.x1 + p.x2); }},
      {"- -HOURS", [](const Point& p) { return p.x1; }, "\\1\\M"},
      {"1/(1/HOURS)", [](const Point& p) { return p.x1; }, "\\1\\M"},
      {"HOURS * -TEMP", [](const Point& p) { return -p.x1 * p.x2; }},
      {"-HOURS + TEMP", [](const Point& p) { return p.x2 - p.x1; }, "\\2\\MJ\\1\\MK"},
      {"HOURS + -TEMP", [](const Point& p) { return p.x1 - p.x2; }, "\\1\\MJ\\2\\MK"},
      {"sqrt(HOURS^2 + TEMP^2)", [](const Point& p) { return std::hypot(p.x1, p.x2); }},
      {"(HOURS + TEMP)^2 - 1/(HOURS*TEMP)",
       [](const Point& p) { return pow(p.x1 + p.x2, 2) - 1 / (p.x1 * p.x2); }},
      {"exp(ln(HOURS)/2) * 10^(TEMP/10)",
       [](const Point& p) { return exp(log(p.x1) / 2) * pow(10, p.x2 / 10); }},
      // Numbers alone: X1 to the power 0 is 1.
      {"5", [](const Point&) { return 5.0; }, "\\1\\M/0/E/5/B"},
      {"2 * 3 + 1", [](const Point&) { return 7.0; }, "\\1\\M/0/E/7/B"},
      {"1", [](const Point&) { return 1.0; }, "\\1\\M/0/E"},
      // Names in other cases, by number, in backquotes.
      {"x1 + X2 - hours", [](const Point& p) { return p.x2; }},
      {"`HOURS` * Temp", [](const Point& p) { return p.x1 * p.x2; }, "\\1\\MJ\\2\\MP"},
      {" LN( hours )\t", [](const Point& p) { return log(p.x1); }, "\\1\\MH"},
      {"2.5E-1*HOURS + .5", [](const Point& p) { return 0.25 * p.x1 + 0.5; }},
  };
  for (const Case& c : cases)
    expect_same_values(c, compile_or_fail(c, ExpressionRole::kTerm));
}

// This expression uses Y twice, once by name and once as Y, which a dependent column refuses and a
// term refuses at the first use. Here it is accepted because nothing is solved. At X1 = 2, Y = 5
// it gives 5 * ln 5 - 2, about 6.05.
TEST(Expression, AFormulaToLookAtMayUseYAnywhere) {
  const Case c{"CELLS * ln(Y) - HOURS", [](const Point& p) { return p.y * std::log(p.y) - p.x1; }};
  expect_same_values(c, compile_or_fail(c, ExpressionRole::kAny));
}

// These expressions compile, because whether they are defined depends on the values of the
// variables. The evaluator has to report the trouble through its flag, whereas an undefined part
// made of numbers alone, such as ln(0), is refused at compile time.
TEST(Expression, UndefinedWhereTheExpressionIs) {
  // X1 = 0 alone makes all four expressions undefined; X2 = 2 is harmless, and log10(HOURS*TEMP)
  // fails because the product is still 0.
  const float zero[] = {0.0f, 2.0f, 1.0f};
  for (const char* expression : {"ln(HOURS)", "1/HOURS", "HOURS^-2", "log10(HOURS*TEMP)"}) {
    const CompiledExpression c = compile_expression(expression, kNames, ExpressionRole::kTerm);
    // Fatal, because a refused expression carries an empty formula and evaluating that would say
    // nothing about the flag.
    ASSERT_FALSE(c.error) << expression;
    EXPECT_EQ(evaluate_formula(c.formula, zero, 2).flag, kFlagUndefined) << expression;
  }
  const float negative[] = {-2.0f, 2.0f, 1.0f};
  // A square root is compiled as the power 0.5, so this checks that a negative base with a
  // fractional exponent is flagged.
  const CompiledExpression root = compile_expression("sqrt(HOURS)", kNames, ExpressionRole::kTerm);
  ASSERT_FALSE(root.error);
  EXPECT_EQ(evaluate_formula(root.formula, negative, 2).flag, kFlagUndefined);
  // A negative base to a whole negative power is defined.
  const CompiledExpression power = compile_expression("HOURS^-3", kNames, ExpressionRole::kTerm);
  ASSERT_FALSE(power.error);
  const EvaluationResult r = evaluate_formula(power.formula, negative, 2);
  EXPECT_EQ(r.flag, kFlagNone);
  // (-2)^-3 is 1 / (-8) = -0.125. A power computed through the logarithm of the base would fail
  // here, since -2 has none.
  EXPECT_FLOAT_EQ(r.value, -0.125f);
}

// ---------------------------------------------------------------------------
// Dependent columns: the value forward, and Y back from it

TEST(Expression, DependentColumnsAreSolvedForY) {
  using std::exp, std::log, std::pow;
  // Points for rows that cannot take the usual Y values. ln(1/Y - 0.5) needs Y below 2, and at Y =
  // 5 its argument would be -0.3. 3^(Y*HOURS) at Y = 12.5, X1 = 7.25 would be 3 to about 90.6,
  // past 1E+38; with Y = 0.1 the exponent is 0.725.
  const std::vector<Point> small_y = {{2, 3, 1.5}, {0.5, 1.75, 0.8}, {7.25, 0.3, 0.1}};
  // Each row must use Y once and in a shape that can be undone step by step. For ln(1/Y - 0.5) at
  // Y = 1.5, the formula \3\MD/0.5/CH gives 0.6667, then 0.1667, then about -1.79; going back, exp
  // gives 0.1667, adding 0.5 gives 0.6667, and the reciprocal gives 1.5. Rows come in pairs with Y
  // on either side of the operator because subtraction, division and powers need a different
  // inverse for each side.
  const Case cases[] = {
      {"CELLS", [](const Point& p) { return p.y; }, "\\3\\M"},
      {"ln(CELLS)", [](const Point& p) { return log(p.y); }, "\\3\\MH"},
      {"1/Y", [](const Point& p) { return 1 / p.y; }, "\\3\\MD"},
      {"log10(Y)", [](const Point& p) { return std::log10(p.y); }},
      {"sqrt(Y)", [](const Point& p) { return std::sqrt(p.y); }},
      {"Y^2", [](const Point& p) { return p.y * p.y; }},
      {"Y^-1.5", [](const Point& p) { return pow(p.y, -1.5); }},
      {"exp(-Y)", [](const Point& p) { return exp(-p.y); }, "\\3\\MG"},
      {"10^Y", [](const Point& p) { return pow(10, p.y); }, "\\3\\M/10/I"},
      {"-Y", [](const Point& p) { return -p.y; }},
      {"2*Y + 1", [](const Point& p) { return 2 * p.y + 1; }},
      {"1 - Y", [](const Point& p) { return 1 - p.y; }},
      {"3/Y", [](const Point& p) { return 3 / p.y; }},
      {"Y/4 - 2", [](const Point& p) { return p.y / 4 - 2; }},
      {"ln(1/Y - 0.5)", [](const Point& p) { return log(1 / p.y - 0.5); }, "\\3\\MD/0.5/CH",
       small_y},
      // Y with one other expression, on either side.
      {"Y/HOURS", [](const Point& p) { return p.y / p.x1; }, "\\3\\MJ\\1\\MN"},
      {"HOURS/Y", [](const Point& p) { return p.x1 / p.y; }, "\\1\\MJ\\3\\MN"},
      {"Y*HOURS", [](const Point& p) { return p.y * p.x1; }},
      {"HOURS*Y", [](const Point& p) { return p.y * p.x1; }},
      {"Y - HOURS", [](const Point& p) { return p.y - p.x1; }, "\\3\\MJ\\1\\MK"},
      {"HOURS - Y", [](const Point& p) { return p.x1 - p.y; }, "\\1\\MJ\\3\\MK"},
      {"Y + HOURS", [](const Point& p) { return p.y + p.x1; }},
      {"HOURS + Y", [](const Point& p) { return p.y + p.x1; }},
      {"Y^HOURS", [](const Point& p) { return pow(p.y, p.x1); }},
      {"HOURS^Y", [](const Point& p) { return pow(p.x1, p.y); }},
      {"(Y*2)^HOURS", [](const Point& p) { return pow(2 * p.y, p.x1); }},
      {"ln(Y) - ln(HOURS)", [](const Point& p) { return log(p.y) - log(p.x1); }},
      {"HOURS*ln(Y)", [](const Point& p) { return p.x1 * log(p.y); }},
      {"Y/(HOURS*TEMP)", [](const Point& p) { return p.y / (p.x1 * p.x2); }},
      {"-(HOURS + Y)", [](const Point& p) { return -(p.x1 + p.y); }},
      {"1/(HOURS/Y)", [](const Point& p) { return p.y / p.x1; }},
      {"1/(HOURS^Y)", [](const Point& p) { return pow(p.x1, -p.y); }},
      {"1/(Y^HOURS)", [](const Point& p) { return pow(p.y, -p.x1); }},
      {"1/(Y*HOURS)", [](const Point& p) { return 1 / (p.y * p.x1); }},
      // Constants around a combination become a combination with a number.
      {"Y/HOURS + 1", [](const Point& p) { return p.y / p.x1 + 1; }},
      {"2*(Y - HOURS)", [](const Point& p) { return 2 * (p.y - p.x1); }},
      {"(Y - HOURS) - 1", [](const Point& p) { return p.y - p.x1 - 1; }},
      {"1/(Y + HOURS)", [](const Point& p) { return 1 / (p.y + p.x1); }},
      {"3^(Y*HOURS)", [](const Point& p) { return pow(3, p.y * p.x1); }, nullptr, small_y},
      {"Y/HOURS*2", [](const Point& p) { return p.y / p.x1 * 2; }},
      // Y with two other expressions: the inner one on Y's right, the outer
      // on its left.
      {"Y*HOURS + TEMP", [](const Point& p) { return p.y * p.x1 + p.x2; }},
      {"TEMP - Y/HOURS", [](const Point& p) { return p.x2 - p.y / p.x1; }},
      {"(Y - HOURS)/TEMP", [](const Point& p) { return (p.y - p.x1) / p.x2; }},
      {"TEMP/(Y - HOURS)", [](const Point& p) { return p.x2 / (p.y - p.x1); }},
      {"TEMP - (HOURS - Y)", [](const Point& p) { return p.x2 - (p.x1 - p.y); }},
      {"(HOURS - Y)*TEMP", [](const Point& p) { return (p.x1 - p.y) * p.x2; }},
      {"Y + TEMP + HOURS", [](const Point& p) { return p.y + p.x2 + p.x1; }},
      {"Y - HOURS - TEMP", [](const Point& p) { return p.y - p.x1 - p.x2; }},
      {"-(Y - HOURS)*TEMP", [](const Point& p) { return -(p.y - p.x1) * p.x2; }},
      {"HOURS^(Y*TEMP)", [](const Point& p) { return pow(p.x1, p.y * p.x2); }},
      {"exp(Y)*HOURS - TEMP", [](const Point& p) { return exp(p.y) * p.x1 - p.x2; }},
      {"TEMP/(HOURS*Y)", [](const Point& p) { return p.x2 / (p.x1 * p.y); }},
      {"ln(Y)/ln(HOURS+TEMP) - TEMP^2",
       [](const Point& p) { return log(p.y) / log(p.x1 + p.x2) - p.x2 * p.x2; }},
      // The inversion counts the groups after Y by their nesting and refuses
      // two at one level: an operand after Y is written with no group on the
      // left of a group, or goes before Y.
      {"Y + (HOURS*TEMP - HOURS)", [](const Point& p) { return p.y + (p.x1 * p.x2 - p.x1); }},
      {"TEMP - (Y + (HOURS*TEMP - HOURS))",
       [](const Point& p) { return p.x2 - (p.y + (p.x1 * p.x2 - p.x1)); }},
      {"(Y - (TEMP/HOURS - TEMP)) / HOURS",
       [](const Point& p) { return (p.y - (p.x2 / p.x1 - p.x2)) / p.x1; }},
      {"Y + (HOURS*TEMP)*(TEMP+HOURS)",
       [](const Point& p) { return p.y + (p.x1 * p.x2) * (p.x2 + p.x1); }},
      {"Y*(HOURS*TEMP*HOURS*TEMP*HOURS*TEMP*HOURS*TEMP*HOURS*TEMP)",
       [](const Point& p) { return p.y * pow(p.x1 * p.x2, 5); }},
  };
  for (const Case& c : cases) {
    const std::string formula = compile_or_fail(c, ExpressionRole::kDependent);
    // compile_or_fail has already recorded the refusal, so the shape and value checks would add
    // only noise.
    if (formula.empty()) continue;
    // Checks the shape by itself as well, so that a formula the solver cannot take is reported as
    // such and not just as a wrong Y.
    EXPECT_TRUE(solvable_shape(formula, 2)) << c.expression << " as " << formula;
    expect_same_values(c, formula);
    for (const Point& given : c.points) {
      const Point p = as_floats(given);
      // The Y slot holds 0 in place of the answer, so a solver that read it would give 0 and fail,
      // as each Y in the points is positive.
      const float variables[] = {static_cast<float>(p.x1), static_cast<float>(p.x2), 0.0f};
      // Starts from the formula's own single-precision value and not from the reference, so this
      // is a pure round trip. For Y/HOURS at X1 = 2, Y = 5 the value is 2.5, and solving with X1 =
      // 2 must return 5.
      const EvaluationResult y = solve_formula(formula, value_of(formula, p), variables, 2);
      EXPECT_EQ(y.flag, kFlagNone) << c.expression;
      // A hundred times looser than kTolerance, because inverting can magnify the rounding of the
      // value. In ln(Y)/ln(HOURS+TEMP) - TEMP^2 at X1 = 1.1, X2 = 4.2 the value is near -17, where
      // a float is off by up to about 1e-6; multiplying back by ln(5.3), about 1.67, turns that
      // into a relative error of about 1.6e-6 in Y.
      EXPECT_NEAR(y.value, p.y, 1e-4 * p.y)
          << c.expression << " as " << formula << " at X1 = " << p.x1 << ", X2 = " << p.x2
          << ", Y = " << p.y;
    }
  }
}

// ---------------------------------------------------------------------------
// Refusals: the character and why

struct Refusal {
  const char* expression;
  ExpressionRole role;
  // Counted from 1 in characters. It points at the operator, name, number or function that cannot
  // be accepted, not at the start of the expression around it.
  int position;
  // The bare reason; the "character N: " in front of it is added by describe.
  const char* reason;
};

// Checks that each expression is refused with exactly this position and text, so rewording a
// message means changing its row here too.
void expect_refusals(const std::vector<Refusal>& cases, const ExpressionNames& names) {
  for (const Refusal& c : cases) {
    const CompiledExpression r = compile_expression(c.expression, names, c.role);
    // Fatal, because the lines below dereference the error. It leaves this helper only: the
    // remaining rows of the table are skipped, but the calling test goes on with its next table.
    ASSERT_TRUE(r.error) << c.expression << " compiled to " << r.formula;
    // A refusal must not leave a partly built formula behind that a caller could take for a
    // result.
    EXPECT_TRUE(r.formula.empty());
    EXPECT_EQ(r.error->position, c.position) << c.expression;
    EXPECT_EQ(r.error->reason, c.reason) << c.expression;
  }
}

constexpr ExpressionRole kTerm = ExpressionRole::kTerm;
constexpr ExpressionRole kDependent = ExpressionRole::kDependent;

// Some errors have no character of their own. An empty or blank expression is reported at 1, and
// one that ends too early at the place just past its end: "HOURS +" has 7 characters and is
// refused at 8. An unclosed parenthesis is reported where it opens, not where the text runs out.
TEST(Expression, MalformedExpressionsAreRefusedWhereTheyGoWrong) {
  // The refusal at 101 is the 101st opening parenthesis, the first one past the depth allowed. The
  // string is a named local because the table keeps just its c_str() pointer, which has to stay
  // valid until expect_refusals returns.
  const std::string deep = std::string(150, '(') + "HOURS" + std::string(150, ')');
  // Parts made of numbers are computed while compiling, and in a range wider than single
  // precision, so the message can show 1E+60 for 1e30*1e30. Each number is checked too: 1e-50
  // would round to 0 as a float and is refused, while 1e-40 is still representable. HOURS/1e-40
  // fails all the same, since dividing by a constant is written as multiplying by its reciprocal,
  // 1E+40.
  expect_refusals(
      {
          {"", kTerm, 1, "the expression is empty"},
          {"   ", kTerm, 1, "the expression is empty"},
          {"ln(HOURS", kTerm, 3, "\"(\" is not closed"},
          {"(HOURS + (TEMP)", kTerm, 1, "\"(\" is not closed"},
          {"HOURS)", kTerm, 6, "\")\" has no matching \"(\""},
          {"sin(HOURS)", kTerm, 1,
           "unknown function \"sin\": the functions are ln, log10, exp, sqrt"},
          {"2*log(HOURS)", kTerm, 3,
           "unknown function \"log\": write ln for the natural logarithm or log10"},
          {"ln HOURS", kTerm, 1, "ln needs its argument in parentheses: ln(...)"},
          {"HOURS(2)", kTerm, 6, "expected an operator before \"(\""},
          {"HOURS HOURS", kTerm, 7, "expected an operator before \"HOURS\""},
          {"2HOURS", kTerm, 2, "expected an operator before \"HOURS\""},
          {"(HOURS TEMP)", kTerm, 8, "expected an operator or \")\" before \"TEMP\""},
          {"HOURS +", kTerm, 8, "the expression ends too early"},
          {"* HOURS", kTerm, 1, "expected a number, a name or \"(\" instead of \"*\""},
          {"ln()", kTerm, 4, "expected a number, a name or \"(\" instead of \")\""},
          {"HOURS**2", kTerm, 6, "\"**\" is not an operator: write ^ for a power"},
          {"HOURS = 2", kTerm, 7, "unexpected character \"=\""},
          {"HOURS ; 2", kTerm, 7, "unexpected character \";\""},
          // Other characters beyond ASCII may be part of a name.
          {"HOURS \xc3\x97 2", kTerm, 7, "expected an operator before \"\xc3\x97\""},
          {"HOURS + \xff", kTerm, 9, "the expression is not valid UTF-8 here"},
          {deep.c_str(), kTerm, 101, "the expression is nested too deeply"},
          // Names.
          {"FOO", kTerm, 1, "unknown name \"FOO\": the variables are HOURS, TEMP and CELLS"},
          {"HOURS * X3", kTerm, 9, "unknown name \"X3\": the variables are HOURS, TEMP and CELLS"},
          {"`HOURS", kTerm, 1, "\"`\" is not closed"},
          {"2 * ``", kTerm, 5, "the name in backquotes is empty"},
          {"`Y`", kTerm, 1, "unknown name \"Y\": the variables are HOURS, TEMP and CELLS"},
          // Control characters never reach a message: it stays one line.
          {"ln(`HOURS\n`)", kTerm, 10, "a name in backquotes cannot hold a control character"},
          {"HOURS \x01 2", kTerm, 7, "unexpected character \"?\""},
          // Numbers.
          {"HOURS * 1e39", kTerm, 9, "the number 1e39 is beyond the single-precision range"},
          {"HOURS + 1E400", kTerm, 9, "the number 1E400 is beyond the single-precision range"},
          {"HOURS * 1e-50", kTerm, 9, "the number 1e-50 is too small for single precision"},
          {"1e30*1e30*HOURS", kTerm, 5, "this part gives 1E+60, beyond the single-precision range"},
          {"HOURS^(2^1000)", kTerm, 9,
           "this part gives 1.071509E+301, beyond the single-precision range"},
          {"HOURS/1e-40", kTerm, 6,
           "dividing by 1E-40 gives 1E+40, beyond the single-precision range"},
          {"1/0 + HOURS", kTerm, 2, "division by 0"},
          {"HOURS/(2-2)", kTerm, 6, "division by 0"},
          {"ln(0)*HOURS", kTerm, 1, "ln of 0 is undefined"},
          {"log10(-1)*HOURS", kTerm, 1, "log10 of a negative number is undefined"},
          {"sqrt(-4)", kTerm, 1, "sqrt of a negative number is undefined"},
          {"HOURS*0^-1", kTerm, 8, "0 to a negative power is undefined"},
          {"(-8)^(1/3)", kTerm, 5, "a negative number to a fractional power is undefined"},
      },
      kNames);
}

TEST(Expression, DependentColumnsTheInversionCannotSolveAreRefused) {
  // With the dependent variable itself called Y, messages say plain "Y"; under kNames they say
  // "CELLS (Y)". Both wordings are pinned, hence the two tables.
  const ExpressionNames plain_y{{"HOURS", "TEMP"}, "Y"};
  // A repeated Y is reported at its second appearance, however many follow: in "ln(Y) + Y^2 - 1/Y"
  // that is character 9, although the message counts three. A Y that is absent has no place to
  // point to and is reported at 1.
  expect_refusals(
      {
          {"Y*Y", kDependent, 3, "Y appears twice: it cannot be solved for"},
          {"ln(Y) + Y^2 - 1/Y", kDependent, 9, "Y appears 3 times: it cannot be solved for"},
          {"HOURS*2", kDependent, 1, "the dependent column must use Y to be solved for it"},
          {"ln(Y)", kTerm, 4, "Y is the dependent variable: only the last column may use it"},
      },
      plain_y);
  // CELLS and Y are one variable, so "CELLS - Y" counts as two uses. The degenerate rows give the
  // same value whatever Y is, as with CELLS*0 or 1^CELLS, or have no real value for most Y, as
  // with (-2)^CELLS. Many of the other rows sit just past an accepted one: 2*(Y - HOURS) can be
  // solved but not with + 1 after it, and Y may be combined with two other expressions but not
  // with a third, which is why the last row fails at its third minus sign.
  expect_refusals(
      {
          {"CELLS - Y", kDependent, 9, "CELLS (Y) appears twice: it cannot be solved for"},
          {"ln(HOURS)", kDependent, 1,
           "the dependent column must use CELLS (Y) to be solved for it"},
          {"HOURS + ln(CELLS)", kTerm, 12,
           "CELLS (Y) is the dependent variable: only the last column may use it"},
          // Degenerate: nothing of Y is left to solve for.
          {"CELLS*0", kDependent, 6, "CELLS (Y) is multiplied by 0: it cannot be solved for"},
          {"0/CELLS", kDependent, 2, "CELLS (Y) is multiplied by 0: it cannot be solved for"},
          {"CELLS^0", kDependent, 6, "CELLS (Y) is raised to the power 0: it cannot be solved for"},
          {"1^CELLS", kDependent, 2,
           "the base of a power of CELLS (Y) must be positive and not 1 for it to be solved for"},
          {"(-2)^CELLS", kDependent, 5,
           "the base of a power of CELLS (Y) must be positive and not 1 for it to be solved for"},
          {"0*(CELLS - HOURS)", kDependent, 2,
           "CELLS (Y) is multiplied by 0: it cannot be solved for"},
          // Shapes the inversion does not undo.
          {"ln(CELLS/HOURS)", kDependent, 1,
           "ln is applied to Y combined with another variable: it cannot be solved for"},
          {"(CELLS - HOURS)^2", kDependent, 16,
           "\"^\" is applied to Y combined with another variable: it cannot be solved for"},
          {"sqrt(CELLS*HOURS)", kDependent, 1,
           "sqrt is applied to Y combined with another variable: it cannot be solved for"},
          {"TEMP + CELLS^HOURS", kDependent, 6,
           "\"+\" is applied to Y combined with another variable: it cannot be solved for"},
          {"(CELLS - HOURS)*2 + TEMP", kDependent, 16,
           "\"*\" is applied to Y combined with another variable: it cannot be solved for"},
          {"2*(CELLS - HOURS) + 1", kDependent, 19,
           "\"+\" is applied to Y combined with another variable: it cannot be solved for"},
          {"TEMP - 1/(CELLS + HOURS)", kDependent, 9,
           "\"/\" is applied to Y combined with another variable: it cannot be solved for"},
          {"(CELLS/HOURS)^TEMP", kDependent, 14,
           "\"^\" is applied to Y combined with another variable: it cannot be solved for"},
          {"TEMP*HOURS^CELLS", kDependent, 11,
           "\"^\" takes Y as its exponent and is then combined further: it cannot be solved for"},
          {"2*HOURS^CELLS", kDependent, 8,
           "\"^\" takes Y as its exponent and is then combined further: it cannot be solved for"},
          {"CELLS^((HOURS*TEMP)*(TEMP+HOURS))", kDependent, 6,
           "\"^\" combines Y with an expression too involved for the inversion: it cannot be "
           "solved for"},
          {"TEMP - CELLS/(HOURS*TEMP*HOURS*TEMP*HOURS*TEMP*HOURS*TEMP*HOURS*TEMP)", kDependent, 13,
           "\"/\" combines Y with an expression too involved for the inversion: it cannot be "
           "solved for"},
          {"CELLS - HOURS - TEMP - HOURS*2", kDependent, 22,
           "Y is combined with other variables more than twice: it cannot be solved for"},
      },
      kNames);
}

// ---------------------------------------------------------------------------
// Names

TEST(Expression, NamesAreMatchedAsWrittenThenRegardlessOfCase) {
  // Each row brings its own names, since the outcome depends on how the names resemble one another
  // and the forms X1, X2 and Y.
  struct NameCase {
    ExpressionNames names;
    const char* expression;
    const char* formula;  // nullptr: refused with `reason`
    // Left empty in accepted rows, where it is not looked at.
    const char* reason = "";
  };
  // An exact spelling wins over one that differs in case, so "Ab - aB" is clear while "AB" fits
  // both names. If a word is one variable's name but reads as the number of another, it is
  // refused, not guessed. Backquotes select the name alone: with the names X2 and X1 in that
  // order, `X1` is the second variable, so `X1` - `X2` becomes \2 minus \1. Case is ignored for
  // ASCII letters but not for the accented one in the last row.
  const NameCase cases[] = {
      {kNames, "hours*Cells", "\\1\\MJ\\3\\MP"},
      {kNames, "X2/y", "\\2\\MJ\\3\\MN"},
      {{{"Ab", "aB"}, "Y"}, "Ab - aB", "\\1\\MJ\\2\\MK"},
      {{{"Ab", "aB"}, "Y"},
       "AB",
       nullptr,
       "\"AB\" matches both \"Ab\" and \"aB\": write it as the name is written"},
      // A name that reads as X1..Xn or Y for another variable.
      {{{"X2", "X1"}, "Y"},
       "X1",
       nullptr,
       "\"X1\" is ambiguous: it names X2 but reads as X1; write `X1` for the name"},
      {{{"X2", "X1"}, "Y"}, "`X1` - `X2`", "\\2\\MJ\\1\\MK"},
      {{{"Y", "TIME"}, "RATE"},
       "y",
       nullptr,
       "\"y\" is ambiguous: it names X1 but reads as Y; write `y` for the name"},
      {{{"X1"}, "Y"}, "X1 * Y", "\\1\\MJ\\2\\MP"},  // the name and the number agree
      // Names that are not words, and names of functions.
      {{{"CELL COUNT", "T(1)"}, "Y"}, "`CELL COUNT` / `T(1)`", "\\1\\MJ\\2\\MN"},
      {{{"ln"}, "Y"}, "ln(ln)", "\\1\\MH"},
      {{{"exp"}, "Y"}, "exp * 2", "\\1\\M/2/B"},
      {{{"TEMP\xc3\x89RATURE"}, "Y"},
       "ln(temp\xc3\xa9rature)",
       nullptr,
       "unknown name \"temp\xc3\xa9rature\": the variables are TEMP\xc3\x89RATURE and Y"},
  };
  // Compiled as a formula to look at, so that rows with and without Y can share one table.
  for (const NameCase& c : cases) {
    const CompiledExpression r = compile_expression(c.expression, c.names, ExpressionRole::kAny);
    if (c.formula) {
      // gtest evaluates the streamed message just when the check fails, so the error is
      // dereferenced only if there is one. The same holds for the ASSERT_FALSE lines further down
      // that stream describe.
      EXPECT_FALSE(r.error) << c.expression << ": " << describe(*r.error);
      EXPECT_EQ(r.formula, c.formula) << c.expression;
    } else {
      ASSERT_TRUE(r.error) << c.expression;
      EXPECT_EQ(r.error->reason, c.reason) << c.expression;
    }
  }
}

// A number alone is written as X1 to the power 0, times the number, and so borrows an independent
// variable. With none declared, "5" has nothing to be built on and is refused.
TEST(Expression, ANumberAloneNeedsAVariable) {
  const ExpressionNames only_y{{}, "Y"};
  const CompiledExpression y = compile_expression("2*Y", only_y, kDependent);
  ASSERT_FALSE(y.error) << describe(*y.error);
  // Y is numbered after the independent variables; as there are none here it becomes \1, not \3.
  EXPECT_EQ(y.formula, "\\1\\M/2/B");
  expect_refusals(
      {{"5", kTerm, 1, "a number alone needs a variable to be written in the formula notation"}},
      only_y);
}

// The accented letter takes two bytes in UTF-8 but counts as one character. The name is 11
// characters long and " + " takes 12 to 14, so FOO starts at 15; counting bytes would give 16.
TEST(Expression, PositionsCountCharactersNotBytes) {
  const ExpressionNames names{{"TEMP\xc3\x89RATURE"}, "Y"};
  const CompiledExpression r = compile_expression("TEMP\xc3\x89RATURE + FOO", names, kTerm);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->position, 15);
  EXPECT_EQ(describe(*r.error),
            "character 15: unknown name \"FOO\": the variables are TEMP\xc3\x89RATURE and Y");
}

// ---------------------------------------------------------------------------
// The notation's limits

TEST(Expression, FormulasLongerThanARecordAreRefused) {
  // Tests both sides of the length limit. The first HOURS takes the 4 characters \1\M, and each
  // further one adds the 11 of J\1\M/-1/BK. Twelve terms need 4 + 11 * 11 = 125 and fit in 126; a
  // thirteenth brings it to 136.
  std::string sum = "HOURS";
  for (int i = 0; i < 11; ++i)
    sum += "+HOURS";
  const CompiledExpression fits = compile_expression(sum, kNames, kTerm);
  ASSERT_FALSE(fits.error) << describe(*fits.error);
  EXPECT_EQ(fits.formula.size(), 125u);
  const float x[] = {2.0f};
  // Twelve times 2 is 24, which shows that a formula this close to the limit is still evaluated to
  // its end.
  EXPECT_FLOAT_EQ(evaluate_formula(fits.formula, x, 2).value, 24.0f);

  const CompiledExpression too_long = compile_expression(sum + "+HOURS", kNames, kTerm);
  ASSERT_TRUE(too_long.error);
  // The length belongs to the expression as a whole, so the error points at its first character.
  EXPECT_EQ(too_long.error->position, 1);
  EXPECT_EQ(too_long.error->reason,
            "it needs 136 characters of formula notation, more than the 126 a formula holds");
}

// Constants are written so that they read back to the same single, with no
// lowercase letter (a placeholder of the notation).
TEST(Expression, ConstantsReadBackExactly) {
  // The constant as typed, the float it must stand for, and the digits expected in the formula.
  struct ConstantCase {
    const char* factor;
    float value;
    const char* text;
  };
  // The text has just enough digits to identify the float, not those that were typed. 123456789
  // falls between floats that are 8 apart and becomes 123456792, and 1/3 is divided first and then
  // written as 0.33333334. The last two rows cover the smallest normal float and a value below it,
  // which must not turn into 0.
  const ConstantCase cases[] = {
      {"0.1", 0.1f, "0.1"},          {"(1/3)", 1.0f / 3.0f, "0.33333334"},
      {"1e-5", 1e-5f, "1E-5"},       {"123456789", 123456789.0f, "123456792"},
      {"3.4e38", 3.4e38f, "3.4E38"}, {"1.17549435e-38", 1.17549435e-38f, "1.1754944E-38"},
      {"1e-40", 1e-40f, "1E-40"},
  };
  for (const ConstantCase& c : cases) {
    const CompiledExpression r =
        compile_expression(std::string("HOURS*") + c.factor, kNames, kTerm);
    ASSERT_FALSE(r.error) << c.factor;
    EXPECT_EQ(r.formula, std::string("\\1\\M/") + c.text + "/B");
    // An exact comparison with no tolerance: one digit too few in the text would read back as a
    // neighbouring float and fail here.
    EXPECT_EQ(text_to_number(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace tram
