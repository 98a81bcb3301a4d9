#include "formula/raw_equation.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formula/expression.h"

namespace tram {
namespace {

// Columns written as expressions, compiled to the notation as a project's
// are, so that the simplifier reads what the suite really stores.
struct Case {
  std::vector<std::string> variables;
  std::string dependent;
  std::vector<std::string> terms;  // expressions
  std::string dependent_expression;
  bool zero_intercept;
  std::vector<double> coefficients;
  std::string expected;
};

RawEquationInput input_of(const Case& c) {
  const ExpressionNames names{c.variables, c.dependent};
  RawEquationInput in;
  for (const std::string& t : c.terms) {
    const CompiledExpression e = compile_expression(t, names, ExpressionRole::kTerm);
    EXPECT_FALSE(e.error) << t << ": " << describe(*e.error);
    in.term_formulas.push_back(e.formula);
  }
  const CompiledExpression d =
      compile_expression(c.dependent_expression, names, ExpressionRole::kDependent);
  EXPECT_FALSE(d.error) << c.dependent_expression << ": " << describe(*d.error);
  in.dependent_formula = d.formula;
  in.variables = c.variables;
  in.dependent = c.dependent;
  in.zero_intercept = c.zero_intercept;
  in.coefficients = c.coefficients;
  return in;
}

TEST(RawEquation, TableOfForms) {
  const double ln_17_71 = 2.874292;  // ln(17.71): the demo's intercept
  const std::vector<Case> cases = {
      // The exponential of the demo: ln(CELLS) = a + b*HOURS.
      {{"HOURS"},
       "CELLS",
       {"HOURS"},
       "ln(CELLS)",
       false,
       {ln_17_71, 0.4190215},
       "CELLS = 17.71 * exp(0.4190 * HOURS)"},
      // A power law: ln P = a + b ln V.
      {{"V"}, "P", {"ln(V)"}, "ln(P)", false, {7.246083, -0.9984}, "P = 1403 * V^-0.9984"},
      // 1/Y = a + b/X.
      {{"X"}, "Y", {"1/X"}, "1/Y", false, {0.1, -2.0}, "Y = 1/(0.1000 - 2.000/X)"},
      // Polynomials stay polynomials, negative terms with a minus.
      {{"X"},
       "Y",
       {"X", "X^2"},
       "Y",
       false,
       {10, 0.1, 0.01},
       "Y = 10.00 + 0.1000 * X + 0.01000 * X^2"},
      {{"X"},
       "Y",
       {"X", "X^2", "X^3"},
       "Y",
       false,
       {-1.5, 2, -0.25, 0.125},
       "Y = -1.500 + 2.000 * X - 0.2500 * X^2 + 0.1250 * X^3"},
      // Y = a + b ln X.
      {{"X"}, "Y", {"ln(X)"}, "Y", false, {-49.27, 23.69}, "Y = -49.27 + 23.69 * ln(X)"},
      // ln Y = a + b/X: the constant out of the exponential.
      {{"X"}, "Y", {"1/X"}, "ln(Y)", false, {std::log(10.0), 15}, "Y = 10.00 * exp(15.00/X)"},
      // ln Y = a + b ln X + c X: a power times an exponential.
      {{"X"},
       "Y",
       {"ln(X)", "X"},
       "ln(Y)",
       false,
       {std::log(20.0), -0.3, 0.02},
       "Y = 20.00 * X^-0.3000 * exp(0.02000 * X)"},
      // 1/Y = a + b exp(X/c), c written into the term.
      {{"X"},
       "Y",
       {"exp(X/-10)"},
       "1/Y",
       false,
       {0.0125, 0.0875},
       "Y = 1/(0.01250 + 0.08750 * exp(-0.1 * X))"},
      // ln(1/Y - a) = A + B X: the asymptote's constant stays beside exp.
      {{"X"},
       "Y",
       {"X"},
       "ln(1/Y - 0.006667)",
       false,
       {-3.813, -0.04766},
       "Y = 1/(0.006667 + 0.02208 * exp(-0.04766 * X))"},
      // Roots and squares undone.
      {{"X"}, "Y", {"X"}, "sqrt(Y)", false, {1, 0.5}, "Y = (1.000 + 0.5000 * X)^2"},
      {{"X"}, "Y", {"sqrt(X)"}, "Y^2", false, {4, 3}, "Y = sqrt(4.000 + 3.000 * sqrt(X))"},
      // The inverse of an exponential, and of a reciprocal power.
      {{"X"}, "Y", {"exp(X)"}, "exp(Y)", false, {1, 2}, "Y = ln(1.000 + 2.000 * exp(X))"},
      {{"X"}, "Y", {"X"}, "1/Y^2", false, {1, 2}, "Y = 1/sqrt(1.000 + 2.000 * X)"},
      // Through the origin: no intercept term.
      {{"X"}, "Y", {"X"}, "ln(Y)", true, {0.5}, "Y = exp(0.5000 * X)"},
      // Several variables, and a dependent combined with one of them.
      {{"GIRTH", "HEIGHT"},
       "VOLUME",
       {"ln(GIRTH)", "ln(HEIGHT)"},
       "ln(VOLUME)",
       false,
       {-6.632, 1.983, 1.117},
       "VOLUME = 0.001318 * GIRTH^1.983 * HEIGHT^1.117"},
      {{"X"}, "Y", {"X"}, "Y/X", false, {2, 3}, "Y = (2.000 + 3.000 * X) * X"},
      {{"X", "T"}, "Y", {"X"}, "(Y - X)/T", false, {2, 3}, "Y = (2.000 + 3.000 * X) * T + X"},
      // A name that is not a word is quoted as the expression language reads it.
      {{"CELL COUNT"},
       "Y",
       {"`CELL COUNT`"},
       "Y",
       false,
       {1, 2},
       "Y = 1.000 + 2.000 * `CELL COUNT`"},
      // Small and large numbers in E notation.
      {{"X"}, "Y", {"X"}, "Y", false, {1.2345e-7, 3.5e8}, "Y = 1.235E-07 + 3.500E+08 * X"},
  };
  for (const Case& c : cases) {
    const RawEquation r = raw_equation(input_of(c));
    EXPECT_TRUE(r.solved) << c.dependent_expression;
    EXPECT_EQ(r.text, c.expected) << "terms " << c.terms.front() << ", dependent "
                                  << c.dependent_expression;
  }
}

TEST(RawEquation, DigitsAreChosen) {
  Case c{{"HOURS"}, "CELLS", {"HOURS"}, "ln(CELLS)", false, {2.874292, 0.4190216}, ""};
  EXPECT_EQ(raw_equation(input_of(c), 6).text, "CELLS = 17.7129 * exp(0.419022 * HOURS)");
  EXPECT_EQ(raw_equation(input_of(c), 2).text, "CELLS = 18 * exp(0.42 * HOURS)");
}

TEST(RawEquation, Numbers) {
  const std::vector<std::pair<double, std::string>> cases = {{0.419, "0.4190"},
                                                             {1402.6, "1403"},
                                                             {17.708, "17.71"},
                                                             {-2, "-2.000"},
                                                             {0, "0"},
                                                             {9.99951, "10.00"},
                                                             {123456, "123500"},
                                                             {1234567, "1.235E+06"},
                                                             {0.0001, "0.0001000"},
                                                             {0.00001234, "1.234E-05"}};
  for (const auto& [value, text] : cases)
    EXPECT_EQ(raw_number(value), text) << value;
}

// Y not once: the transformed equation, as fitted, is written instead.
TEST(RawEquation, UnsolvableDependentGivesTheTransformedEquation) {
  RawEquationInput in;
  in.variables = {"X"};
  in.dependent = "Y";
  in.term_formulas = {"\\1\\M"};
  in.dependent_formula = "\\2\\MJ\\2\\MP";  // Y*Y: Y twice
  in.coefficients = {1, 2};
  const RawEquation r = raw_equation(in);
  EXPECT_FALSE(r.solved);
  EXPECT_EQ(r.text, "Y * Y = 1.000 + 2.000 * X");
}

TEST(RawEquation, TextOutsideTheNotationHasNoRawForm) {
  RawEquationInput in;
  in.variables = {"X"};
  in.dependent = "Y";
  in.term_formulas = {"\\1\\Mq"};  // a placeholder letter
  in.dependent_formula = "\\2\\M";
  in.coefficients = {1, 2};
  EXPECT_EQ(raw_equation(in).text, "");
  in.coefficients = {1};
  EXPECT_THROW(raw_equation(in), std::invalid_argument);
}

}  // namespace
}  // namespace tram
