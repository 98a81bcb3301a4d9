#pragma once
// Inside the expression compiler: what its stages share. A refusal and the
// texts of its messages, the tree that the parser builds (with parts made of
// numbers computed as it grows), the project's names, and the operands of
// the notation that the emitter writes. The stages are files of their own:
// expression.cpp (the token reader, the names, the parser and the entry
// point), expression_tree.cpp, expression_notation.cpp (writing the
// notation) and expression_dependent.cpp (a dependent column brought into
// the shape of the inversion).

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/name_match.h"
#include "formula/expression.h"

namespace tram::expression_parts {

// A refusal on its way out of the compiler.
struct Refusal {
  int position;
  std::string reason;
};

[[noreturn]] inline void refuse(int position, std::string reason) {
  throw Refusal{position, std::move(reason)};
}

// A control character is shown as "?", as in every message of the
// suite, so that a message stays one line of text.
inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7f ? '?' : c;
  }
  return out + "\"";
}

inline std::string shown(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7G", x);
  return buf;
}

// A constant of the notation must survive the trip to single precision.
inline bool fits_single(double x) {
  return std::isfinite(x) && std::fabs(x) <= static_cast<double>(FLT_MAX) &&
         (x == 0.0 || static_cast<float>(x) != 0.0f);
}

inline void check_single(double x, int position, const std::string& what) {
  if (fits_single(x)) return;
  if (std::isnan(x)) refuse(position, what + " is undefined");
  if (!std::isfinite(x) || std::fabs(x) > static_cast<double>(FLT_MAX)) {
    refuse(position, what + (std::isfinite(x) ? " gives " + shown(x) + "," : " is infinite,") +
                         " beyond the single-precision range");
  }
  refuse(position, what + " gives " + shown(x) + ", too small for single precision");
}

// ---------------------------------------------------------------------------
// Tokens

enum class TokenKind { kNumber, kName, kQuotedName, kOperator, kOpen, kClose, kEnd };

struct Token {
  TokenKind kind;
  int position;      // 1-based character
  std::string text;  // as written (a quoted name without its backquotes)
  double value = 0.0;
};

// ---------------------------------------------------------------------------
// The tree, with parts made of numbers computed as it grows

enum class Kind {
  kNumber,
  kVariable,
  kNegate,
  kLn,
  kLog10,
  kExp,
  kSqrt,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kPower,
};

inline bool is_binary(Kind k) {
  return k >= Kind::kAdd;
}

const char* function_name(Kind k);  // ln, log10, exp, sqrt; "" for others
char operator_char(Kind k);         // + - * / ^, and - for the minus sign

struct Node {
  Kind kind;
  int position;  // the character of the token that made it
  double value = 0.0;
  int variable = 0;
  int a = -1;
  int b = -1;
  bool has_y = false;
  int depth = 0;
};

inline constexpr int kMaxTreeDepth = 200;

class Tree {
 public:
  explicit Tree(int y) : y_(y) {}

  const Node& operator[](int id) const { return nodes_[static_cast<std::size_t>(id)]; }
  bool is_number(int id) const { return (*this)[id].kind == Kind::kNumber; }
  int y() const { return y_; }

  int number(double value, int position);
  int variable(int v, int position);
  int unary(Kind kind, int a, int position);
  int binary(Kind kind, int a, int b, int position);

  // The positions of the references to Y, in the order written.
  std::vector<int> y_positions(int id) const;

 private:
  int add(Node n);
  void collect_y(int id, std::vector<int>& out) const;
  static double fold_unary(Kind kind, double a, int position);
  static double fold_binary(Kind kind, double a, double b, int position);

  int y_;
  std::vector<Node> nodes_;
};

// ---------------------------------------------------------------------------
// Names

class Names {
 public:
  explicit Names(const ExpressionNames& names) : names_(names), all_(names.variables) {
    n_ = static_cast<int>(names.variables.size());
    all_.push_back(names.dependent);
  }
  int independent_count() const { return n_; }

  // The variable a name stands for: 1..n for X(1)..X(n), n+1 for Y.
  int resolve(const Token& t) const;

  // Whether a name stands for a variable (without refusing it).
  bool names_variable(const Token& t) const;

  const std::string& name(int v) const;
  std::string short_name(int v) const { return v <= n_ ? "X" + std::to_string(v) : "Y"; }

  // Y as the messages name it: "Y", or "CELLS (Y)".
  std::string y_text() const { return names_.dependent == "Y" ? "Y" : names_.dependent + " (Y)"; }

 private:
  std::optional<int> by_name(const Token& t) const;
  // X1..Xn and Y, in either case; no leading zeros.
  std::optional<int> by_number(const std::string& text) const;

  std::string list() const;

  const ExpressionNames& names_;
  std::vector<std::string> all_;  // X(1)..X(n), then Y
  int n_ = 0;
};

// ---------------------------------------------------------------------------
// The notation

// The text of a constant that reads back to the same single-precision
// value: the shortest such decimal, exponent without '+' and leading zeros,
// and never a lowercase letter (those are placeholders).
std::string constant_text(double c);

inline bool takes_constant(char code) {
  return code == 'B' || code == 'C' || code == 'E' || code == 'I';
}

// One one-operand code with its constant (for B C E I), and what the
// expression wrote, for messages.
struct Code {
  char code;
  double constant = 0.0;
  int position = 1;
  std::string what;
};

// Appends a code; neighbours that make one code are merged and codes that
// change nothing dropped, so that the formula stays short and rounds once
// where the expression would.
void push_code(std::vector<Code>& codes, const Code& c);

// An operand of the notation: a variable reference or a two-operand group,
// then one-operand codes.
struct Operand {
  std::string base;
  std::vector<Code> codes;

  std::string text() const {
    std::string out = base;
    for (const Code& c : codes) {
      if (takes_constant(c.code)) out += "/" + constant_text(c.constant) + "/";
      out += c.code;
    }
    return out;
  }

  void push(const Code& c) { push_code(codes, c); }
};

inline char notation_operator(char op) {
  switch (op) {
    case '-':
      return 'K';
    case '^':
      return 'L';
    case '/':
      return 'N';
    default:
      return 'P';
  }
}

// left J right op: the group of two operands.
Operand group(const Operand& left, char op, const Operand& right);

// A step on Y's path: Y's side combined with an operand free of Y that is
// not a number.
struct Combination {
  char op;  // + - * / ^
  bool y_left;
  int other;
  int position;
};

enum class Side { kFree, kLeft, kRight };

class Emitter {
 public:
  Emitter(Tree& tree, const Names& names) : tree_(tree), names_(names) {}

  // The notation of a node. With `chain_left`, every group is given a left
  // operand without a group where the operator allows (swapping operands
  // of + and *, turning a - b into (-b) - (-a) and a / b into (1/b) * a):
  // the check of the inversion counts the groups after Y by their nesting
  // and refuses two at one level.
  Operand emit(int id, bool chain_left = false);

  // The notation of -node, the minus sign taken inside where that is free.
  Operand emit_negated(int id, bool chain_left = false);

  // Whether a node's notation is a group (with or without codes after it):
  // codes and numbers do not change that, only a combination of two
  // expressions that are not numbers.
  bool emits_group(int id) const;

  int group_count(int id) const;

  // Whether emit(id, true) leaves no group with a group on its left.
  bool chain_left_possible(int id) const;

  // Whether an operand free of Y may follow Y: the check of the inversion
  // allows nine groups after Y, one of them the group with Y itself.
  bool may_follow_y(int id) const;

  // The operand under a one-operand node, or under a binary node whose other
  // operand is a number, and the codes that apply the node to it.
  std::pair<int, std::vector<Code>> codes_of(int id);

  Operand reference(int v) const { return Operand{"\\" + std::to_string(v) + "\\M", {}}; }

  // A number alone: X1 to the power 0 is 1 whatever X1 holds.
  Operand constant_operand(double c, int position) const;

  // The dependent column: Y's path brought into the shape of the inversion.
  Operand emit_dependent(int root);

 private:
  static constexpr int kGroupsAfterY = 9;

  Side need(std::size_t step) const;
  [[noreturn]] void cannot_solve(int position, const std::string& what) const;
  void build_path(int root);

  // Codes whose inverse does not exist for any value.
  void check_invertible(const Code& c) const;

  // Moves every code that stands above a combination below it, or makes a
  // code above the only combination a combination with a number.
  void move_codes_down();

  // Code c, standing right above step i, moved below it.
  bool move_down(const Code& c, std::size_t i);

  // -(u + S) or -(u - S) at step i, keeping Y on the side the step needs.
  void negate_step(std::size_t i, const Code& c);

  // A code above the only combination becomes an outer combination with a
  // number: f * (...), (...) + c, 1 / (...), c ^ (...).
  bool promote(const Code& c);

  // Y on the side each step needs (the inner on the left, the outer on the
  // right), and + turned into the notation's minus.
  void arrange();

  void arrange_step(std::size_t i);

  int multiply(int id, double f, int position);
  int reciprocal(int id, int position);
  Operand emit_other(const Combination& s);
  void check_chain(const Operand& chain) const;

  Tree& tree_;
  const Names& names_;
  std::vector<Combination> steps_;
  // codes_[i] apply below steps_[i], codes_.back() above the last step.
  std::vector<std::vector<Code>> codes_;
};

}  // namespace tram::expression_parts
