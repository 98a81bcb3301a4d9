// The check of a dependent formula's text, before any value is looked at:
// the inversion's check scan, and whether the formula has the shape that its
// backward walk solves, checked on the tokens of the formula.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "formula/evaluator.h"
#include "formula/formula_steps.h"

namespace tram {

using namespace formula_steps;

namespace {

struct ShapeToken {
  char code;  // '\\' a reference, '/' a constant, else the code character
  int first;  // 1-based positions of its first and last character
  int last;
  int number;  // the variable number of a reference
};

bool is_token_character(char c) {
  return c == '\\' || c == '/' || c == 'M' || is_one_operand(c) || c == 'J' || is_operator(c) ||
         is_placeholder(c);
}

// The tokens, or nothing when a delimiter is unclosed or a reference or
// constant holds a character that the depth count, the check scan or the
// search for a left operand would take for a code.
std::optional<std::vector<ShapeToken>> shape_tokens(std::string_view formula) {
  std::vector<ShapeToken> tokens;
  const int n = length_of(formula);
  for (int p = 1; p <= n; ++p) {
    const char c = at(formula, p);
    if (c == '\\' || c == '/') {
      const std::optional<Delimited> arg = read_delimited(formula, p, n);
      if (!arg) return std::nullopt;
      for (char b : arg->body) {
        if (b == 'J' || is_operator(b)) return std::nullopt;
        if (c == '/' && b == '\\') return std::nullopt;
        if (c == '\\' && is_placeholder(b)) return std::nullopt;
      }
      tokens.push_back({c, p, arg->close, c == '\\' ? variable_number(arg->body) : 0});
      p = arg->close;
    } else if (is_token_character(c)) {
      tokens.push_back({c, p, p, 0});
    }
  }
  return tokens;
}

struct ShapeNode {
  bool group = false;
  bool has_y = false;
  bool reference = false;  // a variable reference with its M (else a letter or a group)
  int left = -1;           // node indices of a group's operands
  int right = -1;
  int op = -1;          // token index of a group's operator
  int tails_begin = 0;  // token range of the one-operand codes and constants after it
  int tails_end = 0;
};

class ShapeCheck {
 public:
  ShapeCheck(std::string_view formula, int y) : formula_(formula), y_(y) {}

  bool run() {
    std::optional<std::vector<ShapeToken>> tokens = shape_tokens(formula_);
    if (!tokens) return false;
    tokens_ = std::move(*tokens);
    const int root = parse();
    if (root < 0) return false;
    const ShapeNode& r = nodes_[static_cast<std::size_t>(root)];
    if (!r.group) return y_operand(root);            // Y and its codes only
    if (r.tails_end != r.tails_begin) return false;  // a code after the last operator
    const ShapeNode& left = node(r.left);
    const ShapeNode& right = node(r.right);
    if (left.has_y) return y_operand(r.left) && right_operand_ends_at_operator(r);  // Y J B op
    // A J ... op: A's operator must be the very last character, since the
    // inversion takes it from there.
    if (token(r.op).last != length_of(formula_)) return false;
    if (!right.group) return y_operand(r.right);  // A J Y op
    // A J Y J B op op: the suffix step counts A as one letter, but A's
    // placeholder keeps the characters after A's last effective code (all
    // of the final pass when A ends in a group or a letter). Each extra one
    // beyond the first cuts off a character before B's J. That may be one of
    // no effect, or, when Y has no codes, Y's M and reference: the walk then
    // passes the rest without effect. It must not be one of Y's codes.
    if (right.tails_end != right.tails_begin || !right_operand_ends_at_operator(right) ||
        !y_operand(right.left)) {
      return false;
    }
    int extra = token(first_token(r.right) - 1).first - token(left.tails_end - 1).last - 1;
    if (!left.reference && left.tails_end == left.tails_begin) {
      extra += token(first_token(r.left)).first;  // the letter and what stands before A
    }
    const ShapeNode& y = node(right.left);
    const ShapeToken& y_reference = token(y.tails_begin - 2);
    const bool y_has_codes =
        y.tails_end != y.tails_begin ||
        formula_.substr(static_cast<std::size_t>(y_reference.first),
                        static_cast<std::size_t>(y_reference.last - y_reference.first - 1))
                .find_first_of("BCDEFGHIM/") != std::string_view::npos;
    const int blanks_before_b =
        token(first_token(right.right) - 1).first - token(y.tails_end - 1).last - 1;
    return !y_has_codes || extra - 1 <= blanks_before_b;
  }

 private:
  const ShapeToken& token(int i) const { return tokens_[static_cast<std::size_t>(i)]; }
  const ShapeNode& node(int i) const { return nodes_[static_cast<std::size_t>(i)]; }

  // A postfix parse: the index of the one node that the whole text forms,
  // or -1. A J is kept on the stack as -1.
  int parse() {
    std::vector<int> stack;
    const int count = static_cast<int>(tokens_.size());
    for (int i = 0; i < count; ++i) {
      const char c = token(i).code;
      if (c == '\\') {
        if (i + 1 >= count || token(i + 1).code != 'M') return -1;
        ShapeNode n;
        n.reference = true;
        n.has_y = token(i).number == y_;
        n.tails_begin = n.tails_end = i + 2;
        stack.push_back(add(n));
        ++i;
      } else if (is_placeholder(c)) {
        ShapeNode n;
        n.tails_begin = n.tails_end = i + 1;
        stack.push_back(add(n));
      } else if (c == 'J') {
        if (stack.empty() || stack.back() < 0) return -1;
        stack.push_back(-1);
      } else if (is_operator(c)) {
        const std::size_t s = stack.size();
        if (s < 3 || stack[s - 1] < 0 || stack[s - 2] != -1 || stack[s - 3] < 0) return -1;
        ShapeNode n;
        n.group = true;
        n.left = stack[s - 3];
        n.right = stack[s - 1];
        n.has_y = node(n.left).has_y || node(n.right).has_y;
        n.op = i;
        n.tails_begin = n.tails_end = i + 1;
        stack.resize(s - 3);
        stack.push_back(add(n));
      } else if (c == 'M') {
        return -1;  // a load without its reference
      } else {      // a constant or a one-operand code belongs to the operand before it
        if (stack.empty() || stack.back() < 0) return -1;
        nodes_[static_cast<std::size_t>(stack.back())].tails_end = i + 1;
      }
    }
    if (stack.size() != 1 || stack[0] < 0) return -1;
    return stack[0];
  }

  int add(const ShapeNode& n) {
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
  }

  // Y's own operand: the reference with its M, then one-operand codes, each
  // of B C E I right after its constant. The backward walk undoes a constant
  // code with the constant before it, so a constant elsewhere is allowed
  // only where the walk reports it (no constant code after it: flag 3).
  bool y_operand(int index) const {
    const ShapeNode& n = node(index);
    if (!n.reference || !n.has_y) return false;
    for (int k = n.tails_begin; k < n.tails_end; ++k) {
      const char c = token(k).code;
      if (is_constant_code(c) && (k == n.tails_begin || token(k - 1).code != '/')) return false;
      if (c == '/' && !(k + 1 < n.tails_end && is_constant_code(token(k + 1).code))) {
        for (int later = k + 1; later < n.tails_end; ++later) {
          if (is_constant_code(token(later).code)) return false;
        }
      }
    }
    return true;
  }

  // The walk finds B's value in the character right before B's operator;
  // a character of no effect there would take its place.
  bool right_operand_ends_at_operator(const ShapeNode& group) const {
    return token(group.op).first == token(group.op - 1).last + 1;
  }

  // The token index of the first token of a node.
  int first_token(int i) const {
    while (node(i).group)
      i = node(i).left;
    return node(i).reference ? node(i).tails_begin - 2 : node(i).tails_begin - 1;
  }

  std::string_view formula_;
  int y_;
  std::vector<ShapeToken> tokens_;
  std::vector<ShapeNode> nodes_;
};

}  // namespace

bool solvable_shape(std::string_view formula, int independent_count) {
  return ShapeCheck(formula, independent_count + 1).run();
}

DependentCheck check_dependent(std::string_view formula, int independent_count) {
  DependentCheck check;
  if (formula.size() > kMaxFormulaLength) {
    check.flag = kFlagTooComplex;
    return check;
  }
  const int y = independent_count + 1;
  const int m = length_of(formula);
  int y_count = 0;
  int nesting = 0;
  std::array<int, kNestingSlots + 1> record{};
  int next_slot = 1;
  check.suffix_start = m;
  for (int p = 1; p <= m; ++p) {
    const char c = at(formula, p);
    if (c == '\\') {
      const std::optional<Delimited> arg = read_delimited(formula, p, m);
      if (!arg) {
        check.flag = kFlagTooComplex;
        return check;
      }
      check.last_variable = variable_number(arg->body);
      if (*check.last_variable == y) ++y_count;
      p = arg->close;
    } else if (c == 'J' && y_count == 0) {
      check.prefix_end = p;
    } else if (c == 'J' && y_count == 1) {
      if (check.suffix_start == m) check.suffix_start = p;
      ++nesting;
      const int slot = next_slot++;
      record[static_cast<std::size_t>(slot)] = nesting;
      if (slot == kNestingSlots) {
        check.flag = kFlagTooComplex;
        return check;
      }
    } else if (is_operator(c) && y_count == 1) {
      --nesting;
    }
  }
  for (int i = 1; i < next_slot; ++i) {
    for (int j = i + 1; j < next_slot; ++j) {
      if (record[static_cast<std::size_t>(i)] == record[static_cast<std::size_t>(j)]) {
        check.flag = kFlagTooComplex;
        return check;
      }
    }
  }
  if (y_count != 1) {
    check.flag = kFlagYNotOnce;
  } else if (!solvable_shape(formula, independent_count)) {
    check.flag = kFlagTooComplex;
  }
  return check;
}

}  // namespace tram
