// The raw form of a fitted equation: the notation read into a tree, the
// dependent formula solved for Y on it, the tree tidied and written.

#include "formula/raw_equation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "formula/double_program.h"
#include "formula/expression.h"

namespace tram {

namespace {

// Writes a fitted equation as readable text. raw_equation reads each formula into a tree of Node
// values, adds up coefficient times term as the right side, and, when Y stands exactly once in the
// dependent formula, has solve_for_y move everything else over to that side. simplify then folds
// numbers and nested operations from the leaves up, and Writer turns the tree into text with as
// few parentheses as its levels allow. The fitted flag travels with the numbers through all of
// this and decides in the end how they are printed.
struct Node {
  enum Kind : std::uint8_t { kNum, kVar, kY, kSum, kProduct, kPow, kExp, kLn };
  Kind kind = kNum;
  double value = 0.0;  // kNum
  // kNum: a number that comes from the fit's coefficients, written with
  // the chosen digits; else a constant of the formulas, written as it is.
  bool fitted = false;
  int variable = 0;  // kVar: 1..n
  // kSum: the terms; kProduct: the factors; kPow: base and exponent;
  // kExp, kLn: the argument.
  std::vector<Node> args;
};

Node num(double v, bool fitted = false) {
  return Node{Node::kNum, v, fitted, 0, {}};
}
Node of(Node::Kind kind, std::vector<Node> args) {
  return Node{kind, 0.0, false, 0, std::move(args)};
}
Node sum(std::vector<Node> terms) {
  return of(Node::kSum, std::move(terms));
}
Node product(std::vector<Node> factors) {
  return of(Node::kProduct, std::move(factors));
}
Node power(Node base, Node exponent) {
  return of(Node::kPow, {std::move(base), std::move(exponent)});
}
Node exp_of(Node x) {
  return of(Node::kExp, {std::move(x)});
}
Node ln_of(Node x) {
  return of(Node::kLn, {std::move(x)});
}
// The tree has no kinds for minus or division: a - b is held as a + (-1)*b and a/b as a * b^-1, so
// the tidying deals only with sums, products and powers.
Node negated(Node x) {
  return product({num(-1.0), std::move(x)});
}
Node reciprocal(Node x) {
  return power(std::move(x), num(-1.0));
}

bool is_num(const Node& x) {
  return x.kind == Node::kNum;
}

// Counts occurrences. raw_equation solves only when there is exactly one, and solve_for_y uses the
// count to find the operand to follow.
int y_count(const Node& x) {
  if (x.kind == Node::kY) return 1;
  int n = 0;
  for (const Node& a : x.args)
    n += y_count(a);
  return n;
}

// ---------------------------------------------------------------------------
// Reading the notation

// The formula's postfix steps replayed on a stack of trees; nullopt-like
// empty kind when the text is not a formula.
bool read_tree(const std::string& formula, int independent_count, Node& out) {
  DoubleFormula::Program program;
  double_form::read_program(program, formula, independent_count);
  if (!program.fault.ok()) return false;
  std::vector<Node> stack;
  const auto pop = [&stack] {
    Node x = std::move(stack.back());
    stack.pop_back();
    return x;
  };
  for (const double_form::Step& s : program.steps) {
    using double_form::Op;
    if (s.op == Op::kLoad) {
      // The number after the last independent variable is Y: with three of them, 4 becomes kY and
      // 5 is refused.
      if (s.variable < 1 || s.variable > independent_count + 1) return false;
      Node v;
      v.kind = s.variable == independent_count + 1 ? Node::kY : Node::kVar;
      v.variable = s.variable;
      stack.push_back(std::move(v));
      continue;
    }
    const bool two = s.op == Op::kSubtract || s.op == Op::kPowerOf || s.op == Op::kDivide ||
                     s.op == Op::kMultiply;
    // Checked before popping, since pop takes the top of the stack without looking whether there
    // is one.
    if (stack.size() < (two ? 2u : 1u)) return false;
    if (two) {
      // The right operand was pushed last and comes off first; the other order would turn a - b
      // into b - a.
      Node right = pop();
      Node left = pop();
      switch (s.op) {
        case Op::kSubtract:
          stack.push_back(sum({std::move(left), negated(std::move(right))}));
          break;
        case Op::kPowerOf:
          stack.push_back(power(std::move(left), std::move(right)));
          break;
        case Op::kDivide:
          stack.push_back(product({std::move(left), reciprocal(std::move(right))}));
          break;
        default:
          stack.push_back(product({std::move(left), std::move(right)}));
          break;
      }
      continue;
    }
    Node w = pop();
    switch (s.op) {
      case Op::kTimes:
        w = product({std::move(w), num(s.constant)});
        break;
      case Op::kMinus:
        w = sum({std::move(w), num(-s.constant)});
        break;
      case Op::kReciprocal:
        w = reciprocal(std::move(w));
        break;
      case Op::kPower:
        w = power(std::move(w), num(s.constant));
        break;
      case Op::kExp:
        w = exp_of(std::move(w));
        break;
      case Op::kExpNegated:
        w = exp_of(negated(std::move(w)));
        break;
      case Op::kLog:
        w = ln_of(std::move(w));
        break;
      case Op::kRaise:
        // Here the constant is the base, c^W, while kPower above makes W^c.
        w = power(num(s.constant), std::move(w));
        break;
      default:
        return false;
    }
    stack.push_back(std::move(w));
  }
  // A complete formula leaves exactly one tree; out is not touched before that is known.
  if (stack.size() != 1) return false;
  out = pop();
  return true;
}

// ---------------------------------------------------------------------------
// Solving for Y: each step on Y's path undone, from the outside in.

Node solve_for_y(Node d, Node rhs) {
  while (d.kind != Node::kY) {
    if (d.kind == Node::kExp) {
      rhs = ln_of(std::move(rhs));
      d = std::move(d.args[0]);
      continue;
    }
    if (d.kind == Node::kLn) {
      rhs = exp_of(std::move(rhs));
      d = std::move(d.args[0]);
      continue;
    }
    // Y in the base: u^p = R gives u = R^(1/p). Y in the exponent: b^u = R gives u = ln(R)/ln(b).
    if (d.kind == Node::kPow) {
      if (y_count(d.args[0]) == 1) {
        rhs = power(std::move(rhs), reciprocal(std::move(d.args[1])));
        d = std::move(d.args[0]);
      } else {
        rhs = product({ln_of(std::move(rhs)), reciprocal(ln_of(std::move(d.args[0])))});
        d = std::move(d.args[1]);
      }
      continue;
    }
    // A sum or a product: the one operand with Y, the others moved over.
    std::size_t with_y = 0;
    std::vector<Node> others;
    for (std::size_t i = 0; i < d.args.size(); ++i) {
      if (y_count(d.args[i]) == 1) {
        with_y = i;
      } else {
        others.push_back(std::move(d.args[i]));
      }
    }
    if (d.kind == Node::kSum) {
      rhs = sum({std::move(rhs), negated(sum(std::move(others)))});
    } else {
      rhs = product({std::move(rhs), reciprocal(product(std::move(others)))});
    }
    // The operand lives inside d.args, which the assignment replaces, so it is first moved to a
    // node of its own.
    Node next = std::move(d.args[with_y]);
    d = std::move(next);
  }
  return rhs;
}

// ---------------------------------------------------------------------------
// Tidying

Node simplify(Node x);

// exp of a sum: its number, its terms b*ln(u) and the rest, as
// e^c * u^b * exp(rest).
Node split_exp(Node arg) {
  std::vector<Node> terms;
  if (arg.kind == Node::kSum) {
    terms = std::move(arg.args);
  } else {
    terms.push_back(std::move(arg));
  }
  double c = 0.0;
  bool fitted = false;
  std::vector<Node> factors;
  std::vector<Node> rest;
  for (Node& t : terms) {
    if (is_num(t)) {
      c += t.value;
      fitted = fitted || t.fitted;
    } else if (t.kind == Node::kLn) {
      // exp(ln(u)) is u itself, and exp(b*ln(u)) below is u^b. The product test relies on
      // simplify_product having put the number first.
      factors.push_back(std::move(t.args[0]));
    } else if (t.kind == Node::kProduct && t.args.size() == 2 && is_num(t.args[0]) &&
               t.args[1].kind == Node::kLn) {
      factors.push_back(power(std::move(t.args[1].args[0]), t.args[0]));
    } else {
      rest.push_back(std::move(t));
    }
  }
  const double e = std::exp(c);
  // A constant is taken out only if its exponential is a usable factor: exp(2 + X) gives 7.389...
  // * exp(X), but in exp(800 + X) the factor would overflow, so 800 stays in the exponent. The
  // same holds where it would underflow to 0.
  const bool numbered = c != 0.0 && std::isfinite(e) && e != 0.0;
  if (!numbered && factors.empty()) {
    if (c != 0.0) rest.insert(rest.begin(), num(c, fitted));
    // Nothing was split off, so the exp is returned as it is; another simplify would lead straight
    // back here.
    return exp_of(rest.size() == 1 ? std::move(rest[0]) : sum(std::move(rest)));
  }
  std::vector<Node> out;
  if (numbered) {
    out.push_back(num(e, fitted));
  } else if (c != 0.0) {
    rest.insert(rest.begin(), num(c, fitted));
  }
  for (Node& f : factors)
    out.push_back(std::move(f));
  if (!rest.empty())
    out.push_back(exp_of(rest.size() == 1 ? std::move(rest[0]) : sum(std::move(rest))));
  // The new powers and the remaining exp may fold further. That exp has no ln terms left to split
  // off, so the repetition ends.
  return simplify(product(std::move(out)));
}

Node simplify_sum(std::vector<Node> args) {
  double total = 0.0;
  bool fitted = false;
  std::vector<Node> others;
  const auto take = [&](Node& t) {
    if (is_num(t)) {
      total += t.value;
      // One fitted number makes the folded one fitted, so it is written with the chosen digits.
      fitted = fitted || t.fitted;
    } else {
      others.push_back(std::move(t));
    }
  };
  for (Node& a : args) {
    if (a.kind == Node::kSum) {
      // One level is enough: the operands have been tidied already, so a sum found here holds no
      // further sum.
      for (Node& t : a.args)
        take(t);
    } else {
      take(a);
    }
  }
  if (others.empty()) return num(total, fitted);
  // The number goes in front, and a total of 0 is dropped.
  if (total != 0.0) others.insert(others.begin(), num(total, fitted));
  if (others.size() == 1) return std::move(others[0]);
  return sum(std::move(others));
}

Node simplify_product(std::vector<Node> args) {
  double c = 1.0;
  bool fitted = false;
  std::vector<Node> factors;
  const auto take = [&](Node& f) {
    if (is_num(f)) {
      c *= f.value;
      fitted = fitted || f.fitted;
    } else {
      factors.push_back(std::move(f));
    }
  };
  for (Node& a : args) {
    if (a.kind == Node::kProduct) {
      for (Node& f : a.args)
        take(f);
    } else {
      take(a);
    }
  }
  // A zero coefficient removes the whole product, whatever the other factors are.
  if (c == 0.0 || factors.empty()) return num(c, fitted);
  // A number times one sum: the number taken into the sum's terms.
  if (factors.size() == 1 && factors[0].kind == Node::kSum && c != 1.0) {
    // 2*(X + 3) becomes 2*X + 6, so the 6 can join other numbers in an enclosing sum. A product
    // with a second factor besides the sum is not multiplied out.
    std::vector<Node> terms;
    for (Node& t : factors[0].args)
      terms.push_back(simplify(product({num(c, fitted), std::move(t)})));
    return simplify_sum(std::move(terms));
  }
  if (c == 1.0 && factors.size() == 1) return std::move(factors[0]);
  // The number must come first: split_exp, negative and flipped look for it at args[0].
  if (c != 1.0) factors.insert(factors.begin(), num(c, fitted));
  return product(std::move(factors));
}

Node simplify_power(Node base, Node exponent) {
  if (is_num(exponent)) {
    const double e = exponent.value;
    if (e == 1.0) return base;
    if (e == 0.0) return num(1.0);
    if (is_num(base)) {
      const double v = std::pow(base.value, e);
      // A result that is infinite or not a number, as for 0^-1, is not folded; the power stays as
      // it stands.
      if (std::isfinite(v)) return num(v, base.fitted || exponent.fitted);
    }
    // Exponents multiply: (X^2)^-1 becomes X^-2. The new exponent goes through the same tests
    // again, so a 1 or 0 disappears.
    if (base.kind == Node::kPow && is_num(base.args[1])) {
      const Node& inner = base.args[1];
      return simplify_power(std::move(base.args[0]),
                            num(inner.value * e, inner.fitted || exponent.fitted));
    }
    // exp(3*X)^2 becomes exp(2*3*X), and simplify folds that to exp(6*X).
    if (base.kind == Node::kExp) {
      return simplify(exp_of(product({std::move(exponent), std::move(base.args[0])})));
    }
  }
  return power(std::move(base), std::move(exponent));
}

// Operands are tidied before the node itself; the helpers for sums, products and powers count on
// that.
Node simplify(Node x) {
  for (Node& a : x.args)
    a = simplify(std::move(a));
  switch (x.kind) {
    case Node::kSum:
      return simplify_sum(std::move(x.args));
    case Node::kProduct:
      return simplify_product(std::move(x.args));
    case Node::kPow:
      return simplify_power(std::move(x.args[0]), std::move(x.args[1]));
    case Node::kExp: {
      Node& a = x.args[0];
      if (is_num(a)) {
        const double v = std::exp(a.value);
        // An exponential that overflows, such as exp(800), stays written as a call.
        if (std::isfinite(v)) return num(v, a.fitted);
        return x;
      }
      if (a.kind == Node::kLn) return std::move(a.args[0]);
      return split_exp(std::move(a));
    }
    case Node::kLn: {
      Node& a = x.args[0];
      // The logarithm of zero or a negative number is left unevaluated.
      if (is_num(a) && a.value > 0.0) return num(std::log(a.value), a.fitted);
      if (a.kind == Node::kExp) return std::move(a.args[0]);
      return x;
    }
    default:
      return x;
  }
}

// ---------------------------------------------------------------------------
// Writing

// Binding strength: a sum, a product or quotient, a leading minus, a
// power, an atom (a name, a number, a function's call).
enum Precedence { kSumLevel, kProductLevel, kNegativeLevel, kPowerLevel, kAtomLevel };

class Writer {
 public:
  Writer(const RawEquationInput& input, int digits) : input_(input), digits_(digits) {}

  // context is the weakest level that may stand without parentheses. A sum asked for at
  // kProductLevel gets them, while a function call, being an atom, does not.
  std::string write(const Node& x, int context) const {
    std::string text;
    const int level = write_into(x, text);
    return level < context ? "(" + text + ")" : text;
  }

 private:
  std::string name(int variable) const {
    const auto n = input_.variables.size();
    const auto k = static_cast<std::size_t>(variable);
    // Variables are numbered from 1; a number past the list means Y and gives the dependent's
    // name. A name that is not a plain word of the expression language is put in backquotes.
    const std::string& s = k <= n ? input_.variables[k - 1] : input_.dependent;
    return is_expression_word(s) ? s : "`" + s + "`";
  }

  // A term of a sum, or a product, whose sign is its own: negative when it
  // is a negative number or a product led by one.
  static bool negative(const Node& x) {
    if (is_num(x)) return x.value < 0.0;
    return x.kind == Node::kProduct && is_num(x.args[0]) && x.args[0].value < 0.0;
  }
  // Gives the term without its minus, for writing after " - ". For -1*X the number becomes 1 and
  // is dropped, leaving X alone; -2*X becomes 2*X.
  static Node flipped(const Node& x) {
    if (is_num(x)) return num(-x.value);
    Node out = x;
    out.args[0].value = -out.args[0].value;
    if (out.args[0].value == 1.0) out.args.erase(out.args.begin());
    if (out.args.size() == 1) return out.args[0];
    return out;
  }

  // Writes x, returns its level.
  int write_into(const Node& x, std::string& out) const {
    switch (x.kind) {
      case Node::kNum:
        out += number(x);
        return x.value < 0.0 ? kNegativeLevel : kAtomLevel;
      case Node::kVar:
      case Node::kY:
        out += name(x.variable);
        return kAtomLevel;
      case Node::kExp:
        out += "exp(" + write(x.args[0], kSumLevel) + ")";
        return kAtomLevel;
      case Node::kLn:
        out += "ln(" + write(x.args[0], kSumLevel) + ")";
        return kAtomLevel;
      case Node::kSum:
        for (std::size_t i = 0; i < x.args.size(); ++i) {
          const Node& t = x.args[i];
          // The first term carries its own sign; for later ones the sign becomes the operator, so
          // X + (-2)*Z is written X - 2 * Z.
          if (i == 0) {
            out += write(t, kSumLevel);
          } else if (negative(t)) {
            out += " - " + write(flipped(t), kProductLevel);
          } else {
            out += " + " + write(t, kProductLevel);
          }
        }
        return kSumLevel;
      case Node::kPow:
        // X^-1 standing alone goes through write_product as a single factor, so it comes out as
        // 1/X and at a product's level.
        if (divides(x)) return write_product({x}, out);
        if (is_num(x.args[1]) && !x.args[1].fitted && x.args[1].value == 0.5) {
          out += "sqrt(" + write(x.args[0], kSumLevel) + ")";
          return kAtomLevel;
        }
        // A fitted exponent keeps its sign: V^-0.9984.
        out += write(x.args[0], kAtomLevel) + "^" +
               (is_num(x.args[1]) ? number(x.args[1]) : write(x.args[1], kAtomLevel));
        return kPowerLevel;
      case Node::kProduct:
        return write_product(x.args, out);
    }
    return kAtomLevel;
  }

  // A power of the formulas' own with a negative exponent: 1/X, 1/X^2.
  static bool divides(const Node& f) {
    return f.kind == Node::kPow && is_num(f.args[1]) && !f.args[1].fitted && f.args[1].value < 0.0;
  }

  std::string number(const Node& x) const {
    if (x.fitted) return raw_number(x.value, digits_);
    // A constant of the formulas: as single precision holds it, no zeros
    // added ("2", "0.5", "0.006667").
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7G", x.value);
    return buf;
  }

  // Factors: a number first, the others; powers that divide go under a
  // division line.
  int write_product(const std::vector<Node>& factors, std::string& out) const {
    Node c = num(1.0);
    std::vector<std::string> above;
    std::vector<Node> below;
    for (const Node& f : factors) {
      if (is_num(f)) {
        c.value *= f.value;
        c.fitted = c.fitted || f.fitted;
      } else if (divides(f)) {
        // The exponent changes sign on its way under the line: Z^-2 becomes Z^2, and Z^-1 becomes
        // plain Z because simplify_power drops an exponent of 1.
        below.push_back(simplify_power(f.args[0], num(-f.args[1].value)));
      } else {
        // One level above a leading minus, so sums, quotients and negative factors are put in
        // parentheses.
        above.push_back(write(f, kNegativeLevel + 1));
      }
    }
    std::string text;
    const bool minus = c.value < 0.0;
    c.value = std::fabs(c.value);
    if (c.value != 1.0 || above.empty()) {
      // A coefficient of 1 or -1 is written only where nothing else stands.
      text = number(c);
      if (!above.empty()) text += " * ";
    }
    for (std::size_t i = 0; i < above.size(); ++i)
      text += (i ? " * " : "") + above[i];
    if (!below.empty()) {
      std::string under;
      // A single divisor may be a power without parentheses, as in 3 * X/Z^2. Several are put in
      // one pair, as in X/(Z * W), because without it only the first would be divided by.
      if (below.size() == 1) {
        under = write(below[0], kPowerLevel);
      } else {
        for (std::size_t i = 0; i < below.size(); ++i)
          under += (i ? " * " : "") + write(below[i], kNegativeLevel + 1);
        under = "(" + under + ")";
      }
      text += "/" + under;
    }
    out += minus ? "-" + text : text;
    // The sign is reported to the caller, so that a negative product used as a base or factor is
    // put in parentheses.
    return minus ? kNegativeLevel : kProductLevel;
  }

  const RawEquationInput& input_;
  int digits_;
};

}  // namespace

std::string raw_number(double value, int digits) {
  // These two are answered first because the code below needs the e of the exponent, which printf
  // does not write for them.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0.0 ? "-Infinity" : "Infinity";
  if (value == 0.0) return "0";
  if (digits < 1) digits = 1;
  if (digits > 17) digits = 17;
  char buf[64];
  // The exponent is read after rounding, not before: 999999.6 with 3 digits gives 1.00e+06, so the
  // exponent is 6 and the E form is chosen.
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, value);
  const char* e = std::strchr(buf, 'e');
  const int exponent = e ? std::atoi(e + 1) : 0;
  if (exponent < -4 || exponent >= 6) {
    std::string s = buf;
    s[static_cast<std::size_t>(e - buf)] = 'E';
    return s;
  }
  // The rounded value is printed, not the original: 12345 with 3 digits is 1.23e+04 and comes out
  // as 12300. For 123.456 with 5 digits the exponent is 2, which leaves 2 decimals: 123.46.
  const double rounded = std::strtod(buf, nullptr);
  const int decimals = std::max(0, digits - 1 - exponent);
  std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
  return buf;
}

RawEquation raw_equation(const RawEquationInput& input, int digits) {
  const int n = static_cast<int>(input.variables.size());
  const std::size_t terms = input.term_formulas.size();
  const std::size_t first = input.zero_intercept ? 0 : 1;
  // With an intercept, coefficient 0 belongs to it and the terms start at 1; without one they
  // start at 0. Any other number of coefficients throws.
  if (input.coefficients.size() != terms + first)
    throw std::invalid_argument("the coefficients do not match the columns");

  RawEquation out;
  std::vector<Node> predictor;
  if (!input.zero_intercept) predictor.push_back(num(input.coefficients[0], true));
  for (std::size_t k = 0; k < terms; ++k) {
    Node t;
    // A term that cannot be read, or that contains Y, ends the work before any text is written.
    if (!read_tree(input.term_formulas[k], n, t) || y_count(t) != 0) return out;
    predictor.push_back(product({num(input.coefficients[first + k], true), std::move(t)}));
  }
  Node linear = sum(std::move(predictor));
  Node dependent;
  if (!read_tree(input.dependent_formula, n, dependent)) return out;

  const Writer writer(input, digits);
  const std::string y_name = writer.write(Node{Node::kY, 0.0, false, n + 1, {}}, kAtomLevel);
  // With no Y, or several, there is nothing to isolate: the dependent formula is written on the
  // left as it stands, and solved is not set.
  if (y_count(dependent) != 1) {
    out.text = writer.write(simplify(std::move(dependent)), kSumLevel) + " = " +
               writer.write(simplify(std::move(linear)), kSumLevel);
    return out;
  }
  out.text =
      y_name + " = " +
      writer.write(simplify(solve_for_y(std::move(dependent), std::move(linear))), kSumLevel);
  out.solved = true;
  return out;
}

}  // namespace tram
