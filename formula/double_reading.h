#pragma once
// The double-precision reading of a formula: what the notation means as
// arithmetic on reals, computed in double, evaluated forward or solved for
// Y. It knows no 1E+38 or 1E-38 in place of a result and passes over no
// code: a step that has no value (an overflow, the logarithm of a value at
// or below 0, a power with no real value, a division by 0) makes the reading
// refuse, saying why and where, never a number. The modules keep their
// single-precision evaluator (evaluator.h, compiled_formula.h); this reading
// is for what is computed beside them, from the data as read.
//
// A formula is read by the notation's grammar: an operand is a variable
// reference with its load ("\n\M") or a group "left J right op" (op one of
// K L N P), followed by any one-operand codes; each of B C E I stands right
// after its constant "/c/", and a constant stands only there. A reference
// or a constant holds a number and nothing more (blanks aside), written
// without a lowercase letter (2E5, not 2e5), which the evaluator would take
// for a placeholder in places. Characters of no effect (blanks, z, digits
// outside a reference or constant) are passed over. Constants are read in
// double from their text, variable numbers as the evaluator reads them.
// Any other text is not a formula: placeholder letters a to y (they belong
// to the reduction), a code without its operand, a reference without its M,
// a J without its operator. A formula may be longer than the 126
// characters of a state-file record.
//
// Forward, with W the operand and c the constant: B W*c, C W-c, D 1/W,
// E W^c, F e^W, G e^-W, H ln W, I c^W; left-right (K), left^right (L),
// left/right (N), left*right (P). A negative number has a power only to a
// whole exponent; 0 to a negative power is a division by 0; 0^0 is 1.
// A result too small for double becomes 0 (or a subnormal) as in IEEE
// arithmetic; only one too large is refused.
//
// Solving for Y takes the formulas that the prediction module solves: Y
// (variable independent_count + 1) referenced once, in the shape of
// solvable_shape (evaluator.h). The other operands are evaluated forward,
// then each step on Y's path is undone exactly, from the outside in, and
// a step that no real Y satisfies (e^Y = -1, 1/Y = 0, Y*0 = 5) is refused.
// An even power is undone to the root at or above 0, as the module does; an
// odd whole power also to a negative root.
//
// Where both are defined and in range, the single-precision evaluator and
// this reading agree to the single-precision rounding of each step, carried
// through the steps after it (the tests bound it so).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tram {

// Why the double reading gives no value.
enum class DoubleRefusal : std::uint8_t {
  kNone,
  kOverflow,          // a result beyond the double-precision range
  kLogOfNonPositive,  // the logarithm of a value at or below 0
  kNoRealPower,       // a power with no real value: a negative number to a fractional power
  kDivisionByZero,    // a division by 0, also 0 to a negative power
  kYNotOnce,          // solving: Y not referenced exactly once
  kTooComplex,        // solving: a formula of a shape the inversion does not solve
  kNoSolution,        // solving: no real Y gives the value (or every Y does)
  kNotAFormula,       // the text is outside the notation's grammar
  kNoValue,           // a variable with no value given, or a value that is not finite
};

// The short text of each reason: "the logarithm of a value at or below 0".
std::string_view describe(DoubleRefusal refusal);

// A value, or the reason there is none.
struct DoubleResult {
  double value = 0.0;  // only when ok()
  DoubleRefusal refusal = DoubleRefusal::kNone;
  // The 1-based character of the code, load, reference or constant that
  // refused; 0 for the formula as a whole.
  int position = 0;
  // What was refused, in a few words: describe(refusal), or a more
  // particular text for it ("e^x is never at or below 0"). Static text.
  std::string_view why;
  // Solving: an even power of Y's path (Y^2, (Y - 3)^-2, Y^X with X even)
  // was undone to its root above 0, as the module does; the negative root
  // gives the same value.
  bool positive_root = false;

  bool ok() const { return refusal == DoubleRefusal::kNone; }
};

// A formula read once, to be evaluated or solved for many rows. Copies
// share what was read.
class DoubleFormula {
 public:
  // Y is variable independent_count + 1 (for solve).
  DoubleFormula(std::string_view formula, int independent_count);

  const std::string& text() const { return text_; }
  int independent_count() const { return independent_count_; }

  // Whether the text is a formula of the grammar: ok(), or kNotAFormula
  // with where and why (or kOverflow for a constant beyond the range).
  DoubleResult reading() const;

  // The value of the formula; variables[k-1] is variable k, that is
  // X(1)..X(n) and Y. A variable the formula loads must be given.
  DoubleResult evaluate(std::span<const double> variables) const;

  // The Y for which the formula gives transformed_value, the other
  // variables taken from `variables` as above (a value given for Y itself
  // is not read). Flags of the text (Y not once, too complex) do not
  // depend on the values.
  DoubleResult solve(double transformed_value, std::span<const double> variables) const;

  // Whether solving runs one way without a break: where two transformed
  // values both have a Y (the other variables fixed), every value between
  // them has one, and Y moves one way from the one to the other. True when
  // no step on Y's path has a pole: 1/Y, a negative power of Y, a variable
  // power of Y, a value divided by Y. (Every other step undone is monotone
  // and continuous where it has a value, and that is one stretch.)
  bool solves_one_way() const;

  struct Program;

 private:
  std::string text_;
  int independent_count_ = 0;
  std::shared_ptr<const Program> program_;
};

// One-off forms of the two: read the formula and use it once.
DoubleResult evaluate_double(std::string_view formula, std::span<const double> variables,
                             int independent_count);
DoubleResult solve_double(std::string_view dependent_formula, double transformed_value,
                          std::span<const double> variables, int independent_count);

}  // namespace tram
