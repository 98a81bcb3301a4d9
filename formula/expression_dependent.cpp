// A dependent column: Y's path through the tree brought into the shape that
// the inversion undoes (Y with its codes, combined with at most two
// expressions free of Y, the inner with Y on its left, the outer with Y on
// its right), or refused with the reason it cannot be.

#include "formula/evaluator.h"
#include "formula/expression_parts.h"

namespace tram::expression_parts {

// Needs a tree in which Y appears exactly once. The three passes must run in this order; after
// them the codes above every combination are gone, so only codes_[0] is left to write. The formula
// then grows from Y outwards, each step wrapping the result so far on the side that y_left names.
Operand Emitter::emit_dependent(int root) {
  build_path(root);
  move_codes_down();
  arrange();

  Operand chain = reference(tree_.y());
  for (const Code& c : codes_[0])
    chain.push(c);
  // Checked again in its final form, because the passes may have added to codes_[0] after
  // build_path tested the codes one at a time.
  check_chain(chain);
  Operand result = chain;
  for (const Combination& s : steps_) {
    const Operand other = emit_other(s);
    result = s.y_left ? group(result, s.op, other) : group(other, s.op, result);
  }
  return result;
}

// With two combinations the inner must have Y on its left and the outer on its right. The answer
// for step 0 therefore changes from free to left when promote adds a second step.
Side Emitter::need(std::size_t step) const {
  if (steps_.size() < 2) return Side::kFree;
  return step == 0 ? Side::kLeft : Side::kRight;
}

[[noreturn]] void Emitter::cannot_solve(int position, const std::string& what) const {
  refuse(position,
         what + " is applied to Y combined with another variable: it cannot be solved for");
}

// Walks from the root down to Y, then handles the nodes in reverse, in the order they act on Y.
// codes_[i] holds the codes applied just before steps_[i], and the last entry those after the
// final step, so codes_ is one longer than steps_. For ln(Y)*X1 - 3, codes_[0] gets the logarithm,
// steps_ the product with X1, and codes_[1] the subtraction.
void Emitter::build_path(int root) {
  std::vector<int> path;
  for (int id = root; tree_[id].kind != Kind::kVariable;) {
    path.push_back(id);
    const Node& n = tree_[id];
    id = n.a >= 0 && tree_[n.a].has_y ? n.a : n.b;
  }
  codes_.assign(1, {});
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const Node& n = tree_[*it];
    // Only an operator with no plain number on either side is a combination; one with a number
    // becomes codes on Y.
    if (is_binary(n.kind) && !tree_.is_number(n.a) && !tree_.is_number(n.b)) {
      const bool y_left = tree_[n.a].has_y;
      if (steps_.size() == 2) {
        refuse(n.position,
               "Y is combined with other variables more than twice: it cannot be "
               "solved for");
      }
      steps_.push_back({operator_char(n.kind), y_left, y_left ? n.b : n.a, n.position});
      codes_.emplace_back();
      continue;
    }
    for (const Code& c : codes_of(*it).second) {
      check_invertible(c);
      push_code(codes_.back(), c);
    }
  }
}

void Emitter::check_invertible(const Code& c) const {
  const std::string y = names_.y_text();
  // Tested as a float, the precision the evaluator works in: a factor of 1e-60 is not 0 as a
  // double but is 0 there.
  const float k = static_cast<float>(c.constant);
  if (c.code == 'B' && k == 0.0f) {
    refuse(c.position, y + " is multiplied by 0: it cannot be solved for");
  }
  if (c.code == 'E' && k == 0.0f) {
    refuse(c.position, y + " is raised to the power 0: it cannot be solved for");
  }
  if (c.code == 'I' && (k < kTinyResult || k == 1.0f)) {
    refuse(c.position,
           "the base of a power of " + y + " must be positive and not 1 for it to be solved for");
  }
}

// Empties the code lists above the combinations, starting at the outermost. The front code acts
// directly on the combination's result, so it has to pass beneath before the next one can. What it
// leaves in the list below is dealt with when level gets there.
void Emitter::move_codes_down() {
  std::size_t level = steps_.size();
  while (level >= 1) {
    std::vector<Code>& above = codes_[level];
    if (above.empty()) {
      --level;
      continue;
    }
    // Copied, because the erase on the next line removes the original.
    const Code c = above.front();
    above.erase(above.begin());
    if (move_down(c, level - 1)) continue;
    if (steps_.size() == 1 && promote(c)) {
      // The new outer step has taken the code, and the codes that followed it now lie in
      // codes_[2], so the work resumes from there.
      level = 2;
      continue;
    }
    cannot_solve(c.position, c.what);
  }
}

// Rewrites step i so that code c acts on its operands instead of its result. When it returns false
// nothing has been changed, which lets the caller try promote or refuse.
bool Emitter::move_down(const Code& c, std::size_t i) {
  Combination& s = steps_[i];
  std::vector<Code>& below = codes_[i];
  if (c.code == 'B') {
    const double f = c.constant;
    if (s.op == '*' || (s.op == '/' && !s.y_left)) {
      // (u*S)*f = u*(S*f) and (S/u)*f = (S*f)/u, so the factor goes to the operand without Y.
      s.other = multiply(s.other, f, c.position);
    } else if (s.op == '/') {
      // (u/S)*f = (u*f)/S, so here the factor goes to Y's side.
      push_code(below, c);
    } else if ((s.op == '+' || s.op == '-') && f == -1.0) {
      negate_step(i, c);
    } else {
      return false;
    }
    return true;
  }
  if (c.code == 'D') {
    if (s.op == '/') {
      s.y_left = !s.y_left;  // 1/(u/S) = S/u
    } else if (s.op == '*') {
      // 1/(u*S) = (1/u) * (1/S), so both operands are inverted.
      push_code(below, c);
      s.other = reciprocal(s.other, c.position);
    } else if (s.op == '^') {
      if (s.y_left) {
        s.other = tree_.unary(Kind::kNegate, s.other, c.position);  // u^-S
      } else {
        push_code(below, Code{'B', -1.0, c.position, c.what});  // S^-u
      }
    } else {
      return false;
    }
    return true;
  }
  return false;
}

// Changes the sign of a sum or difference while keeping Y on the side the step needs. With u = 5
// and S = 3, -(u - S) is -2, and so are both S - u and (-u) - (-S). The swap is shorter, but the
// second form is needed where Y already stands on the right side.
void Emitter::negate_step(std::size_t i, const Code& c) {
  Combination& s = steps_[i];
  const Code minus{'B', -1.0, c.position, c.what};
  const Side side = need(i);
  if (s.op == '+') {
    s.op = '-';
    if (side == Side::kLeft) {
      s.y_left = true;  // (-u) - S
      push_code(codes_[i], minus);
    } else {
      s.y_left = false;  // (-S) - u
      s.other = tree_.unary(Kind::kNegate, s.other, c.position);
    }
    return;
  }
  const bool keep = (side == Side::kLeft && s.y_left) || (side == Side::kRight && !s.y_left);
  if (keep) {
    s.other = tree_.unary(Kind::kNegate, s.other, c.position);  // (-u) - (-S), (-S) - (-u)
    push_code(codes_[i], minus);
  } else {
    s.y_left = !s.y_left;  // -(u - S) = S - u
  }
}

// Makes a constant code above the only combination into an outer combination with a number, Y on
// its right. Subtracting 3 becomes -3 + u, which arrange_step later writes as a difference. Code E
// is not taken, since u^c has Y on the left, nor are the codes without a constant.
bool Emitter::promote(const Code& c) {
  const int p = c.position;
  Combination outer{'*', false, -1, p};
  switch (c.code) {
    case 'B':
      outer.other = tree_.number(c.constant, p);
      break;
    case 'C':
      outer.op = '+';
      outer.other = tree_.number(-c.constant, p);
      break;
    case 'D':
      outer.op = '/';
      outer.other = tree_.number(1.0, p);
      break;
    case 'I':
      outer.op = '^';
      outer.other = tree_.number(c.constant, p);
      break;
    default:
      return false;
  }
  // The caller has already removed c, so these are the codes that follow it; they now belong above
  // the new outer step.
  std::vector<Code> rest = std::move(codes_[1]);
  steps_.push_back(outer);
  codes_[1].clear();
  codes_.push_back(std::move(rest));
  return true;
}

// The outer step goes first, because arranging it can leave a sign or a reciprocal between the two
// steps. That has to pass beneath step 0 before step 0 is arranged, since it can change that
// step's operator or side.
void Emitter::arrange() {
  if (steps_.size() == 2) {
    arrange_step(1);
    std::vector<Code> pending = std::move(codes_[1]);
    codes_[1].clear();
    for (const Code& c : pending) {
      if (!move_down(c, 0)) cannot_solve(c.position, c.what);
    }
  }
  if (!steps_.empty()) arrange_step(0);
}

void Emitter::arrange_step(std::size_t i) {
  Combination& s = steps_[i];
  std::vector<Code>& below = codes_[i];
  const bool follows = may_follow_y(s.other);
  // A single combination puts an operand that may not follow Y before it.
  const Side side = need(i) == Side::kFree && !follows ? Side::kRight : need(i);
  const std::string what = quoted(std::string(1, s.op));
  const Code minus{'B', -1.0, s.position, what};
  switch (s.op) {
    case '+':
      s.op = '-';
      if (side == Side::kRight) {
        s.y_left = false;  // S - (-u)
        push_code(below, minus);
      } else {
        s.y_left = true;  // u - (-S)
        s.other = tree_.unary(Kind::kNegate, s.other, s.position);
      }
      break;
    case '-':
      if ((side == Side::kLeft && !s.y_left) || (side == Side::kRight && s.y_left)) {
        s.y_left = !s.y_left;  // S - u = (-u) - (-S), u - S = (-S) - (-u)
        s.other = tree_.unary(Kind::kNegate, s.other, s.position);
        push_code(below, minus);
      }
      break;
    case '*':
      // A product may be swapped freely, so Y simply takes the side asked for.
      s.y_left = side != Side::kRight;
      break;
    case '/':
      if (side == Side::kLeft && !s.y_left) {
        s.op = '*';  // S / u = (1/u) * S
        s.y_left = true;
        push_code(below, Code{'D', 0.0, s.position, what});
      } else if (side == Side::kRight && s.y_left) {
        s.op = '*';  // u / S = (1/S) * u
        s.y_left = false;
        s.other = reciprocal(s.other, s.position);
      }
      break;
    default:  // ^
      if (side == Side::kLeft && !s.y_left) {
        refuse(s.position, what +
                               " takes Y as its exponent and is then combined further: it "
                               "cannot be solved for");
      }
      // A single Y ^ S stays as it is; whether S may follow Y is seen below.
      if (side == Side::kRight && s.y_left && need(i) == Side::kRight) {
        cannot_solve(s.position, what);
      }
      break;
  }
  // Reached with Y still on the left by an inner step, which has to keep it there, or by a single
  // Y ^ S, whose operands cannot be swapped.
  if (s.y_left && !follows) {
    refuse(s.position, what +
                           " combines Y with an expression too involved for the inversion: "
                           "it cannot be solved for");
  }
}

// A factor of -1 becomes a negation node, the same form the other sign changes here use.
int Emitter::multiply(int id, double f, int position) {
  if (f == -1.0) return tree_.unary(Kind::kNegate, id, position);
  return tree_.binary(Kind::kMultiply, id, tree_.number(f, position), position);
}

int Emitter::reciprocal(int id, int position) {
  return tree_.binary(Kind::kDivide, tree_.number(1.0, position), id, position);
}

Operand Emitter::emit_other(const Combination& s) {
  const Node& other = tree_[s.other];
  if (other.kind == Kind::kNumber) {
    // The numbers of promoted steps: those that leave nothing to solve.
    const float k = static_cast<float>(other.value);
    const std::string y = names_.y_text();
    // 0 * u and 0 / u lose Y altogether, so no value of Y could be found from the result.
    if ((s.op == '*' || s.op == '/') && k == 0.0f) {
      refuse(s.position, "this leaves 0 whatever " + y + " is: it cannot be solved for");
    }
    if (s.op == '^' && (k < kTinyResult || k == 1.0f)) {
      refuse(s.position,
             "the base of a power of " + y + " must be positive and not 1 for it to be solved for");
    }
  }
  return emit(s.other, s.y_left);
}

void Emitter::check_chain(const Operand& chain) const {
  for (const Code& c : chain.codes)
    check_invertible(c);
}

}  // namespace tram::expression_parts
