// Writing the notation: the tree of an expression as operands and groups
// of the formula notation, constants in the text that reads back to their
// single-precision value, codes merged where they make one.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/number_format.h"
#include "formula/expression_parts.h"

namespace tram::expression_parts {

// Turns a tree node into an Operand whose text is the formula notation. The path runs through
// emit, which recurses: a node joining two operands that are not numbers becomes a group, while a
// one-operand node, or one with a number beside it, becomes codes that codes_of picks and
// push_code merges onto the operand below. Sums are written as differences, which is why emit and
// emit_negated call each other. emits_group, group_count and chain_left_possible predict from the
// tree what emit will write, so a change to the grouping in emit must be matched there. Constants
// stay double until Operand::text asks for their text.
std::string constant_text(double c) {
  const float f = static_cast<float>(c);
  // Brings both number writers to one form: "1e+20" becomes "1E20" and "1e-05" becomes "1E-5".
  // Text without an exponent passes unchanged.
  auto normalise = [](std::string s) {
    const std::size_t e = s.find_first_of("eE");
    if (e == std::string::npos) return s;
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      if (exponent[0] == '-') sign = "-";
      exponent.erase(0, 1);
    }
    while (exponent.size() > 1 && exponent[0] == '0')
      exponent.erase(0, 1);
    return mantissa + "E" + sign + exponent;
  };
  // -0 and 0 compare equal, so the sign bit is compared as well.
  auto reads_back = [f](const std::string& s) {
    const float g = text_to_number(s);
    return g == f && std::signbit(g) == std::signbit(f);
  };
  char buf[48];
  // to_chars writes no terminating null; the text ends at r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  std::string s = normalise(std::string(buf, r.ptr));
  if (reads_back(s)) return s;
  // Reading goes through double; nine digits are safe from double rounding.
  std::snprintf(buf, sizeof buf, "%.9G", static_cast<double>(f));
  return normalise(buf);
}

// Codes apply from first to last, so only the last one can merge with the new one. The constants 1
// for B, 0 for C and 1 for E leave a value as it is and are dropped.
void push_code(std::vector<Code>& codes, const Code& c) {
  if ((c.code == 'B' && c.constant == 1.0) || (c.code == 'C' && c.constant == 0.0) ||
      (c.code == 'E' && c.constant == 1.0)) {
    return;
  }
  if (!codes.empty()) {
    Code& last = codes.back();
    // B 2 followed by B 3 becomes B 6, and B 2 followed by B 0.5 vanishes. Where the product
    // leaves the single range, as with 1E30 twice, the two codes stay apart.
    if (last.code == 'B' && c.code == 'B' && fits_single(last.constant * c.constant)) {
      last.constant *= c.constant;
      if (last.constant == 1.0) codes.pop_back();
      return;
    }
    if (last.code == 'C' && c.code == 'C' && fits_single(last.constant + c.constant)) {
      last.constant += c.constant;
      if (last.constant == 0.0) codes.pop_back();
      return;
    }
    // F is exp and G is exp of the negated value, so a sign change just before either one is
    // absorbed by switching to the other.
    if (last.code == 'B' && last.constant == -1.0 && (c.code == 'F' || c.code == 'G')) {
      last = Code{c.code == 'F' ? 'G' : 'F', 0.0, c.position, c.what};
      return;
    }
    if (last.code == 'D' && c.code == 'D') {
      codes.pop_back();
      return;
    }
  }
  codes.push_back(c);
}

// Neither operand needs brackets, as the operator follows both. The result starts without codes,
// so any pushed later apply to the whole group. A '+' must not be passed: notation_operator has no
// case for it and would return the 'P' of multiplication.
Operand group(const Operand& left, char op, const Operand& right) {
  return Operand{left.text() + "J" + right.text() + notation_operator(op), {}};
}

Operand Emitter::emit(int id, bool chain_left) {
  const Node n = tree_[id];
  switch (n.kind) {
    case Kind::kNumber:
      return constant_operand(n.value, n.position);
    case Kind::kVariable:
      return reference(n.variable);
    case Kind::kNegate:
      return emit_negated(n.a, chain_left);
    default:
      break;
  }
  // The test for a one-operand node comes first because its b is -1, which is no valid index.
  // Pushing the codes one by one lets them merge with those the operand already ends in: (X1*2)*3
  // ends in a single B 6.
  if (!is_binary(n.kind) || tree_.is_number(n.a) || tree_.is_number(n.b)) {
    const auto [operand, codes] = codes_of(id);
    Operand o = emit(operand, chain_left);
    for (const Code& c : codes)
      o.push(c);
    return o;
  }
  // With (X1*X2)*X3 the group stands on the left, so X3 goes first. If both sides are groups,
  // swapping gains nothing and the order stays; chain_left_possible reports that case as false.
  const bool swap = chain_left && emits_group(n.a) && !emits_group(n.b);
  const int first = swap ? n.b : n.a;
  const int second = swap ? n.a : n.b;
  switch (n.kind) {
    case Kind::kAdd:
      // first + second is first - (-second); a negated side needs no code.
      if (tree_[second].kind == Kind::kNegate) {
        return group(emit(first, chain_left), '-', emit(tree_[second].a, chain_left));
      }
      // -X1 + X2 becomes X2 - X1. This is skipped when it would put a group on the left in a chain
      // that must not have one.
      if (tree_[first].kind == Kind::kNegate && !(chain_left && emits_group(second))) {
        return group(emit(second, chain_left), '-', emit(tree_[first].a, chain_left));
      }
      return group(emit(first, chain_left), '-', emit_negated(second, chain_left));
    case Kind::kSubtract:
      if (swap) {  // a - b = (-b) - (-a)
        // For X1*X2 - X3 this writes (-X3) - (-(X1*X2)), which leaves the group on the right.
        return group(emit_negated(n.b, true), '-', emit_negated(n.a, true));
      }
      break;
    case Kind::kDivide:
      if (swap) {  // a / b = (1/b) * a
        Operand reciprocal = emit(n.b, true);
        reciprocal.push(Code{'D', 0.0, n.position, "\"/\""});
        return group(reciprocal, '*', emit(n.a, true));
      }
      break;
    // A power has no rewrite that exchanges its sides, so the swap is ignored here.
    case Kind::kPower:
      return group(emit(n.a, chain_left), '^', emit(n.b, chain_left));
    default:
      break;
  }
  // Only a product can arrive with its sides swapped; a swapped difference or quotient has
  // returned above.
  return group(emit(first, chain_left), operator_char(n.kind), emit(second, chain_left));
}

Operand Emitter::emit_negated(int id, bool chain_left) {
  const Node n = tree_[id];
  if (n.kind == Kind::kNumber) return constant_operand(-n.value, n.position);
  if (n.kind == Kind::kNegate) return emit(n.a, chain_left);
  const bool both = is_binary(n.kind) && !tree_.is_number(n.a) && !tree_.is_number(n.b);
  if (both && (n.kind == Kind::kSubtract || n.kind == Kind::kAdd)) {
    // -(a - b) = b - a, -(a + b) = (-a) - b; or with the other side first.
    const bool add = n.kind == Kind::kAdd;
    // For a difference the sides are exchanged here, so first is the operand that lands on the
    // left when no chain rule interferes.
    const int first = add ? n.a : n.b;
    const int second = add ? n.b : n.a;
    if (chain_left && emits_group(first) && !emits_group(second)) {
      return add ? group(emit_negated(second, true), '-', emit(first, true))
                 : group(emit_negated(second, true), '-', emit_negated(first, true));
    }
    return add ? group(emit_negated(first, chain_left), '-', emit(second, chain_left))
               : group(emit(first, chain_left), '-', emit(second, chain_left));
  }
  // A product or function takes the sign as a code, which may merge: the negative of X1*2 ends in
  // B -2.
  Operand o = emit(id, chain_left);
  o.push(Code{'B', -1.0, n.position, "-"});
  return o;
}

// Follows the single operand that is not a number down through functions and constants until it
// meets a variable or a real two-operand node.
bool Emitter::emits_group(int id) const {
  for (;;) {
    const Node& n = tree_[id];
    if (n.kind == Kind::kNumber || n.kind == Kind::kVariable) return false;
    if (!is_binary(n.kind)) {
      id = n.a;
    } else if (tree_.is_number(n.a)) {
      id = n.b;
    } else if (tree_.is_number(n.b)) {
      id = n.a;
    } else {
      return true;
    }
  }
}

// (X1+X2)*X3 counts 2, while (X1+2)*X3 counts 1 because the added number is only a code.
int Emitter::group_count(int id) const {
  const Node& n = tree_[id];
  if (n.kind == Kind::kNumber || n.kind == Kind::kVariable) return 0;
  if (!is_binary(n.kind)) return group_count(n.a);
  const bool both = !tree_.is_number(n.a) && !tree_.is_number(n.b);
  return (both ? 1 : 0) + group_count(n.a) + group_count(n.b);
}

bool Emitter::chain_left_possible(int id) const {
  const Node& n = tree_[id];
  if (n.kind == Kind::kNumber || n.kind == Kind::kVariable) return true;
  if (!is_binary(n.kind)) return chain_left_possible(n.a);
  if (tree_.is_number(n.a)) return chain_left_possible(n.b);
  if (tree_.is_number(n.b)) return chain_left_possible(n.a);
  if (!chain_left_possible(n.a) || !chain_left_possible(n.b)) return false;
  // A group on the left can be moved only if the right side has none and the operator is not a
  // power.
  return !emits_group(n.a) || (n.kind != Kind::kPower && !emits_group(n.b));
}

// One of the groups is set aside for the one holding Y, so an operand with 8 groups passes and one
// with 9 does not.
bool Emitter::may_follow_y(int id) const {
  return chain_left_possible(id) && group_count(id) <= kGroupsAfterY - 1;
}

// Expects a one-operand node or a binary node with exactly one number. Tree::binary folds two
// numbers, so both sides are never numbers here.
std::pair<int, std::vector<Code>> Emitter::codes_of(int id) {
  const Node& n = tree_[id];
  const int p = n.position;
  auto code = [&](char c, double constant = 0.0) {
    return Code{c, constant, p,
                is_binary(n.kind)         ? quoted(std::string(1, operator_char(n.kind)))
                : n.kind == Kind::kNegate ? std::string("the minus sign")
                                          : std::string(function_name(n.kind))};
  };
  switch (n.kind) {
    case Kind::kNegate:
      return {n.a, {code('B', -1.0)}};
    case Kind::kLn:
      return {n.a, {code('H')}};
    case Kind::kLog10:
      // The notation's H is the natural logarithm, so log10 is ln scaled by 1/ln 10.
      return {n.a, {code('H'), code('B', 1.0 / std::numbers::ln10)}};
    case Kind::kExp:
      return {n.a, {code('F')}};
    case Kind::kSqrt:
      return {n.a, {code('E', 0.5)}};
    default:
      break;
  }
  const bool left_number = tree_.is_number(n.a);
  const double c = tree_[left_number ? n.a : n.b].value;
  const int x = left_number ? n.b : n.a;
  switch (n.kind) {
    case Kind::kAdd:
      // C subtracts its constant, so x + 5 is written as C -5.
      return {x, {code('C', -c)}};
    case Kind::kSubtract:
      if (left_number) return {x, {code('C', c), code('B', -1.0)}};  // c - x = -(x - c)
      return {x, {code('C', c)}};
    case Kind::kMultiply:
      return {x, {code('B', c)}};
    case Kind::kDivide:
      // 6/x takes the reciprocal first and then multiplies by 6; the other order would give
      // 1/(6x).
      if (left_number) return {x, {code('D'), code('B', c)}};
      // A divisor that fits single precision can have a reciprocal that does not: 1E-39 gives
      // 1E39, which is refused. Zero was already refused by Tree::binary.
      check_single(1.0 / c, p, "dividing by " + shown(c));
      return {x, {code('B', 1.0 / c)}};
    default:  // power
      if (!left_number) {
        if (c < 0.0) return {x, {code('E', -c), code('D')}};  // keeps negative bases
        return {x, {code('E', c)}};
      }
      return {x, {code('I', c)}};
  }
}

// The number 5 becomes \1\M/0/E/5/B. For 1 the B code is dropped by push_code and the power 0
// alone gives the value.
Operand Emitter::constant_operand(double c, int position) const {
  if (names_.independent_count() < 1) {
    refuse(position, "a number alone needs a variable to be written in the formula notation");
  }
  Operand o = reference(1);
  o.push(Code{'E', 0.0, position, ""});
  o.push(Code{'B', c, position, ""});
  return o;
}

}  // namespace tram::expression_parts
