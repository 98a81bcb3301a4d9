// The expression's tree: nodes added as the parser reads them, and parts
// made of numbers computed at once, in double, as they are added.

#include <cmath>

#include "formula/expression_parts.h"

namespace tram::expression_parts {

// Nodes are kept in one vector and refer to their operands by index. Operands are added before the
// node that uses them, and nodes are only appended, so an id stays valid for the life of the tree.
// number, variable, unary and binary build a node and hand it to add, which sets its depth; has_y
// passes upward from the variables. Folding adds a new number and leaves the operands' nodes in
// place, no longer referred to by it.
const char* function_name(Kind k) {
  switch (k) {
    case Kind::kLn:
      return "ln";
    case Kind::kLog10:
      return "log10";
    case Kind::kExp:
      return "exp";
    case Kind::kSqrt:
      return "sqrt";
    default:
      return "";
  }
}

// Functions also get '-', so a caller that must tell them apart checks the kind first, as codes_of
// does.
char operator_char(Kind k) {
  switch (k) {
    case Kind::kAdd:
      return '+';
    case Kind::kSubtract:
      return '-';
    case Kind::kMultiply:
      return '*';
    case Kind::kDivide:
      return '/';
    case Kind::kPower:
      return '^';
    default:
      return '-';  // the minus sign
  }
}

// Written and folded numbers both pass this range check, but the double itself is stored
// unrounded. Folding 1E30*1E30 ends here with a refusal.
int Tree::number(double value, int position) {
  check_single(value, position, "this part");
  return add({Kind::kNumber, position, value});
}

int Tree::variable(int v, int position) {
  Node n{Kind::kVariable, position};
  n.variable = v;
  n.has_y = v == y_;
  return add(n);
}

int Tree::unary(Kind kind, int a, int position) {
  if (is_number(a)) return number(fold_unary(kind, (*this)[a].value, position), position);
  // Returning the inner operand means that a minus never stands directly on another minus.
  if (kind == Kind::kNegate && (*this)[a].kind == Kind::kNegate) return (*this)[a].a;
  Node n{kind, position};
  n.a = a;
  n.has_y = (*this)[a].has_y;
  return add(n);
}

int Tree::binary(Kind kind, int a, int b, int position) {
  // Tested before folding, so X1/0 is refused as well as 1/0.
  if (kind == Kind::kDivide && is_number(b) && (*this)[b].value == 0.0) {
    refuse(position, "division by 0");
  }
  if (is_number(a) && is_number(b)) {
    return number(fold_binary(kind, (*this)[a].value, (*this)[b].value, position), position);
  }
  Node n{kind, position};
  n.a = a;
  n.b = b;
  n.has_y = (*this)[a].has_y || (*this)[b].has_y;
  return add(n);
}

std::vector<int> Tree::y_positions(int id) const {
  std::vector<int> out;
  collect_y(id, out);
  // Sorting by position makes the order independent of the tree's shape.
  std::sort(out.begin(), out.end());
  return out;
}

int Tree::add(Node n) {
  for (int child : {n.a, n.b}) {
    if (child >= 0) n.depth = std::max(n.depth, (*this)[child].depth + 1);
  }
  // The walks over the tree recurse; a tree this deep cannot fit a formula.
  if (n.depth > kMaxTreeDepth) refuse(n.position, "the expression is nested too deeply");
  // Growth can move the nodes, so a reference taken from operator[] must not be used after an add.
  nodes_.push_back(n);
  return static_cast<int>(nodes_.size()) - 1;
}

void Tree::collect_y(int id, std::vector<int>& out) const {
  const Node& n = (*this)[id];
  if (n.kind == Kind::kVariable && n.variable == y_) out.push_back(n.position);
  if (n.a >= 0) collect_y(n.a, out);
  if (n.b >= 0) collect_y(n.b, out);
}

double Tree::fold_unary(Kind kind, double a, int position) {
  switch (kind) {
    case Kind::kNegate:
      return -a;
    case Kind::kLn:
    case Kind::kLog10:
      if (a <= 0.0) {
        refuse(position, std::string(function_name(kind)) +
                             (a == 0.0 ? " of 0" : " of a negative number") + " is undefined");
      }
      return kind == Kind::kLn ? std::log(a) : std::log10(a);
    case Kind::kExp:
      // An overflow, as in exp(1000), gives infinity, which number then refuses.
      return std::exp(a);
    default:  // sqrt
      if (a < 0.0) refuse(position, "sqrt of a negative number is undefined");
      return std::sqrt(a);
  }
}

double Tree::fold_binary(Kind kind, double a, double b, int position) {
  switch (kind) {
    case Kind::kAdd:
      return a + b;
    case Kind::kSubtract:
      return a - b;
    case Kind::kMultiply:
      return a * b;
    case Kind::kDivide:
      // b is not 0 here, since binary refuses that first.
      return a / b;
    default:  // power
      if (a == 0.0 && b < 0.0) refuse(position, "0 to a negative power is undefined");
      // (-2)^3 gives -8, but (-8)^0.5 has no real value and is refused before pow returns NaN.
      if (a < 0.0 && b != std::floor(b)) {
        refuse(position, "a negative number to a fractional power is undefined");
      }
      return std::pow(a, b);
  }
}

}  // namespace tram::expression_parts
