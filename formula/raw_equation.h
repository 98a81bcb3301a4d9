#pragma once
// A fitted equation written in the untransformed variables, as a person
// writes it: the fit of ln(CELLS) = a + b*HOURS becomes
// "CELLS = 17.71 * exp(0.4190 * HOURS)", ln(P) = a + b*ln(V) becomes
// "P = 1403 * V^-0.9984", 1/Y = a + b/X becomes "Y = 1/(0.1000 - 2.000/X)",
// and a polynomial stays one: "Y = 10.00 + 0.1000 * X + 0.01000 * X^2".
//
// The columns are read from their notation into a small tree of sums,
// products, powers, exp and ln; the linear predictor is built over the
// terms; the dependent formula is solved for Y on that tree, from the
// outside in (ln undone by exp, 1/W by 1/W, a power by the reciprocal
// power, a difference by a sum, ...; an even power by its root at or above
// 0, as the prediction module takes it). The tree is then tidied by a few
// rules that hold for the values the equation is used at: numbers folded,
// exp(a + b*ln(X) + c*X) split into e^a * X^b * exp(c*X), powers of powers
// multiplied, exp(ln(W)) and ln(exp(W)) undone. What no rule recognises
// stays nested as the solution gives it, so every solvable dependent
// formula has a raw form.
//
// Numbers are written with `digits` significant digits (4 by default):
// trailing zeros kept as part of the precision ("0.4190"), no trailing
// point ("1403"), and E notation below 1E-04 and from 1E+06 on
// ("1.235E-05"). A name that is not a word is written in backquotes, as
// the expression language reads it. No console here.

#include <span>
#include <string>
#include <vector>

namespace tram {

inline constexpr int kRawEquationDigits = 4;

struct RawEquationInput {
  // The terms' formulas in the notation (columns 1..NV-1) and the dependent
  // column's (column NV).
  std::vector<std::string> term_formulas;
  std::string dependent_formula;
  std::vector<std::string> variables;  // the names of X(1)..X(n), UTF-8
  std::string dependent;               // the name of Y
  bool zero_intercept = false;
  // As the fit lays them: with the intercept, element 0 is the intercept
  // and element k the factor of term k; through the origin element k-1 is
  // the factor of term k.
  std::vector<double> coefficients;
};

struct RawEquation {
  // "CELLS = 17.71 * exp(0.4190 * HOURS)"; when Y is not in the dependent
  // formula once, the transformed equation ("ln(Y) - ln(X) = 1.000 +
  // ..."); empty when a formula is outside the notation's grammar.
  std::string text;
  bool solved = false;  // whether text is Y = ...
};

// The equation in raw form. Throws std::invalid_argument when the
// coefficients do not match the columns.
RawEquation raw_equation(const RawEquationInput& input, int digits = kRawEquationDigits);

// A number as the raw form writes it, with `digits` significant digits.
std::string raw_number(double value, int digits = kRawEquationDigits);

}  // namespace tram
