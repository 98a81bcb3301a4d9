// The double reading run: the forward program on a stack of values, its
// steps in one switch, and the solution for Y, each undo one function that
// gives a value or says why there is none.

#include "formula/double_reading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "formula/double_program.h"

namespace tram {

using namespace double_form;

namespace {

// A step's value, or its refusal.
struct Outcome {
  double value = 0.0;
  DoubleRefusal refusal = DoubleRefusal::kNone;
  // Left empty, it makes refused() fall back on describe(refusal). The texts given in this code
  // are string literals, so the view stays valid after the function returns.
  std::string_view why;
};

Outcome yes(double x) {
  Outcome o;
  o.value = x;
  return o;
}

Outcome no(DoubleRefusal refusal, std::string_view why = {}) {
  return {0.0, refusal, why};
}

DoubleResult value(double x) {
  DoubleResult r;
  r.value = x;
  return r;
}

// A result with its operands finite: infinite only by overflow; NaN cannot
// come from the guarded steps, and would be no real value.
Outcome finite(double x) {
  if (std::isfinite(x)) return yes(x);
  // The operands being finite, an infinity here means the size was exceeded, while a NaN would be
  // a power without a real value.
  return no(std::isnan(x) ? DoubleRefusal::kNoRealPower : DoubleRefusal::kOverflow);
}

bool is_whole(double x) {
  return x == std::floor(x);
}

Outcome power(double base, double exponent) {
  // Tested before std::pow, which would give an infinity here that finite() reports as an
  // overflow. 0 to the power 0 passes both guards and std::pow gives 1.
  if (base == 0.0 && exponent < 0.0)
    return no(DoubleRefusal::kDivisionByZero, "0 to a negative power");
  // A negative base is allowed with a whole exponent: -2 to the power 3 gives -8, while -8 to the
  // power 0.5 is refused.
  if (base < 0.0 && !is_whole(exponent)) return no(DoubleRefusal::kNoRealPower);
  return finite(std::pow(base, exponent));
}

// The x with x^d = w. An even power has its root at or above 0, as the
// module takes it; an odd whole power has a negative root too.
Outcome root(double w, double d) {
  // Must come first, since the lines below divide by d.
  if (d == 0.0) return no(DoubleRefusal::kNoSolution, "x^0 is 1 whatever x is");
  // With w = 9 and d = 2 this gives 3. The other root, -3, is not returned; solve() marks such a
  // result with positive_root.
  if (w > 0.0) return finite(std::pow(w, 1.0 / d));
  if (w == 0.0) {
    return d > 0.0 ? yes(0.0) : no(DoubleRefusal::kNoSolution, "a negative power is never 0");
  }
  // std::pow gives NaN for a negative base with a fractional exponent, so the root is taken of -w
  // and the sign put back: w = -8 with d = 3 gives about -2.
  if (is_whole(d) && std::fmod(d, 2.0) != 0.0) return finite(-std::pow(-w, 1.0 / d));
  return no(DoubleRefusal::kNoSolution, "this power is never negative");
}

// The x with base^x = w.
Outcome exponent_of(double w, double base) {
  // The logarithm of the base is the divisor below, so it has to exist and differ from 0.
  if (base <= 0.0 || base == 1.0) {
    return no(DoubleRefusal::kNoSolution,
              "a power of a base at or below 0, or of 1, does not give its exponent");
  }
  if (w <= 0.0) {
    return no(DoubleRefusal::kNoSolution, "a power of a positive base is never at or below 0");
  }
  // With w = 8 and base 2 this is log 8 / log 2, about 3.
  return finite(std::log(w) / std::log(base));
}

// The x with code(x) = w, c the code's constant.
Outcome undo_code(Op op, double w, double c) {
  switch (op) {
    case Op::kTimes:
      return c == 0.0 ? no(DoubleRefusal::kNoSolution, "x*0 is 0 whatever x is") : finite(w / c);
    case Op::kMinus:
      return finite(w + c);
    case Op::kReciprocal:
      return w == 0.0 ? no(DoubleRefusal::kNoSolution, "1/x is never 0") : finite(1.0 / w);
    case Op::kPower:
      return root(w, c);
    case Op::kExp:
      return w <= 0.0 ? no(DoubleRefusal::kNoSolution, "e^x is never at or below 0")
                      : finite(std::log(w));
    case Op::kExpNegated:
      return w <= 0.0 ? no(DoubleRefusal::kNoSolution, "e^-x is never at or below 0")
                      : finite(-std::log(w));
    case Op::kLog: {
      const Outcome e = finite(std::exp(w));
      // The undone step was a logarithm, whose argument lies above 0. For a w such as -800
      // std::exp underflows to 0, which finite() lets through, so it is refused here.
      if (e.refusal == DoubleRefusal::kNone && e.value == 0.0) {
        return no(DoubleRefusal::kOverflow, "x is nearer 0 than double precision holds");
      }
      return e;
    }
    default:  // I
      return exponent_of(w, c);
  }
}

// The x with x op b = w.
Outcome undo_with_right(Op op, double w, double b) {
  switch (op) {
    case Op::kSubtract:
      return finite(w + b);
    case Op::kPowerOf:
      return root(w, b);
    case Op::kDivide:
      return b == 0.0 ? no(DoubleRefusal::kNoSolution, "x/0 has no value for any x")
                      : finite(w * b);
    default:  // P
      return b == 0.0 ? no(DoubleRefusal::kNoSolution, "x*0 is 0 whatever x is") : finite(w / b);
  }
}

// The x with a op x = w.
Outcome undo_with_left(Op op, double w, double a) {
  switch (op) {
    case Op::kSubtract:
      // The right operand is the unknown, so this is not the inverse used in undo_with_right: 10 -
      // x = 3 gives x = 10 - 3 = 7, not 3 + 10.
      return finite(a - w);
    case Op::kPowerOf:
      return exponent_of(w, a);
    case Op::kDivide:
      // a is tested before w, so 0/x = 0 is refused because x does not matter, not because the
      // value cannot be reached.
      if (a == 0.0) return no(DoubleRefusal::kNoSolution, "0/x is 0 whatever x is");
      return w == 0.0 ? no(DoubleRefusal::kNoSolution, "a/x is never 0") : finite(a / w);
    default:  // P
      return a == 0.0 ? no(DoubleRefusal::kNoSolution, "0*x is 0 whatever x is") : finite(w / a);
  }
}

// Room for the values of most formulas; deeper ones take room on the heap.
constexpr int kLocalDepth = 32;

// Scratch room for one run. The pointer from data() is good only while the object lives, and the
// size is fixed at construction, so depth must be the program's greatest stack depth.
class Stack {
 public:
  explicit Stack(int depth) {
    if (depth > kLocalDepth) heap_.resize(static_cast<std::size_t>(depth));
  }
  double* data() { return heap_.empty() ? local_.data() : heap_.data(); }

 private:
  // Left uninitialised: a postfix program writes each slot before it reads it.
  std::array<double, kLocalDepth> local_;
  std::vector<double> heap_;
};

// Runs steps [s, end) on the stack; the value they leave is the result.
// Each step computes its value and is checked once: a guard before the
// arithmetic where the code has one, a finite result after it.
DoubleResult run(const Step* s, const Step* end, std::span<const double> x, double* stack) {
  // Index of the topmost value. A load moves it up, a one-operand code replaces the value in
  // place, and a group first moves it down to its left operand.
  int top = -1;
  for (; s != end; ++s) {
    double r;
    switch (s->op) {
      case Op::kLoad:
        r = x[static_cast<std::size_t>(s->variable - 1)];
        if (!std::isfinite(r)) [[unlikely]] {
          return refused(DoubleRefusal::kNoValue, s->position, "a value given is not finite");
        }
        stack[++top] = r;
        // The value is already checked and stored, so the shared check and store after the switch
        // are skipped.
        continue;
      case Op::kTimes:
        r = stack[top] * s->constant;
        break;
      case Op::kMinus:
        r = stack[top] - s->constant;
        break;
      case Op::kReciprocal:
        if (stack[top] == 0.0) [[unlikely]] {
          return refused(DoubleRefusal::kDivisionByZero, s->position);
        }
        r = 1.0 / stack[top];
        break;
      case Op::kExp:
        r = std::exp(stack[top]);
        break;
      case Op::kExpNegated:
        r = std::exp(-stack[top]);
        break;
      case Op::kLog:
        if (stack[top] <= 0.0) [[unlikely]] {
          return refused(DoubleRefusal::kLogOfNonPositive, s->position);
        }
        r = std::log(stack[top]);
        break;
      case Op::kSubtract:
        // After the decrement the left operand is at top and the right one just above it: 7 and 3
        // become 7 - 3 = 4, written over the 7. The other groups follow the same pattern.
        --top;
        r = stack[top] - stack[top + 1];
        break;
      case Op::kDivide:
        --top;
        if (stack[top + 1] == 0.0) [[unlikely]] {
          return refused(DoubleRefusal::kDivisionByZero, s->position);
        }
        r = stack[top] / stack[top + 1];
        break;
      case Op::kMultiply:
        --top;
        r = stack[top] * stack[top + 1];
        break;
      default: {  // the powers E, I and L, with guards of their own
        Outcome o;
        if (s->op == Op::kPowerOf) {
          --top;
          o = power(stack[top], stack[top + 1]);
        } else {
          o = s->op == Op::kPower ? power(stack[top], s->constant) : power(s->constant, stack[top]);
        }
        if (o.refusal != DoubleRefusal::kNone) return refused(o.refusal, s->position, o.why);
        r = o.value;
        break;
      }
    }
    // The operands are finite: an infinite result is an overflow.
    if (!std::isfinite(r)) [[unlikely]] {
      return refused(DoubleRefusal::kOverflow, s->position);
    }
    stack[top] = r;
  }
  return value(stack[top]);
}

// Whether every variable loaded by steps [first, last) has a value.
DoubleResult given(const std::vector<Step>& steps, int first, int last, int greatest,
                   std::size_t count) {
  // When the greatest variable number fits, no step needs looking at. In solve() that number
  // covers all the operands beside Y together, so exceeding it does not yet condemn this range;
  // the loop decides.
  if (static_cast<std::size_t>(greatest) <= count) return {};
  for (int k = first; k < last; ++k) {
    const Step& s = steps[static_cast<std::size_t>(k)];
    if (s.op == Op::kLoad && static_cast<std::size_t>(s.variable) > count) {
      return refused(DoubleRefusal::kNoValue, s.position, "a variable with no value given");
    }
  }
  return {};
}

}  // namespace

std::string_view describe(DoubleRefusal refusal) {
  switch (refusal) {
    case DoubleRefusal::kNone:
      return "";
    case DoubleRefusal::kOverflow:
      return "a result beyond the double-precision range";
    case DoubleRefusal::kLogOfNonPositive:
      return "the logarithm of a value at or below 0";
    case DoubleRefusal::kNoRealPower:
      return "a power with no real value (a negative number to a fractional power)";
    case DoubleRefusal::kDivisionByZero:
      return "a division by 0";
    case DoubleRefusal::kYNotOnce:
      return "Y is not referenced exactly once";
    case DoubleRefusal::kTooComplex:
      return "the formula is too complex to be solved for Y";
    case DoubleRefusal::kNoSolution:
      return "no real Y gives this value";
    case DoubleRefusal::kNotAFormula:
      return "the text is not a formula of the notation";
    case DoubleRefusal::kNoValue:
      return "a variable has no finite value";
  }
  return "";
}

DoubleFormula::DoubleFormula(std::string_view formula, int independent_count)
    : text_(formula), independent_count_(std::max(independent_count, 0)) {
  // The text is read once, here. A failure is not thrown but kept in the program, as fault for
  // evaluation and solve_fault for solving, and returned by the later calls.
  auto pr = std::make_shared<Program>();
  read_program(*pr, text_, independent_count_);
  program_ = std::move(pr);
}

DoubleResult DoubleFormula::reading() const {
  return program_->fault;
}

DoubleResult DoubleFormula::evaluate(std::span<const double> variables) const {
  const Program& pr = *program_;
  // Comes before the steps are used, since a reading that failed may have left an incomplete list
  // of them.
  if (!pr.fault.ok()) return pr.fault;
  const int n = static_cast<int>(pr.steps.size());
  if (DoubleResult r = given(pr.steps, 0, n, pr.greatest_variable, variables.size()); !r.ok()) {
    return r;
  }
  Stack stack(pr.depth);
  return run(pr.steps.data(), pr.steps.data() + n, variables, stack.data());
}

DoubleResult DoubleFormula::solve(double transformed_value,
                                  std::span<const double> variables) const {
  const Program& pr = *program_;
  // Covers a text that is no formula as well, because read_program copies fault into solve_fault.
  if (!pr.solve_fault.ok()) return pr.solve_fault;
  if (!std::isfinite(transformed_value)) {
    return refused(DoubleRefusal::kNoValue, 0, "the value to solve for is not finite");
  }
  // read_program refuses a plan with more than kMostOthers operands, so the index k below stays in
  // range.
  std::array<double, kMostOthers> others{};
  Stack stack(pr.depth);
  for (std::size_t k = 0; k < pr.others.size(); ++k) {
    const Range& r = pr.others[k];
    // Only ranges free of Y are checked, so variables need not hold a value for Y.
    DoubleResult v = given(pr.steps, r.begin, r.end, pr.others_greatest_variable, variables.size());
    if (v.ok()) {
      v = run(pr.steps.data() + r.begin, pr.steps.data() + r.end, variables, stack.data());
    }
    if (!v.ok()) return v;
    others[k] = v.value;
  }
  // Holds the value that the part of the formula still around Y must have. For \3\M/2/BJ\1\MK with
  // two independent variables, variable 1 at 4 and a target of 6, undoing K gives 6 + 4 = 10 and
  // undoing B gives 10 / 2 = 5, which is Y.
  double w = transformed_value;
  bool positive_root = false;
  for (const Undo& u : pr.undos) {
    const double other = u.other < 0 ? u.constant : others[static_cast<std::size_t>(u.other)];
    const Outcome o = u.other < 0 ? undo_code(u.op, w, other)
                      : u.y_left  ? undo_with_right(u.op, w, other)
                                  : undo_with_left(u.op, w, other);
    if (o.refusal != DoubleRefusal::kNone) return refused(o.refusal, u.position, o.why);
    // These are the two cases that end in root(). When Y stands in the exponent of an L, the undo
    // is a logarithm and has one answer.
    const bool a_root = u.other < 0 ? u.op == Op::kPower : u.y_left && u.op == Op::kPowerOf;
    // An even power hides the sign. For (Y - 1)^2 = 9 the root 3 leads to Y = 4, though -2 fits
    // too, so the mark stays set through the later undos. A root of 0 has no second sign.
    if (a_root && o.value > 0.0 && is_whole(other) && std::fmod(other, 2.0) == 0.0) {
      positive_root = true;
    }
    w = o.value;
  }
  DoubleResult r = value(w);
  r.positive_root = positive_root;
  return r;
}

bool DoubleFormula::solves_one_way() const {
  const Program& pr = *program_;
  if (!pr.solve_fault.ok()) return false;
  // The undos let through each move in one direction as w rises. 1/w does not: it falls from -1 to
  // -2 between w = -1 and -0.5, then is 2 at w = 0.5. An L with Y on its left is turned down
  // whatever its exponent, since that operand's value is known only once variables are given.
  return std::none_of(pr.undos.begin(), pr.undos.end(), [](const Undo& u) {
    if (u.other < 0) return u.op == Op::kReciprocal || (u.op == Op::kPower && u.constant < 0.0);
    return u.y_left ? u.op == Op::kPowerOf : u.op == Op::kDivide;
  });
}

// Reads the text anew on each call; for repeated values, a DoubleFormula that is kept reads it
// once.
DoubleResult evaluate_double(std::string_view formula, std::span<const double> variables,
                             int independent_count) {
  return DoubleFormula(formula, independent_count).evaluate(variables);
}

DoubleResult solve_double(std::string_view dependent_formula, double transformed_value,
                          std::span<const double> variables, int independent_count) {
  return DoubleFormula(dependent_formula, independent_count).solve(transformed_value, variables);
}

}  // namespace tram
