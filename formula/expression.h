#pragma once
// Plain formulas: an expression such as "ln(CELLS) - 2*HOURS^2" compiled to
// the formula notation that the prediction module evaluates and solves for
// Y, so that the notation stays the one form the modules read.
//
// The language: numbers (12, -1.5, 2.5E-3), the variables by their names or
// as X1..Xn and Y, + - * / ^ with the usual precedence (^ binds tightest
// and to the right, -X^2 is -(X^2)), parentheses, and the functions ln,
// log10, exp and sqrt. Names and functions are matched as written, or else
// regardless of case when that is unambiguous; a name that is not a word
// (blanks, brackets, signs in it) is written in backquotes: `CELL COUNT`.
// A name that could also be read as X1..Xn or Y for another variable is
// refused as ambiguous; in backquotes it is only a name.
//
// The notation has no addition and no bare constant, so the compiler
// encodes: a + b as a - (b * -1), a constant added as minus its negation,
// constant factors and powers as the codes B and E, c ^ x as I, 1/x as D,
// log10 as ln times 1/ln 10, sqrt as the power 0.5, a constant alone as
// X1 ^ 0 times it. Parts made of numbers only are computed at once, in
// double, and must give a number within the single-precision range.
//
// A dependent column must use Y exactly once and in a shape the inversion
// undoes: Y with functions and constants applied, combined with at most two
// expressions free of Y, the outer with Y on its right; an expression that
// follows Y in the notation holds at most eight combinations, none with a
// combination on its left (the inversion counts them by their nesting).
// The compiler moves minus signs and constant factors, swaps operands of +
// and *, writes a - b as (-b) - (-a) and a / b as (1/b) * a to get there
// (the arithmetic stays the same up to the rounding of a product or a
// quotient), makes a constant around the only combination a second one
// with a number, and refuses what it cannot bring into that shape. The
// formula it gives passes the inversion's own check.
//
// Every refusal gives the 1-based character of the expression it concerns
// and one line why; the caller adds the column. No console here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tram {

// The project's names, UTF-8 as in the project file.
struct ExpressionNames {
  std::vector<std::string> variables;  // X(1)..X(n)
  std::string dependent;               // Y, variable n+1
};

enum class ExpressionRole {
  kTerm,       // a term of the fit: Y has no place in it
  kDependent,  // the transformed dependent variable: solvable for Y
  kAny,        // a formula to look at: Y anywhere, any number of times
};

struct ExpressionError {
  int position = 1;  // 1-based character of the expression (one past its end for "ends too early")
  std::string reason;
};

struct CompiledExpression {
  std::string formula;  // the notation, at most 126 characters; empty when refused
  std::optional<ExpressionError> error;
};

// Compiles a UTF-8 expression for a column of the given role.
CompiledExpression compile_expression(std::string_view expression, const ExpressionNames& names,
                                      ExpressionRole role);

// One line: "character 5: Y appears twice: it cannot be solved for".
std::string describe(const ExpressionError& error);

// Whether a name is written as it stands in an expression (a letter or _
// first, then letters, digits and _; any character beyond ASCII counts as
// a letter), rather than in backquotes.
bool is_expression_word(std::string_view name);

}  // namespace tram
