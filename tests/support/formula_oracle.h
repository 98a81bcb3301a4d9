#pragma once
// An oracle for the two readings of a formula: random formulas built as
// trees, written in the notation, and evaluated (or solved for Y) on the tree
// in interval arithmetic. Each value is held as two intervals:
//
// - `single` holds the single-precision evaluator's result. Every step of
//   the evaluator rounds its exact result once, to within 1 ulp (correctly
//   rounded for + - * /, under 1 ulp for the library's expf, logf and powf),
//   that is 2^-23 of the value for a normal result and 2^-149 for a
//   subnormal one. So the exact result of each step applied to the interval
//   of its operands, widened by that much, holds what the evaluator gets,
//   whatever it got before: the rounding of every step, carried through the
//   sensitivity of every step after it (a difference of near values, a
//   large power, a logarithm near 1 widen it as they amplify the error).
// - `exact` holds the double reading's result: the same, widened by 2^-50
//   a step (under 1 ulp of double for each operation and function, and as
//   much again for the double arithmetic that computes the bounds).
//
// The bounds themselves are computed in double, which the extra 2^-50 of
// each widening covers. A constant is its text read in double; in `single`
// widened by one rounding unless the double is a single already.
//
// So the agreement the tests ask for is: wherever both readings are defined
// and the single-precision evaluator meets none of its own guards and clamps
// (1E+38, 1E-38, the refusal of a negative base to a negative power), the
// single result lies in `single`, the double one in `exact`; `exact` lies
// within `single` (it is widened less at every step), so the two differ by
// no more than the width of `single`. Where an interval reaches a
// limit of a step's domain (0 for a logarithm, a divisor, a base) the
// oracle does not decide and the case is not compared.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "formula/formula.h"

namespace tram::oracle {

// A number from lo to hi: a random generator's, or the next bytes of a
// fuzzer's input.
using Choose = std::function<int(int lo, int hi)>;

struct Interval {
  double lo = 0.0;
  double hi = 0.0;
  bool contains(double x) const { return lo <= x && x <= hi; }
  bool point() const { return lo == hi; }
  double width() const { return hi - lo; }
};

inline constexpr double kSingleStep = 0x1p-23 + 0x1p-50;
inline constexpr double kSingleTiny = 0x1p-149;
inline constexpr double kExactStep = 0x1p-50;
inline constexpr double kExactTiny = 0x1p-1073;

// What the oracle knows of one value.
struct Bound {
  enum class State { kValue, kRefused, kUnknown };
  State state = State::kValue;
  Interval single;
  Interval exact;
  DoubleRefusal refusal = DoubleRefusal::kNone;  // kRefused: the reason the double reading gives
  // The single-precision evaluator computes it with no guard, clamp or
  // overflow of its own, so that `single` holds its result.
  bool chain_like = true;
};

inline Bound unknown() {
  Bound b;
  b.state = Bound::State::kUnknown;
  return b;
}
inline Bound refusal(DoubleRefusal r) {
  Bound b;
  b.state = Bound::State::kRefused;
  b.refusal = r;
  return b;
}
inline Bound point(double x) {
  Bound b;
  b.single = b.exact = {x, x};
  return b;
}

inline Interval widen(Interval i, double step, double tiny) {
  return {i.lo - std::fabs(i.lo) * step - tiny, i.hi + std::fabs(i.hi) * step + tiny};
}

inline Interval hull(std::initializer_list<double> xs) {
  return {std::min(xs), std::max(xs)};
}

// A step's exact result on both intervals, widened for its rounding. A
// result that may lie beyond the double range is not decided; one that
// certainly does is an overflow; one that may lie beyond the single range
// is the evaluator's 1E+38.
inline Bound step(const Bound& from, Interval single, Interval exact) {
  Bound b;
  b.chain_like = from.chain_like;
  b.single = widen(single, kSingleStep, kSingleTiny);
  b.exact = widen(exact, kExactStep, kExactTiny);
  const auto beyond = [](double x) { return !(std::fabs(x) <= DBL_MAX); };
  if (beyond(b.exact.lo) && beyond(b.exact.hi) && (b.exact.lo > 0) == (b.exact.hi > 0)) {
    return refusal(DoubleRefusal::kOverflow);
  }
  if (beyond(b.single.lo) || beyond(b.single.hi) || std::isnan(b.single.lo) ||
      std::isnan(b.single.hi)) {
    return unknown();
  }
  if (std::fabs(b.single.lo) > FLT_MAX || std::fabs(b.single.hi) > FLT_MAX) b.chain_like = false;
  return b;
}

// Both operands' knowledge: the first refusal, else unknown, else values.
inline std::optional<Bound> settled_first(const Bound& a, const Bound& b) {
  if (a.state != Bound::State::kValue) return a;
  if (b.state != Bound::State::kValue) return b;
  return std::nullopt;
}

inline Bound joined(const Bound& a, const Bound& b) {
  Bound j = a;
  j.chain_like = a.chain_like && b.chain_like;
  return j;
}

// --- The arithmetic on intervals, each giving the exact range.

inline Interval add(Interval a, Interval b) {
  return {a.lo + b.lo, a.hi + b.hi};
}
inline Interval sub(Interval a, Interval b) {
  return {a.lo - b.hi, a.hi - b.lo};
}
inline Interval mul(Interval a, Interval b) {
  return hull({a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi});
}
// b must not hold 0.
inline Interval div(Interval a, Interval b) {
  return hull({a.lo / b.lo, a.lo / b.hi, a.hi / b.lo, a.hi / b.hi});
}
inline Interval neg(Interval a) {
  return {-a.hi, -a.lo};
}
inline Interval exp(Interval a) {
  return {std::exp(a.lo), std::exp(a.hi)};
}
// a.lo > 0.
inline Interval log(Interval a) {
  return {std::log(a.lo), std::log(a.hi)};
}
inline bool holds_zero(Interval a) {
  return a.lo <= 0.0 && a.hi >= 0.0;
}

// The binary operations on bounds, with the refusals of the double reading
// and the guards of the evaluator.

inline Bound quotient(const Bound& a, const Bound& b, DoubleRefusal by_zero) {
  if (b.single.point() && b.single.lo == 0.0) return refusal(by_zero);
  if (holds_zero(b.single)) return unknown();
  return step(joined(a, b), div(a.single, b.single), div(a.exact, b.exact));
}

// base^exponent: a negative base only to a whole exponent, 0 only to one
// at or above 0.
inline Bound power(const Bound& base, const Bound& e) {
  const Bound from = joined(base, e);
  const auto corners = [](Interval x, Interval y) {
    return hull(
        {std::pow(x.lo, y.lo), std::pow(x.lo, y.hi), std::pow(x.hi, y.lo), std::pow(x.hi, y.hi)});
  };
  if (base.single.lo > 0.0)
    return step(from, corners(base.single, e.single), corners(base.exact, e.exact));
  if (base.single.point() && base.single.lo == 0.0) {
    if (e.single.lo > 0.0) return step(from, {0, 0}, {0, 0});
    if (e.single.point() && e.single.lo == 0.0) return step(from, {1, 1}, {1, 1});
    if (e.single.hi < 0.0) return refusal(DoubleRefusal::kDivisionByZero);
    return unknown();
  }
  if (base.single.hi < 0.0 && e.single.point() && e.exact.point()) {
    if (e.exact.lo != std::floor(e.exact.lo)) return refusal(DoubleRefusal::kNoRealPower);
    return step(from, corners(base.single, e.single), corners(base.exact, e.exact));
  }
  return unknown();
}

// The x with x^d = w: the root at or above 0, and for an odd whole d the
// negative one of a negative w.
inline Bound root(const Bound& w, const Bound& d) {
  Bound from = joined(w, d);
  if (d.single.point() && d.single.lo == 0.0) return refusal(DoubleRefusal::kNoSolution);
  if (holds_zero(d.single)) return unknown();
  const Bound r = quotient(point(1.0), d, DoubleRefusal::kNoSolution);  // 1/d, rounded
  if (r.state != Bound::State::kValue) return r;
  from.chain_like = from.chain_like && r.chain_like;
  if (w.single.lo > 0.0) {
    Bound base = w;
    base.chain_like = from.chain_like;
    return power(base, r);
  }
  if (w.single.point() && w.single.lo == 0.0) {
    if (d.single.lo > 0.0) return step(from, {0, 0}, {0, 0});
    return refusal(DoubleRefusal::kNoSolution);
  }
  if (w.single.hi < 0.0 && d.exact.point() && d.single.point()) {
    const double k = d.exact.lo;
    if (k != std::floor(k) || std::fmod(k, 2.0) == 0.0) return refusal(DoubleRefusal::kNoSolution);
    Bound base = w;
    base.single = neg(w.single);
    base.exact = neg(w.exact);
    Bound p = power(base, r);
    if (p.state != Bound::State::kValue) return p;
    p.single = neg(p.single);
    p.exact = neg(p.exact);
    p.chain_like = false;  // the evaluator has no negative root
    return p;
  }
  return unknown();
}

inline Bound logarithm(const Bound& w, DoubleRefusal at_or_below_0) {
  if (w.single.hi <= 0.0) return refusal(at_or_below_0);
  if (w.single.lo <= 0.0) return unknown();
  return step(w, log(w.single), log(w.exact));
}

// The x with base^x = w.
inline Bound exponent_of(const Bound& w, const Bound& base) {
  if (base.single.hi <= 0.0 || (base.single.point() && base.single.lo == 1.0)) {
    return refusal(DoubleRefusal::kNoSolution);
  }
  if (base.single.lo <= 0.0 || base.single.contains(1.0)) return unknown();
  if (w.single.hi <= 0.0) return refusal(DoubleRefusal::kNoSolution);
  if (w.single.lo <= 0.0) return unknown();
  const Bound lw = logarithm(w, DoubleRefusal::kNoSolution);
  const Bound lb = logarithm(base, DoubleRefusal::kNoSolution);
  Bound r = quotient(lw, lb, DoubleRefusal::kNoSolution);
  // The evaluator refuses a value or base below 1E-38.
  if (w.single.lo < 1e-38 || base.single.lo < 1e-38) r.chain_like = false;
  return r;
}

// --- Formulas as trees.

struct Code {
  char code = 'B';
  std::string text;       // of the constant of B C E I
  double constant = 0.0;  // the text read in double
};

struct Tree {
  int variable = 0;         // a load, when `parts` is empty
  std::vector<Tree> parts;  // a group: its left and right operands
  char op = 0;              // K L N P
  std::vector<Code> codes;  // one-operand codes after it
};

inline Bound constant_bound(double c) {
  Bound b = point(c);
  if (static_cast<double>(static_cast<float>(c)) != c) {
    b.single = widen(b.single, kSingleStep, kSingleTiny);
  }
  return b;
}

inline Bound apply_code(const Code& code, const Bound& w) {
  if (w.state != Bound::State::kValue) return w;
  const Bound c = constant_bound(code.constant);
  switch (code.code) {
    case 'B':
      return step(w, mul(w.single, c.single), mul(w.exact, c.exact));
    case 'C':
      return step(w, sub(w.single, c.single), sub(w.exact, c.exact));
    case 'D':
      return quotient(point(1.0), w, DoubleRefusal::kDivisionByZero);
    case 'E': {
      Bound p = power(w, c);
      if (w.single.lo <= 0.0 && c.single.lo < 0.0) p.chain_like = false;  // its guard
      return p;
    }
    case 'F':
    case 'G': {
      Bound e = step(w, exp(code.code == 'F' ? w.single : neg(w.single)),
                     exp(code.code == 'F' ? w.exact : neg(w.exact)));
      // The evaluator keeps e^W between 1E-38 and 1E+38.
      if (e.state == Bound::State::kValue && (e.single.lo < 1e-38 || e.single.hi > 1e38)) {
        e.chain_like = false;
      }
      return e;
    }
    case 'H':
      return logarithm(w, DoubleRefusal::kLogOfNonPositive);
    default: {  // I
      Bound p = power(c, w);
      if (c.single.lo <= 0.0 && w.single.lo < 0.0) p.chain_like = false;
      return p;
    }
  }
}

inline Bound apply_group(char op, const Bound& l, const Bound& r) {
  if (const std::optional<Bound> s = settled_first(l, r)) return *s;
  const Bound from = joined(l, r);
  switch (op) {
    case 'K':
      return step(from, sub(l.single, r.single), sub(l.exact, r.exact));
    case 'L': {
      Bound p = power(l, r);
      if (l.single.lo <= 0.0 && r.single.lo < 0.0) p.chain_like = false;
      return p;
    }
    case 'N': {
      Bound q = quotient(l, r, DoubleRefusal::kDivisionByZero);
      return q;
    }
    default:
      return step(from, mul(l.single, r.single), mul(l.exact, r.exact));
  }
}

// The tree's value for variables x (X(1).. then Y).
inline Bound evaluate(const Tree& t, std::span<const float> x) {
  Bound b;
  if (t.parts.empty()) {
    b = point(static_cast<double>(x[static_cast<std::size_t>(t.variable - 1)]));
  } else {
    const Bound l = evaluate(t.parts[0], x);
    if (l.state != Bound::State::kValue) return l;
    b = apply_group(t.op, l, evaluate(t.parts[1], x));
  }
  for (const Code& c : t.codes)
    b = apply_code(c, b);
  return b;
}

// The notation of a tree, with a character of no effect where `blank`
// says so (never inside a reference or a constant).
inline std::string notation(const Tree& t, const Choose* blank = nullptr) {
  const auto gap = [&]() -> std::string {
    if (blank == nullptr || (*blank)(0, 7) != 0) return "";
    return (*blank)(0, 1) == 0 ? " " : "z";
  };
  std::string s;
  if (t.parts.empty()) {
    s = "\\" + std::to_string(t.variable) + "\\" + gap() + "M";
  } else {
    s = notation(t.parts[0], blank) + gap() + "J" + notation(t.parts[1], blank) + gap() + t.op;
  }
  for (const Code& c : t.codes) {
    s += gap();
    if (!c.text.empty()) s += "/" + c.text + "/" + gap();
    s += c.code;
  }
  return s;
}

// Constants of every kind: whole, fractional, not a single, 0 and 1.
inline const std::vector<std::string>& constant_texts() {
  static const std::vector<std::string> texts = {"2",   "-3", "0.5", "10",    "0", "1",
                                                 "0.1", "-2", "1.7", "-0.25", "3", "2.5E1"};
  return texts;
}

inline std::vector<Code> random_codes(const Choose& choose, int most) {
  std::vector<Code> codes;
  const int n = choose(0, most);
  for (int i = 0; i < n; ++i) {
    Code c;
    c.code = static_cast<char>('B' + choose(0, 7));
    if (c.code == 'B' || c.code == 'C' || c.code == 'E' || c.code == 'I') {
      const auto& texts = constant_texts();
      c.text = texts[static_cast<std::size_t>(choose(0, static_cast<int>(texts.size()) - 1))];
      c.constant = leading_number(c.text).value;
    }
    codes.push_back(c);
  }
  return codes;
}

// An operand over variables 1..variables, groups nested at most `depth`.
inline Tree random_operand(const Choose& choose, int depth, int variables, int most_codes = 2) {
  Tree t;
  if (depth <= 0 || choose(0, 2) == 0) {
    t.variable = choose(1, variables);
  } else {
    t.parts.push_back(random_operand(choose, depth - 1, variables, most_codes));
    t.parts.push_back(random_operand(choose, depth - 1, variables, most_codes));
    t.op = "KLNP"[choose(0, 3)];
  }
  t.codes = random_codes(choose, most_codes);
  return t;
}

// A dependent formula of the shape the inversion solves, with Y variable
// y: [A J] Y codes [J B op] [op], B a chain whose groups have no group on
// their left (two at one nesting level would be too complex).
struct Dependent {
  std::optional<Tree> a;
  char a_op = 'K';
  std::vector<Code> y_codes;
  std::optional<Tree> b;
  char b_op = 'K';

  Tree tree(int y) const {
    Tree inner;
    inner.variable = y;
    inner.codes = y_codes;
    if (b) {
      Tree g;
      g.parts = {inner, *b};
      g.op = b_op;
      inner = g;
    }
    if (!a) return inner;
    Tree g;
    g.parts = {*a, inner};
    g.op = a_op;
    return g;
  }
};

inline Dependent random_dependent(const Choose& choose, int y) {
  Dependent d;
  if (choose(0, 1) == 1) {
    d.a = random_operand(choose, 2, y - 1, 1);
    d.a_op = "KLNP"[choose(0, 3)];
  }
  d.y_codes = random_codes(choose, 2);
  if (choose(0, 1) == 1) {
    // o1 J (o2 J (... op) op): each link's left a load with a code at most.
    const int links = choose(0, 3);
    Tree chain = random_operand(choose, 0, y - 1, 1);
    for (int k = 0; k < links; ++k) {
      Tree g;
      g.parts = {random_operand(choose, 0, y - 1, 1), chain};
      g.op = "KLNP"[choose(0, 3)];
      chain = g;
    }
    d.b = chain;
    d.b_op = "KLNP"[choose(0, 3)];
  }
  return d;
}

// The x with code(x) = w.
inline Bound undo_code(const Code& code, const Bound& w) {
  const Bound c = constant_bound(code.constant);
  switch (code.code) {
    case 'B':
      return quotient(w, c, DoubleRefusal::kNoSolution);
    case 'C':
      return step(w, add(w.single, c.single), add(w.exact, c.exact));
    case 'D':
      return quotient(point(1.0), w, DoubleRefusal::kNoSolution);
    case 'E':
      return root(w, c);
    case 'F':
    case 'G': {
      Bound l = logarithm(w, DoubleRefusal::kNoSolution);
      if (l.state == Bound::State::kValue && code.code == 'G') {
        l.single = neg(l.single);
        l.exact = neg(l.exact);
      }
      if (w.single.lo < 1e-38) l.chain_like = false;  // the evaluator's -1E+38 and 1E+38
      return l;
    }
    case 'H': {
      // A Y nearer 0 than a double holds is refused as beyond its range.
      if (std::exp(w.exact.hi) == 0.0) return refusal(DoubleRefusal::kOverflow);
      if (std::exp(w.exact.lo) == 0.0) return unknown();
      Bound e = step(w, exp(w.single), exp(w.exact));
      if (e.state == Bound::State::kValue && e.single.hi > 1e38) e.chain_like = false;
      return e;
    }
    default:  // I
      return exponent_of(w, c);
  }
}

// The Y for which the dependent formula gives `target`, X(1).. from x.
inline Bound solve(const Dependent& d, float target, std::span<const float> x) {
  Bound a;
  Bound b;
  if (d.a) {
    a = evaluate(*d.a, x);
    if (a.state != Bound::State::kValue) return a;
  }
  if (d.b) {
    b = evaluate(*d.b, x);
    if (b.state != Bound::State::kValue) return b;
  }
  Bound w = point(static_cast<double>(target));
  if (d.a) {  // a op x = w
    const Bound from = joined(w, a);
    switch (d.a_op) {
      case 'K':
        w = step(from, sub(a.single, w.single), sub(a.exact, w.exact));
        break;
      case 'L':
        w = exponent_of(w, a);
        break;
      case 'N':
        if (a.single.point() && a.single.lo == 0.0) return refusal(DoubleRefusal::kNoSolution);
        if (holds_zero(a.single)) return unknown();
        w = quotient(a, w, DoubleRefusal::kNoSolution);
        break;
      default:
        w = quotient(w, a, DoubleRefusal::kNoSolution);
        break;
    }
    if (w.state != Bound::State::kValue) return w;
  }
  if (d.b) {  // x op b = w
    const Bound from = joined(w, b);
    switch (d.b_op) {
      case 'K':
        w = step(from, add(w.single, b.single), add(w.exact, b.exact));
        break;
      case 'L':
        w = root(w, b);
        break;
      case 'N':
        if (b.single.point() && b.single.lo == 0.0) return refusal(DoubleRefusal::kNoSolution);
        if (holds_zero(b.single)) return unknown();
        w = step(from, mul(w.single, b.single), mul(w.exact, b.exact));
        break;
      default:
        w = quotient(w, b, DoubleRefusal::kNoSolution);
        break;
    }
    if (w.state != Bound::State::kValue) return w;
  }
  for (auto it = d.y_codes.rbegin(); it != d.y_codes.rend(); ++it) {
    w = undo_code(*it, w);
    if (w.state != Bound::State::kValue) return w;
  }
  return w;
}

// Whether the single-precision result is held to `single`: the oracle
// knows the value, and the evaluator meets none of its own limits.
inline bool beside_single(const Bound& bound, bool single_applies) {
  return bound.state == Bound::State::kValue && bound.chain_like && single_applies;
}

// What the two readings do that the oracle says they must not, in words;
// empty when they keep to it. `single_applies`: the single-precision result
// is that of the same formula (not one it refuses as too long).
inline std::string disagreement(const Bound& bound, const DoubleResult& d,
                                const EvaluationResult& single, bool single_applies) {
  const auto shown = [](double x) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.17g", x);
    return std::string(digits);
  };
  const auto outside = [&](const char* reading, double x, const Interval& i) {
    return std::string(reading) + " gives " + shown(x) + ", outside [" + shown(i.lo) + ", " +
           shown(i.hi) + "]";
  };
  switch (bound.state) {
    case Bound::State::kValue:
      if (!d.ok()) return "the double reading refuses: " + std::string(d.why);
      if (!bound.exact.contains(d.value))
        return outside("the double reading", d.value, bound.exact);
      if (beside_single(bound, single_applies)) {
        const double x = static_cast<double>(single.value);
        if (single.flag != kFlagNone)
          return "the single reading flags " + std::to_string(single.flag);
        if (!bound.single.contains(x)) return outside("the single reading", x, bound.single);
      }
      return "";
    case Bound::State::kRefused:
      if (d.ok()) return "the double reading gives a value where it must refuse";
      if (d.refusal != bound.refusal) {
        return "the double reading refuses with \"" + std::string(d.why) + "\", not \"" +
               std::string(describe(bound.refusal)) + "\"";
      }
      return "";
    case Bound::State::kUnknown:
      return d.ok() && !std::isfinite(d.value) ? "a value that is not finite" : "";
  }
  return "";
}

}  // namespace tram::oracle
