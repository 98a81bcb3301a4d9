// Reading a formula for the double reading: the notation's grammar checked
// code by code as the text is read from left to right, the postfix steps
// written as they come, and, for solving, the path from the whole formula
// down to Y taken apart into undos.

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/number_format.h"
#include "formula/double_program.h"
#include "formula/evaluator.h"
#include "formula/notation.h"

namespace tram::double_form {

namespace {

using namespace notation;

// The text of a reference or a constant: a number, blanks around it, and
// no lowercase letter, which the reduction's search for a left operand
// would take for a placeholder (so 2E5, not 2e5). Then every reading of the
// text sees the same codes in it.
bool number_alone(std::string_view body) {
  for (const char c : body) {
    if (c >= 'a' && c <= 'z') return false;
  }
  return parse_whole_number(body).has_value();
}

// An operand as read: a load with its codes, or a group with its codes.
struct Node {
  bool group = false;
  bool has_y = false;
  int first_position = 0;  // its first character
  int begin = 0;           // its steps [begin, end), its codes [codes_begin, end)
  int codes_begin = 0;
  int end = 0;
  int left = -1;  // a group's operands (node indices) and operator step
  int right = -1;
  int op_step = -1;
};

// On the reader's stack: an operand, or the J that ends a left operand.
struct Entry {
  int node = -1;  // -1 for a J
  int position = 0;
};

// A reference waiting for its M, or a constant for its code.
struct Pending {
  int position = 0;  // 0: none waits
  int variable = 0;
  double constant = 0.0;
  explicit operator bool() const { return position != 0; }
  void reset() { position = 0; }
};

class Reader {
 public:
  Reader(DoubleFormula::Program& program, std::string_view text, int y)
      : pr_(program), text_(text), y_(y) {}

  // The steps and nodes of the text; pr_.fault when it is no formula.
  void read() {
    const int n = length_of(text_);
    for (int p = 1; p <= n && pr_.fault.ok(); ++p) {
      const char c = at(text_, p);
      if (c == '\\' || c == '/') {
        argument(c, p, n);
      } else if (c == 'M') {
        load(p);
      } else if (is_one_operand(c)) {
        code(c, p);
      } else if (c == 'J') {
        if (settled() && top_operand(p, "a J without its left operand")) {
          stack_.push_back({-1, p});
        }
      } else if (is_operator(c)) {
        group(c, p);
      } else if (is_placeholder(c)) {
        fail(p, "a placeholder letter, which only the reduction writes");
      }
    }
    if (pr_.fault.ok()) finish();
  }

  const std::vector<Node>& nodes() const { return nodes_; }
  int root() const { return stack_.empty() ? -1 : stack_.front().node; }

 private:
  void fail(int position, std::string_view why) {
    if (pr_.fault.ok()) pr_.fault = refused(DoubleRefusal::kNotAFormula, position, why);
  }

  // No reference waits for its M and no constant for its code.
  bool settled() {
    if (reference_) fail(reference_.position, "a reference without its M");
    if (constant_) fail(constant_.position, "a constant without the code that takes it");
    return pr_.fault.ok();
  }

  bool top_operand(int p, std::string_view why) {
    if (stack_.empty() || stack_.back().node < 0) {
      fail(p, why);
      return false;
    }
    return true;
  }

  void argument(char c, int& p, int n) {
    if (!settled()) return;
    const std::optional<Delimited> arg = read_delimited(text_, p, n);
    if (!arg) {
      fail(p, c == '\\' ? "a reference without its closing backslash"
                        : "a constant without its closing slash");
      return;
    }
    if (!number_alone(arg->body)) {
      fail(p, c == '\\' ? "a reference that holds more than a variable number"
                        : "a constant that holds more than a number");
      return;
    }
    if (c == '\\') {
      const int v = variable_number(arg->body);
      if (v < 1) {
        fail(p, "a variable number below 1");
        return;
      }
      reference_ = Pending{p, v, 0.0};
    } else {
      const double value = leading_number(arg->body).value;
      if (!std::isfinite(value) && !overflow_) {
        overflow_ = refused(DoubleRefusal::kOverflow, p, "a constant beyond the double range");
      }
      constant_ = Pending{p, 0, value};
    }
    p = arg->close;
  }

  void load(int p) {
    if (constant_) {
      fail(constant_.position, "a constant without the code that takes it");
      return;
    }
    if (!reference_) {
      fail(p, "an M without its reference");
      return;
    }
    Node leaf;
    leaf.has_y = reference_.variable == y_;
    leaf.first_position = reference_.position;
    leaf.begin = static_cast<int>(pr_.steps.size());
    pr_.steps.push_back({Op::kLoad, p, reference_.variable, 0.0});
    pr_.greatest_variable = std::max(pr_.greatest_variable, reference_.variable);
    leaf.codes_begin = leaf.end = static_cast<int>(pr_.steps.size());
    reference_.reset();
    push(leaf);
  }

  void code(char c, int p) {
    if (reference_) {
      fail(reference_.position, "a reference without its M");
      return;
    }
    double constant = 0.0;
    if (is_constant_code(c)) {
      if (!constant_) {
        fail(p, "a code without its constant");
        return;
      }
      constant = constant_.constant;
      constant_.reset();
    } else if (constant_) {
      fail(constant_.position, "a constant without the code that takes it");
      return;
    }
    if (!top_operand(p, "a code without its operand")) return;
    static constexpr Op kCodes[] = {Op::kTimes, Op::kMinus,      Op::kReciprocal, Op::kPower,
                                    Op::kExp,   Op::kExpNegated, Op::kLog,        Op::kRaise};
    pr_.steps.push_back({kCodes[c - 'B'], p, 0, constant});
    nodes_[static_cast<std::size_t>(stack_.back().node)].end = static_cast<int>(pr_.steps.size());
  }

  void group(char c, int p) {
    if (!settled()) return;
    const std::size_t s = stack_.size();
    if (s < 3 || stack_[s - 1].node < 0 || stack_[s - 2].node >= 0 || stack_[s - 3].node < 0) {
      fail(p, "an operator without a left operand, a J and a right operand before it");
      return;
    }
    Node g;
    g.group = true;
    g.left = stack_[s - 3].node;
    g.right = stack_[s - 1].node;
    const Node& left = nodes_[static_cast<std::size_t>(g.left)];
    g.has_y = left.has_y || nodes_[static_cast<std::size_t>(g.right)].has_y;
    g.first_position = left.first_position;
    g.begin = left.begin;
    g.op_step = static_cast<int>(pr_.steps.size());
    static constexpr Op kGroups[] = {Op::kSubtract, Op::kPowerOf, Op::kDivide, Op::kMultiply};
    const int k = c == 'K' ? 0 : c == 'L' ? 1 : c == 'N' ? 2 : 3;
    pr_.steps.push_back({kGroups[k], p, 0, 0.0});
    g.codes_begin = g.end = static_cast<int>(pr_.steps.size());
    stack_.resize(s - 3);
    depth_ -= 2;
    push(g);
  }

  void push(const Node& node) {
    nodes_.push_back(node);
    stack_.push_back({static_cast<int>(nodes_.size()) - 1, node.first_position});
    // Each operand on the stack holds one value while the program runs.
    if (node.group) {
      ++depth_;
    } else {
      pr_.depth = std::max(pr_.depth, ++depth_);
    }
  }

  void finish() {
    if (!settled()) return;
    if (stack_.empty()) return fail(0, "an empty formula");
    for (const Entry& e : stack_) {
      if (e.node < 0) return fail(e.position, "a J without its operator");
    }
    if (stack_.size() > 1) {
      return fail(stack_[1].position, "a second operand with no J and operator to join it");
    }
    if (overflow_) pr_.fault = *overflow_;
  }

  DoubleFormula::Program& pr_;
  std::string_view text_;
  int y_;
  std::vector<Node> nodes_;
  std::vector<Entry> stack_;
  int depth_ = 0;
  Pending reference_;
  Pending constant_;
  std::optional<DoubleResult> overflow_;
};

// The solution's plan: Y's path from the root, each step's undo.
void plan_solution(DoubleFormula::Program& pr, const std::vector<Node>& nodes, int root) {
  auto node = [&](int i) -> const Node& { return nodes[static_cast<std::size_t>(i)]; };
  for (int i = root;;) {
    const Node& n = node(i);
    for (int k = n.end - 1; k >= n.codes_begin; --k) {
      const Step& s = pr.steps[static_cast<std::size_t>(k)];
      pr.undos.push_back({s.op, s.position, s.constant, false, -1});
    }
    if (!n.group) break;
    const bool y_left = node(n.left).has_y;
    const Node& other = node(y_left ? n.right : n.left);
    const Step& op = pr.steps[static_cast<std::size_t>(n.op_step)];
    pr.undos.push_back({op.op, op.position, 0.0, y_left, static_cast<int>(pr.others.size())});
    pr.others.push_back({other.begin, other.end});
    i = y_left ? n.left : n.right;
  }
  // The other operands are evaluated in the order they are written.
  std::vector<int> order(pr.others.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    order[k] = static_cast<int>(k);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return pr.others[static_cast<std::size_t>(a)].begin <
           pr.others[static_cast<std::size_t>(b)].begin;
  });
  std::vector<Range> sorted;
  std::vector<int> place(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    place[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
    sorted.push_back(pr.others[static_cast<std::size_t>(order[k])]);
  }
  pr.others = std::move(sorted);
  for (Undo& u : pr.undos) {
    if (u.other >= 0) u.other = place[static_cast<std::size_t>(u.other)];
  }
  for (const Range& r : pr.others) {
    for (int k = r.begin; k < r.end; ++k) {
      const Step& s = pr.steps[static_cast<std::size_t>(k)];
      if (s.op == Op::kLoad)
        pr.others_greatest_variable = std::max(pr.others_greatest_variable, s.variable);
    }
  }
}

}  // namespace

DoubleResult refused(DoubleRefusal refusal, int position, std::string_view why) {
  return {0.0, refusal, position, why.empty() ? describe(refusal) : why};
}

void read_program(DoubleFormula::Program& pr, std::string_view formula, int independent_count) {
  const int y = independent_count + 1;
  Reader reader(pr, formula, y);
  reader.read();
  if (!pr.fault.ok()) {
    pr.solve_fault = pr.fault;
    return;
  }
  int references_to_y = 0;
  for (const Step& s : pr.steps) {
    if (s.op == Op::kLoad && s.variable == y) ++references_to_y;
  }
  if (references_to_y != 1) {
    pr.solve_fault = refused(DoubleRefusal::kYNotOnce, 0);
    return;
  }
  // What the prediction module solves, and no more.
  if (check_dependent(formula, independent_count).flag != kFlagNone) {
    pr.solve_fault = refused(DoubleRefusal::kTooComplex, 0,
                             formula.size() > kMaxFormulaLength
                                 ? "longer than the 126 characters a formula holds"
                                 : std::string_view{});
    return;
  }
  plan_solution(pr, reader.nodes(), reader.root());
  // The shape has at most two operands beside Y's (A and B).
  if (pr.others.size() > kMostOthers) {
    pr.solve_fault = refused(DoubleRefusal::kTooComplex, 0);
  }
}

}  // namespace tram::double_form
