/*
 * Turns a typed arithmetic expression into the letter-coded formula notation, or into one refusal
 * with the character it concerns. The text passes through Lexer, Parser and Tree, which folds
 * parts made of numbers as nodes are added; an Emitter then writes the tree as operands followed
 * by one-letter codes. For a dependent column the Emitter first rearranges the path from Y to the
 * root into a shape the inversion can undo. That walk assumes exactly one Y, so compile counts the
 * uses of Y before it. Faults travel as a thrown Refusal, which compile_expression turns into an
 * error value.
 */
#include "host/expression.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <system_error>
#include <utility>

#include "common/cp437.h"
#include "common/name_match.h"
#include "common/number_format.h"
#include "forecast/evaluator.h"

namespace tram {

namespace {

// A refusal on its way out of the compiler.
struct Refusal {
  // Counted in characters from 1, not in bytes; it ends up unchanged in ExpressionError.
  int position;
  std::string reason;
};

// Leaves the compiler by exception, so callers need no error path of their own.
// Names::names_variable and Parser::name catch it on the way; otherwise it reaches
// compile_expression.
[[noreturn]] void refuse(int position, std::string reason) {
  throw Refusal{position, std::move(reason)};
}

// A control character is shown as "?", as in every message of the
// suite, so that a message stays one line of text.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where plain char is signed, the bytes of a multi-byte character are negative and would pass
    // as control characters; the cast keeps them intact.
    const auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7f ? '?' : c;
  }
  return out + "\"";
}

// Seven significant digits, for messages only; constants of the formula are written by
// constant_text, which loses nothing.
std::string shown(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7G", x);
  return buf;
}

// A constant of the notation must survive the trip to single precision.
bool fits_single(double x) {
  // The range is tested before the cast, because converting a double beyond float's range is
  // undefined behavior. A value such as 1E-50 is in range but becomes 0 as a float, so it does not
  // fit; a true 0 does.
  return std::isfinite(x) && std::fabs(x) <= static_cast<double>(FLT_MAX) &&
         (x == 0.0 || static_cast<float>(x) != 0.0f);
}

// Returns only when x fits. NaN is tested first, since it is not finite either and would otherwise
// be reported as infinite.
void check_single(double x, int position, const std::string& what) {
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

// The text of kEnd is empty, and value has a meaning for kNumber alone.
struct Token {
  TokenKind kind;
  int position;      // 1-based character
  std::string text;  // as written (a quoted name without its backquotes)
  double value = 0.0;
};

// Code points from 0x80 up count as letters, so a name with accents needs no backquotes.
bool is_name_start(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool is_name_char(char32_t c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}
bool is_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

// Splits the expression into tokens. It keeps only a view of the text, which must outlive it,
// while the tokens own copies of their pieces.
class Lexer {
 public:
  // Decodes the whole text before any token is cut, so that the scanning below works in characters
  // and the positions in messages are right after multi-byte letters. The byte offset kept with
  // each character lets slice cut the original text.
  explicit Lexer(std::string_view text) : text_(text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t start = pos;
      const std::optional<char32_t> cp = next_utf8(text, pos);
      // The characters decoded so far are good, so the faulty one is the next.
      if (!cp) refuse(count() + 1, "the expression is not valid UTF-8 here");
      chars_.push_back({*cp, start});
    }
    bytes_end_ = text.size();
  }

  // The list ends with a kEnd token, so the parser can look at the next token without testing for
  // the end of the list.
  std::vector<Token> tokens() {
    std::vector<Token> out;
    int i = 0;
    while (i < count()) {
      const char32_t c = at(i);
      const int position = i + 1;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i;
      } else if (is_digit(c) || (c == '.' && i + 1 < count() && is_digit(at(i + 1)))) {
        // number moves i past what it reads. A dot gets here only with a digit after it: .5 is a
        // number, a lone dot is an unexpected character.
        out.push_back(number(i));
      } else if (is_name_start(c)) {
        const int first = i;
        while (i < count() && is_name_char(at(i)))
          ++i;
        out.push_back({TokenKind::kName, position, slice(first, i)});
      } else if (c == '`') {
        // Steps over the opening backquote. The name runs to the next backquote with no escape, so
        // a name that holds one cannot be written this way.
        const int first = ++i;
        while (i < count() && at(i) != '`') {
          if (at(i) < 0x20 || at(i) == 0x7f)
            refuse(i + 1, "a name in backquotes cannot hold a control character");
          ++i;
        }
        if (i == count()) refuse(position, "\"`\" is not closed");
        if (i == first) refuse(position, "the name in backquotes is empty");
        out.push_back({TokenKind::kQuotedName, position, slice(first, i)});
        ++i;
      } else if (c == '*' && i + 1 < count() && at(i + 1) == '*') {
        // Tested before the single operators; otherwise ** would become two multiplications and
        // the parser's message would not mention ^.
        refuse(position, "\"**\" is not an operator: write ^ for a power");
      } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '^') {
        out.push_back({TokenKind::kOperator, position, std::string(1, static_cast<char>(c))});
        ++i;
      } else if (c == '(' || c == ')') {
        out.push_back({c == '(' ? TokenKind::kOpen : TokenKind::kClose, position,
                       std::string(1, static_cast<char>(c))});
        ++i;
      } else {
        refuse(position, "unexpected character " + quoted(slice(i, i + 1)));
      }
    }
    // One past the last character, where a message about a missing operand points.
    out.push_back({TokenKind::kEnd, count() + 1, ""});
    return out;
  }

 private:
  struct Character {
    char32_t cp;
    std::size_t byte;
  };

  int count() const { return static_cast<int>(chars_.size()); }
  char32_t at(int i) const { return chars_[static_cast<std::size_t>(i)].cp; }
  std::string slice(int first, int last) const {
    const std::size_t from = chars_[static_cast<std::size_t>(first)].byte;
    const std::size_t to =
        last < count() ? chars_[static_cast<std::size_t>(last)].byte : bytes_end_;
    return std::string(text_.substr(from, to - from));
  }

  // Digits, an optional fraction and an optional exponent (taken only when
  // digits follow it).
  Token number(int& i) {
    const int first = i;
    while (i < count() && is_digit(at(i)))
      ++i;
    if (i < count() && at(i) == '.') {
      ++i;
      while (i < count() && is_digit(at(i)))
        ++i;
    }
    if (i < count() && (at(i) == 'e' || at(i) == 'E')) {
      // Looks ahead with j and moves i only when a digit is found: 2e3 is 2000, while 2e gives the
      // number 2 and then the name e.
      int j = i + 1;
      if (j < count() && (at(j) == '+' || at(j) == '-')) ++j;
      if (j < count() && is_digit(at(j))) {
        while (j < count() && is_digit(at(j)))
          ++j;
        i = j;
      }
    }
    const std::string text = slice(first, i);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // from_chars leaves value untouched when the result is out of range, whether too large or too
    // small, so the sign of the written exponent tells which it was.
    const bool tiny =
        ec == std::errc::result_out_of_range &&
        (text.find("e-") != std::string::npos || text.find("E-") != std::string::npos);
    if (ec == std::errc::result_out_of_range && !tiny) value = HUGE_VAL;
    if (!tiny && std::fabs(value) > static_cast<double>(FLT_MAX)) {
      refuse(first + 1, "the number " + text + " is beyond the single-precision range");
    }
    // Two ways to be too small: 1e-400 is already out of range for a double, while 1e-60 is a good
    // double that turns into 0 as a float.
    if (tiny || (value != 0.0 && static_cast<float>(value) == 0.0f)) {
      refuse(first + 1, "the number " + text + " is too small for single precision");
    }
    return {TokenKind::kNumber, first + 1, text, value};
  }

  std::string_view text_;
  std::vector<Character> chars_;
  // The end of the last character, which has no successor whose offset slice could use.
  std::size_t bytes_end_ = 0;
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
  // The two-operand kinds start here and run to the end, since is_binary compares with kAdd. A new
  // one-operand kind belongs above this line.
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kPower,
};

bool is_binary(Kind k) {
  return k >= Kind::kAdd;
}

// Serves both ways: function_kind matches typed names against these spellings, and messages quote
// them.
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

// One part of the expression. Operands are indexes into the Tree's list, -1 for none; a
// one-operand kind uses only a.
struct Node {
  Kind kind;
  int position;  // the character of the token that made it
  // Set for kNumber only, and already checked to fit single precision.
  double value = 0.0;
  // Set for kVariable only: 1 to n for the independent variables, n+1 for Y.
  int variable = 0;
  int a = -1;
  int b = -1;
  // True when Y occurs in this part or below it; build_path follows this mark from the root down
  // to Y.
  bool has_y = false;
  // 0 for a leaf, otherwise one more than the deeper operand.
  int depth = 0;
};

// Separate from the parser's nesting limit, because a chain such as X1+X1+X1+... deepens the tree
// by one per operator without any nesting in the parser.
inline constexpr int kMaxTreeDepth = 200;

// Nodes are only appended, so an index stays good for the Tree's lifetime and operands come before
// the node that uses them. A reference from operator[] does not: number, variable, unary and
// binary may all move the list.
class Tree {
 public:
  explicit Tree(int y) : y_(y) {}

  const Node& operator[](int id) const { return nodes_[static_cast<std::size_t>(id)]; }
  bool is_number(int id) const { return (*this)[id].kind == Kind::kNumber; }
  int y() const { return y_; }

  // Both typed and computed numbers pass here, so 1e30*1e30 is refused at its operator although
  // each factor fits.
  int number(double value, int position) {
    check_single(value, position, "this part");
    return add({Kind::kNumber, position, value});
  }

  int variable(int v, int position) {
    Node n{Kind::kVariable, position};
    n.variable = v;
    n.has_y = v == y_;
    return add(n);
  }

  int unary(Kind kind, int a, int position) {
    // A number is folded in double precision at once, so the emitter never meets a one-operand
    // node above a number.
    if (is_number(a)) return number(fold_unary(kind, (*this)[a].value, position), position);
    // Two minus signs cancel: the inner operand is returned and no node is made.
    if (kind == Kind::kNegate && (*this)[a].kind == Kind::kNegate) return (*this)[a].a;
    Node n{kind, position};
    n.a = a;
    n.has_y = (*this)[a].has_y;
    return add(n);
  }

  int binary(Kind kind, int a, int b, int position) {
    // Comes before the folding and also covers a left side that is not a number, such as X1/0.
    // codes_of relies on it when it takes 1/c.
    if (kind == Kind::kDivide && is_number(b) && (*this)[b].value == 0.0) {
      refuse(position, "division by 0");
    }
    // Two numbers become one here, so a binary node has at most one number operand; codes_of
    // depends on that. In 2*3*X1 the 6 is formed before X1 is seen.
    if (is_number(a) && is_number(b)) {
      return number(fold_binary(kind, (*this)[a].value, (*this)[b].value, position), position);
    }
    Node n{kind, position};
    n.a = a;
    n.b = b;
    n.has_y = (*this)[a].has_y || (*this)[b].has_y;
    return add(n);
  }

  // The positions of the references to Y, in the order written.
  std::vector<int> y_positions(int id) const {
    std::vector<int> out;
    collect_y(id, out);
    // compile points at the second entry when Y is used too often, so the order has to be that of
    // the text.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  // Takes the node by value to fill in its depth, and refuses before it is stored.
  int add(Node n) {
    for (int child : {n.a, n.b}) {
      if (child >= 0) n.depth = std::max(n.depth, (*this)[child].depth + 1);
    }
    // The walks over the tree recurse; a tree this deep cannot fit a formula.
    if (n.depth > kMaxTreeDepth) refuse(n.position, "the expression is nested too deeply");
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
  }

  void collect_y(int id, std::vector<int>& out) const {
    const Node& n = (*this)[id];
    if (n.kind == Kind::kVariable && n.variable == y_) out.push_back(n.position);
    if (n.a >= 0) collect_y(n.a, out);
    if (n.b >= 0) collect_y(n.b, out);
  }

  static double fold_unary(Kind kind, double a, int position) {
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
        // A large argument gives infinity, as in exp(1000); number then refuses it.
        return std::exp(a);
      default:  // sqrt
        if (a < 0.0) refuse(position, "sqrt of a negative number is undefined");
        return std::sqrt(a);
    }
  }

  static double fold_binary(Kind kind, double a, double b, int position) {
    switch (kind) {
      case Kind::kAdd:
        return a + b;
      case Kind::kSubtract:
        return a - b;
      case Kind::kMultiply:
        return a * b;
      case Kind::kDivide:
        return a / b;
      default:  // power
        // Cases std::pow would answer with infinity or NaN are named here: 0^-1 and (-8)^0.5 are
        // refused, while (-2)^3 is -8 and 0^0 is 1.
        if (a == 0.0 && b < 0.0) refuse(position, "0 to a negative power is undefined");
        if (a < 0.0 && b != std::floor(b)) {
          refuse(position, "a negative number to a fractional power is undefined");
        }
        return std::pow(a, b);
    }
  }

  int y_;
  std::vector<Node> nodes_;
};

// ---------------------------------------------------------------------------
// Names

class Names {
 public:
  // Keeps a reference to the caller's names, which must outlive this object. The dependent name
  // goes last in all_, so that index + 1 is the variable number for Y as well.
  explicit Names(const ExpressionNames& names) : names_(names), all_(names.variables) {
    n_ = static_cast<int>(names.variables.size());
    all_.push_back(names.dependent);
  }
  int independent_count() const { return n_; }

  // The variable a name stands for: 1..n for X(1)..X(n), n+1 for Y.
  int resolve(const Token& t) const {
    // Both readings are tried, and they may agree. If the first variable is called X2 and there
    // are two or more, a plain X2 names variable 1 but reads as variable 2, so it is refused; in
    // backquotes only the name counts.
    const std::optional<int> named = by_name(t);
    const std::optional<int> numbered =
        t.kind == TokenKind::kQuotedName ? std::nullopt : by_number(t.text);
    if (named && numbered && *named != *numbered) {
      refuse(t.position, quoted(t.text) + " is ambiguous: it names " + short_name(*named) +
                             " but reads as " + short_name(*numbered) + "; write `" + t.text +
                             "` for the name");
    }
    if (named) return *named;
    if (numbered) return *numbered;
    std::string reason = "unknown name " + quoted(t.text);
    const std::string listed = list();
    // Long lists are left out so that the message stays short.
    if (listed.size() <= 60) reason += ": the variables are " + listed;
    refuse(t.position, reason);
  }

  // Whether a name stands for a variable (without refusing it).
  bool names_variable(const Token& t) const {
    // An ambiguous name counts as no variable too, since resolve refuses it in the same way. The
    // parser uses the answer only to choose between two messages.
    try {
      resolve(t);
      return true;
    } catch (const Refusal&) {
      return false;
    }
  }

  // Expects 1 to n+1; what lies above n is taken as Y.
  const std::string& name(int v) const {
    return v <= n_ ? names_.variables[static_cast<std::size_t>(v - 1)] : names_.dependent;
  }
  std::string short_name(int v) const { return v <= n_ ? "X" + std::to_string(v) : "Y"; }

  // Y as the messages name it: "Y", or "CELLS (Y)".
  std::string y_text() const { return names_.dependent == "Y" ? "Y" : names_.dependent + " (Y)"; }

 private:
  std::optional<int> by_name(const Token& t) const {
    const NameMatch m = match_name(all_, t.text);
    if (m.ambiguous()) {
      refuse(t.position, quoted(t.text) + " matches both " + quoted(all_[m.index]) + " and " +
                             quoted(all_[m.other]) + ": write it as the name is written");
    }
    if (!m.found()) return std::nullopt;
    // The match gives a position in all_ from 0; variables are numbered from 1.
    return static_cast<int>(m.index) + 1;
  }

  // X1..Xn and Y, in either case; no leading zeros.
  std::optional<int> by_number(const std::string& text) const {
    if (text == "Y" || text == "y") return n_ + 1;
    // X0 and X01 are turned away here, so a variable has just one number spelling apart from the
    // case of the X.
    if (text.size() < 2 || (text[0] != 'X' && text[0] != 'x') || text[1] == '0') {
      return std::nullopt;
    }
    int v = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
      // Tested before the next digit is added, so v stays at 1009 or less and a long run of digits
      // cannot overflow it.
      if (text[i] < '0' || text[i] > '9' || v > 100) return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    if (v >= 1 && v <= n_) return v;
    return std::nullopt;
  }

  std::string list() const {
    std::string out;
    for (int v = 1; v <= n_ + 1; ++v) {
      if (v > 1) out += v <= n_ ? ", " : " and ";
      out += name(v);
    }
    return out;
  }

  const ExpressionNames& names_;
  std::vector<std::string> all_;  // X(1)..X(n), then Y
  int n_ = 0;
};

// ---------------------------------------------------------------------------
// The parser: the usual precedence, ^ to the right, unary minus below ^.

std::optional<Kind> function_kind(const std::string& name) {
  for (Kind k : {Kind::kLn, Kind::kLog10, Kind::kExp, Kind::kSqrt}) {
    if (same_ignoring_case(name, function_name(k))) return k;
  }
  return std::nullopt;
}

// Recursive descent: a method per level of precedence, each consuming its tokens and returning the
// index of the node for them. Because the Tree folds, the index may belong to a number or to an
// operand made earlier.
class Parser {
 public:
  Parser(std::vector<Token> tokens, Tree& tree, const Names& names)
      : tokens_(std::move(tokens)), tree_(tree), names_(names) {}

  // The whole text has to be used up: a token left after the outermost sum is either a stray
  // parenthesis or a missing operator.
  int parse() {
    if (peek().kind == TokenKind::kEnd) refuse(1, "the expression is empty");
    const int root = additive();
    const Token& t = peek();
    if (t.kind == TokenKind::kClose) refuse(t.position, "\")\" has no matching \"(\"");
    if (t.kind != TokenKind::kEnd) refuse(t.position, "expected an operator before " + show(t));
    return root;
  }

 private:
  // Bounds the parser's own recursion. Parentheses, signs and powers count one level each; the
  // loops for sums and products do not.
  static constexpr int kMaxDepth = 100;

  const Token& peek() const { return tokens_[next_]; }
  Token take() { return tokens_[next_++]; }
  bool at_operator(char op) const {
    return peek().kind == TokenKind::kOperator && peek().text[0] == op;
  }
  static std::string show(const Token& t) {
    return t.kind == TokenKind::kQuotedName ? "`" + t.text + "`" : quoted(t.text);
  }

  // Counts one level of nesting for the scope of a call.
  struct Nesting {
    Nesting(int& depth, int position) : depth_(depth) {
      // A constructor that throws gets no destructor call, so the count stays raised; that does
      // not matter, as the refusal ends the parse.
      if (++depth_ > kMaxDepth) refuse(position, "the expression is nested too deeply");
    }
    ~Nesting() { --depth_; }
    // A copy would lower the count a second time when it goes out of scope.
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    int& depth_;
  };

  // Combines as it loops, which groups to the left: 7-2-1 is (7-2)-1 = 4.
  int additive() {
    int a = multiplicative();
    while (at_operator('+') || at_operator('-')) {
      const Token op = take();
      const int b = multiplicative();
      a = tree_.binary(op.text[0] == '+' ? Kind::kAdd : Kind::kSubtract, a, b, op.position);
    }
    return a;
  }

  int multiplicative() {
    int a = unary();
    while (at_operator('*') || at_operator('/')) {
      const Token op = take();
      const int b = unary();
      a = tree_.binary(op.text[0] == '*' ? Kind::kMultiply : Kind::kDivide, a, b, op.position);
    }
    return a;
  }

  // The sign is applied to what power returns, so -X1^2 is -(X1^2). A plus sign leaves no node.
  int unary() {
    if (at_operator('-') || at_operator('+')) {
      const Token op = take();
      const Nesting nesting(depth_, op.position);
      const int a = unary();
      return op.text[0] == '-' ? tree_.unary(Kind::kNegate, a, op.position) : a;
    }
    return power();
  }

  int power() {
    const int base = primary();
    if (!at_operator('^')) return base;
    const Token op = take();
    const Nesting nesting(depth_, op.position);
    // The exponent goes through unary and from there back to power. That allows 2^-1 and groups to
    // the right: 2^3^2 is 2^9 = 512.
    const int exponent = unary();
    return tree_.binary(Kind::kPower, base, exponent, op.position);
  }

  int primary() {
    const Token t = take();
    switch (t.kind) {
      case TokenKind::kNumber:
        return tree_.number(t.value, t.position);
      case TokenKind::kQuotedName:
        return tree_.variable(names_.resolve(t), t.position);
      case TokenKind::kName:
        return name(t);
      case TokenKind::kOpen:
        return parenthesised(t);
      case TokenKind::kEnd:
        refuse(t.position, "the expression ends too early");
      default:
        refuse(t.position, "expected a number, a name or \"(\" instead of " + show(t));
    }
  }

  // The token after the name decides: with an opening parenthesis it must be a function, without
  // one a variable.
  int name(const Token& t) {
    const std::optional<Kind> function = function_kind(t.text);
    if (peek().kind == TokenKind::kOpen) {
      // X1(2) most likely lacks an operator, so a known variable gets that message instead of the
      // one about unknown functions.
      if (!function && names_.names_variable(t)) {
        refuse(peek().position, "expected an operator before \"(\"");
      }
      if (!function) {
        if (same_ignoring_case(t.text, "log")) {
          refuse(t.position, "unknown function \"" + t.text +
                                 "\": write ln for the natural logarithm or log10");
        }
        refuse(t.position,
               "unknown function " + quoted(t.text) + ": the functions are ln, log10, exp, sqrt");
      }
      const int argument = parenthesised(take());
      return tree_.unary(*function, argument, t.position);
    }
    if (function) {
      // A variable may bear a function's name; without parentheses it is one.
      try {
        return tree_.variable(names_.resolve(t), t.position);
      } catch (const Refusal&) {
        refuse(t.position, t.text + " needs its argument in parentheses: " + t.text + "(...)");
      }
    }
    return tree_.variable(names_.resolve(t), t.position);
  }

  // The caller has already taken the opening parenthesis; it is passed in so that an unclosed one
  // is reported where it stands.
  int parenthesised(const Token& open) {
    const Nesting nesting(depth_, open.position);
    const int inner = additive();
    const Token& t = peek();
    if (t.kind == TokenKind::kClose) {
      take();
      return inner;
    }
    if (t.kind == TokenKind::kEnd) refuse(open.position, "\"(\" is not closed");
    refuse(t.position, "expected an operator or \")\" before " + show(t));
  }

  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  Tree& tree_;
  const Names& names_;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------
// The notation

// The text of a constant that reads back to the same single-precision
// value: the shortest such decimal, exponent without '+' and leading zeros,
// and never a lowercase letter (those are placeholders).
std::string constant_text(double c) {
  // The evaluator works in single precision, so the digits are chosen for the float, not for the
  // double computed here: 0.1 is written as 0.1.
  const float f = static_cast<float>(c);
  // to_chars writes 0.00001 as 1e-05 and 1e20 as 1e+20; these become 1E-5 and 1E20.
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
  auto reads_back = [f](const std::string& s) {
    const float g = text_to_number(s);
    // The sign bit is compared as well, because -0 and 0 are equal to ==.
    return g == f && std::signbit(g) == std::signbit(f);
  };
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  std::string s = normalise(std::string(buf, r.ptr));
  if (reads_back(s)) return s;
  // Reading goes through double; nine digits are safe from double rounding.
  std::snprintf(buf, sizeof buf, "%.9G", static_cast<double>(f));
  return normalise(buf);
}

// These four are written with their number between slashes before the letter, as in /2/B.
bool takes_constant(char code) {
  return code == 'B' || code == 'C' || code == 'E' || code == 'I';
}

// One one-operand code with its constant (for B C E I), and what the
// expression wrote, for messages.
struct Code {
  char code;
  double constant = 0.0;
  // The position of the operator or function that led to the code, kept for refusals raised long
  // after parsing.
  int position = 1;
  std::string what;
};

// Appends a code; neighbours that make one code are merged and codes that
// change nothing dropped, so that the formula stays short and rounds once
// where the expression would.
void push_code(std::vector<Code>& codes, const Code& c) {
  // Times 1, minus 0 and to the power 1 change nothing.
  if ((c.code == 'B' && c.constant == 1.0) || (c.code == 'C' && c.constant == 0.0) ||
      (c.code == 'E' && c.constant == 1.0)) {
    return;
  }
  if (!codes.empty()) {
    Code& last = codes.back();
    // X1*2*3 becomes one multiplication by 6, and X1*2*0.5 leaves none. Factors whose product
    // would leave single precision stay two codes.
    if (last.code == 'B' && c.code == 'B' && fits_single(last.constant * c.constant)) {
      last.constant *= c.constant;
      if (last.constant == 1.0) codes.pop_back();
      return;
    }
    // The constants are those subtracted: X1+5-2 holds -5 and then 2, merged into -3.
    if (last.code == 'C' && c.code == 'C' && fits_single(last.constant + c.constant)) {
      last.constant += c.constant;
      if (last.constant == 0.0) codes.pop_back();
      return;
    }
    // exp of a negated operand is the single code G; a minus sign before G likewise gives F.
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

// An operand of the notation: a variable reference or a two-operand group,
// then one-operand codes.
struct Operand {
  std::string base;
  // Applied from left to right, the first one directly to base.
  std::vector<Code> codes;

  // X1 with the codes B 2 and C -3, from 2*X1+3, reads \1\M/2/B/-3/C.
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

// Has no letter for +, which would come out as the product's P; emit and arrange_step therefore
// turn sums into differences before they call group.
char notation_operator(char op) {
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

// The operator letter stands after both operands, with J between them: X1*X2 is \1\MJ\2\MP. Later
// codes apply to the whole group.
Operand group(const Operand& left, char op, const Operand& right) {
  return Operand{left.text() + "J" + right.text() + notation_operator(op), {}};
}

// A step on Y's path: Y's side combined with an operand free of Y that is
// not a number.
struct Combination {
  // One of the characters operator_char gives; + is gone once arrange has run.
  char op;  // + - * / ^
  // True when Y's side is the left operand; for - / ^ this decides the meaning.
  bool y_left;
  // Index in the Tree of the operand without Y. Moving codes replaces it with newly made nodes. It
  // is a number only in a step made by promote.
  int other;
  int position;
};

// Where Y's side has to stand in a step; kFree leaves the choice to arrange_step.
enum class Side { kFree, kLeft, kRight };

// Writes a tree as notation. emit handles any part as it stands, emit_dependent an expression to
// be solved for Y. The latter appends to steps_ without clearing it, so one Emitter serves one
// such call.
class Emitter {
 public:
  Emitter(Tree& tree, const Names& names) : tree_(tree), names_(names) {}

  // The notation of a node. With `chain_left`, every group is given a left
  // operand without a group where the operator allows (swapping operands
  // of + and *, turning a - b into (-b) - (-a) and a / b into (1/b) * a):
  // the check of the inversion counts the groups after Y by their nesting
  // and refuses two at one level.
  Operand emit(int id, bool chain_left = false) {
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
    // With a number on one side no group is needed: the other operand is written and the node
    // becomes codes after it.
    if (!is_binary(n.kind) || tree_.is_number(n.a) || tree_.is_number(n.b)) {
      const auto [operand, codes] = codes_of(id);
      Operand o = emit(operand, chain_left);
      for (const Code& c : codes)
        o.push(c);
      return o;
    }
    // Swapping helps only if the left side is a group and the right is not; with groups on both
    // sides one stays on the left either way.
    const bool swap = chain_left && emits_group(n.a) && !emits_group(n.b);
    const int first = swap ? n.b : n.a;
    const int second = swap ? n.a : n.b;
    switch (n.kind) {
      case Kind::kAdd:
        // first + second is first - (-second); a negated side needs no code.
        if (tree_[second].kind == Kind::kNegate) {
          return group(emit(first, chain_left), '-', emit(tree_[second].a, chain_left));
        }
        // (-a) + b becomes b - a, unless a chain is wanted and b is a group, which would then land
        // on the left.
        if (tree_[first].kind == Kind::kNegate && !(chain_left && emits_group(second))) {
          return group(emit(second, chain_left), '-', emit(tree_[first].a, chain_left));
        }
        // The notation has no plus, so X1+X2 becomes X1 - (-X2): \1\MJ\2\M/-1/BK.
        return group(emit(first, chain_left), '-', emit_negated(second, chain_left));
      case Kind::kSubtract:
        if (swap) {  // a - b = (-b) - (-a)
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
      case Kind::kPower:
        // The operands of a power cannot trade places; chain_left_possible answers no where that
        // would be needed.
        return group(emit(n.a, chain_left), '^', emit(n.b, chain_left));
      default:
        break;
    }
    return group(emit(first, chain_left), operator_char(n.kind), emit(second, chain_left));
  }

  // The notation of -node, the minus sign taken inside where that is free.
  Operand emit_negated(int id, bool chain_left = false) {
    // Where the sign cannot be taken inside, it becomes a multiplication by -1 at the end, which
    // push_code may merge: -(3*X1) is X1 with the single code B -3.
    const Node n = tree_[id];
    if (n.kind == Kind::kNumber) return constant_operand(-n.value, n.position);
    if (n.kind == Kind::kNegate) return emit(n.a, chain_left);
    const bool both = is_binary(n.kind) && !tree_.is_number(n.a) && !tree_.is_number(n.b);
    if (both && (n.kind == Kind::kSubtract || n.kind == Kind::kAdd)) {
      // -(a - b) = b - a, -(a + b) = (-a) - b; or with the other side first.
      const bool add = n.kind == Kind::kAdd;
      const int first = add ? n.a : n.b;
      const int second = add ? n.b : n.a;
      // A group would come first, so the sides change and the signs follow: -(a + b) = (-b) - a
      // and -(a - b) = (-a) - (-b).
      if (chain_left && emits_group(first) && !emits_group(second)) {
        return add ? group(emit_negated(second, true), '-', emit(first, true))
                   : group(emit_negated(second, true), '-', emit_negated(first, true));
      }
      return add ? group(emit_negated(first, chain_left), '-', emit(second, chain_left))
                 : group(emit(first, chain_left), '-', emit(second, chain_left));
    }
    Operand o = emit(id, chain_left);
    o.push(Code{'B', -1.0, n.position, "-"});
    return o;
  }

  // Whether a node's notation is a group (with or without codes after it):
  // codes and numbers do not change that, only a combination of two
  // expressions that are not numbers.
  bool emits_group(int id) const {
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

  // One for each binary node whose operands are both not numbers, the same test by which emit
  // decides to write a group.
  int group_count(int id) const {
    const Node& n = tree_[id];
    if (n.kind == Kind::kNumber || n.kind == Kind::kVariable) return 0;
    if (!is_binary(n.kind)) return group_count(n.a);
    const bool both = !tree_.is_number(n.a) && !tree_.is_number(n.b);
    return (both ? 1 : 0) + group_count(n.a) + group_count(n.b);
  }

  // Whether emit(id, true) leaves no group with a group on its left.
  bool chain_left_possible(int id) const {
    const Node& n = tree_[id];
    if (n.kind == Kind::kNumber || n.kind == Kind::kVariable) return true;
    if (!is_binary(n.kind)) return chain_left_possible(n.a);
    if (tree_.is_number(n.a)) return chain_left_possible(n.b);
    if (tree_.is_number(n.b)) return chain_left_possible(n.a);
    // Both sides must manage on their own; then this node needs a left side without a group,
    // either as written or after a swap. (X1*X2)*(X1*X3) fails, since both sides are groups.
    if (!chain_left_possible(n.a) || !chain_left_possible(n.b)) return false;
    return !emits_group(n.a) || (n.kind != Kind::kPower && !emits_group(n.b));
  }

  // Whether an operand free of Y may follow Y: the check of the inversion
  // allows nine groups after Y, one of them the group with Y itself.
  bool may_follow_y(int id) const {
    // With a limit of nine, one is kept for the group that joins this operand to Y, so it may hold
    // eight itself.
    return chain_left_possible(id) && group_count(id) <= kGroupsAfterY - 1;
  }

  // The operand under a one-operand node, or under a binary node whose other
  // operand is a number, and the codes that apply the node to it.
  std::pair<int, std::vector<Code>> codes_of(int id) {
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
        // The notation's logarithm is the natural one; multiplying by 1/ln(10), about 0.4343,
        // turns it into log10.
        return {n.a, {code('H'), code('B', 1.0 / std::numbers::ln10)}};
      case Kind::kExp:
        return {n.a, {code('F')}};
      case Kind::kSqrt:
        return {n.a, {code('E', 0.5)}};
      default:
        break;
    }
    // Exactly one side is a number here: Tree::binary has folded pairs of numbers, and emit and
    // build_path treat nodes without a number as combinations.
    const bool left_number = tree_.is_number(n.a);
    const double c = tree_[left_number ? n.a : n.b].value;
    const int x = left_number ? n.b : n.a;
    switch (n.kind) {
      case Kind::kAdd:
        // C subtracts, so adding 3 is written as subtracting -3.
        return {x, {code('C', -c)}};
      case Kind::kSubtract:
        if (left_number) return {x, {code('C', c), code('B', -1.0)}};  // c - x = -(x - c)
        return {x, {code('C', c)}};
      case Kind::kMultiply:
        return {x, {code('B', c)}};
      case Kind::kDivide:
        // 6/X1 is the reciprocal of X1, then times 6.
        if (left_number) return {x, {code('D'), code('B', c)}};
        // A divisor may fit while its reciprocal does not: 1E-39 is still a nonzero float, but
        // 1E39 lies beyond the range.
        check_single(1.0 / c, p, "dividing by " + shown(c));
        return {x, {code('B', 1.0 / c)}};
      default:  // power
        if (!left_number) {
          if (c < 0.0) return {x, {code('E', -c), code('D')}};  // keeps negative bases
          return {x, {code('E', c)}};
        }
        // A number as the base, as in 2^X1, leaves X1 as the operand and 2 as the constant.
        return {x, {code('I', c)}};
    }
  }

  Operand reference(int v) const { return Operand{"\\" + std::to_string(v) + "\\M", {}}; }

  // A number alone: X1 to the power 0 is 1 whatever X1 holds.
  Operand constant_operand(double c, int position) const {
    // Without independent variables, variable 1 would be Y itself, and a constant must not refer
    // to Y.
    if (names_.independent_count() < 1) {
      refuse(position, "a number alone needs a variable to be written in the formula notation");
    }
    Operand o = reference(1);
    // The number 5 becomes \1\M/0/E/5/B.
    o.push(Code{'E', 0.0, position, ""});
    o.push(Code{'B', c, position, ""});
    return o;
  }

  // The dependent column: Y's path brought into the shape of the inversion.
  Operand emit_dependent(int root) {
    // Three passes over steps_ and codes_, in this order: collect what is applied to Y, move codes
    // from above the combinations to below them, then put Y on the side each step needs. The
    // passes refuse what they cannot bring into shape.
    build_path(root);
    move_codes_down();
    arrange();

    Operand chain = reference(tree_.y());
    // Only the lowest list is written, because the passes before have emptied those above the
    // steps.
    for (const Code& c : codes_[0])
      chain.push(c);
    // Tested again, as moving and merging may have brought in codes build_path did not see.
    check_chain(chain);
    Operand result = chain;
    for (const Combination& s : steps_) {
      // Wraps the result from the innermost step outwards, at most two groups around Y.
      const Operand other = emit_other(s);
      result = s.y_left ? group(result, s.op, other) : group(other, s.op, result);
    }
    return result;
  }

 private:
  static constexpr int kGroupsAfterY = 9;

  // With two steps the inner group must begin with Y and the outer one must end with the inner
  // group; a lone step may go either way.
  Side need(std::size_t step) const {
    if (steps_.size() < 2) return Side::kFree;
    return step == 0 ? Side::kLeft : Side::kRight;
  }

  [[noreturn]] void cannot_solve(int position, const std::string& what) const {
    refuse(position,
           what + " is applied to Y combined with another variable: it cannot be solved for");
  }

  void build_path(int root) {
    std::vector<int> path;
    // Goes down from the root, taking the operand marked has_y, until it reaches the one variable
    // left, which is Y.
    for (int id = root; tree_[id].kind != Kind::kVariable;) {
      path.push_back(id);
      const Node& n = tree_[id];
      id = n.a >= 0 && tree_[n.a].has_y ? n.a : n.b;
    }
    codes_.assign(1, {});
    // Backwards, so that the steps and codes are stored from Y outwards, in the order they are
    // applied.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const Node& n = tree_[*it];
      if (is_binary(n.kind) && !tree_.is_number(n.a) && !tree_.is_number(n.b)) {
        const bool y_left = tree_[n.a].has_y;
        // The shape emit_dependent builds has room for two combinations; (Y*X1+X2)*X3 has three.
        if (steps_.size() == 2) {
          refuse(n.position,
                 "Y is combined with other variables more than twice: it cannot be "
                 "solved for");
        }
        steps_.push_back({operator_char(n.kind), y_left, y_left ? n.b : n.a, n.position});
        // Opens the list for codes above the new step, which keeps codes_ one entry longer than
        // steps_.
        codes_.emplace_back();
        continue;
      }
      for (const Code& c : codes_of(*it).second) {
        check_invertible(c);
        push_code(codes_.back(), c);
      }
    }
  }

  // Codes whose inverse does not exist for any value.
  void check_invertible(const Code& c) const {
    const std::string y = names_.y_text();
    // Judged as the float the formula will hold, not as the double computed here.
    const float k = static_cast<float>(c.constant);
    if (c.code == 'B' && k == 0.0f) {
      refuse(c.position, y + " is multiplied by 0: it cannot be solved for");
    }
    if (c.code == 'E' && k == 0.0f) {
      refuse(c.position, y + " is raised to the power 0: it cannot be solved for");
    }
    // 1 to any power is 1, so nothing could be learned about Y from the result.
    if (c.code == 'I' && (k < kTinyResult || k == 1.0f)) {
      refuse(c.position,
             "the base of a power of " + y + " must be positive and not 1 for it to be solved for");
    }
  }

  // Moves every code that stands above a combination below it, or makes a
  // code above the only combination a combination with a number.
  void move_codes_down() {
    // Starts above the outermost step. A code moved down lands in the next lower list and is taken
    // up again when the loop gets there; codes left in the lowest list need no move.
    std::size_t level = steps_.size();
    while (level >= 1) {
      std::vector<Code>& above = codes_[level];
      if (above.empty()) {
        --level;
        continue;
      }
      // The first code is the one nearest to the combination and has to go before those applied
      // after it. It is copied because the erase below would otherwise change it.
      const Code c = above.front();
      above.erase(above.begin());
      if (move_down(c, level - 1)) continue;
      if (steps_.size() == 1 && promote(c)) {
        // The codes that are left now stand above the new outer step, at index 2, and must be
        // moved through it in turn.
        level = 2;
        continue;
      }
      cannot_solve(c.position, c.what);
    }
  }

  // Code c, standing right above step i, moved below it.
  bool move_down(const Code& c, std::size_t i) {
    // Returns false, with nothing changed, when the code has no equivalent below the step. In the
    // notes here u is Y's side and S the other operand. Codes pushed below go to the end of the
    // list, so they apply last, right under the step.
    Combination& s = steps_[i];
    std::vector<Code>& below = codes_[i];
    if (c.code == 'B') {
      const double f = c.constant;
      if (s.op == '*' || (s.op == '/' && !s.y_left)) {
        // The factor joins the other operand: f*(u*S) = u*(f*S) and f*(S/u) = (f*S)/u.
        s.other = multiply(s.other, f, c.position);
      } else if (s.op == '/') {
        // f*(u/S) = (f*u)/S, so the factor stays with Y.
        push_code(below, c);
      } else if ((s.op == '+' || s.op == '-') && f == -1.0) {
        negate_step(i, c);
      } else {
        // Another factor on a sum would have to go to both sides, and on a power it has no simple
        // place. 2*(Y+X1) is left to promote.
        return false;
      }
      return true;
    }
    if (c.code == 'D') {
      if (s.op == '/') {
        s.y_left = !s.y_left;  // 1/(u/S) = S/u
      } else if (s.op == '*') {
        push_code(below, c);
        // 1/(u*S) = (1/u)*(1/S): one reciprocal goes to each side.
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

  // -(u + S) or -(u - S) at step i, keeping Y on the side the step needs.
  void negate_step(std::size_t i, const Code& c) {
    // For a lone step the side is free. A sum then becomes (-S) - u, and a difference just changes
    // sides, which costs no code on Y.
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

  // A code above the only combination becomes an outer combination with a
  // number: f * (...), (...) + c, 1 / (...), c ^ (...).
  bool promote(const Code& c) {
    const int p = c.position;
    // The number goes on the left and the old combination on the right, where an outer step needs
    // Y.
    Combination outer{'*', false, -1, p};
    switch (c.code) {
      case 'B':
        outer.other = tree_.number(c.constant, p);
        break;
      case 'C':
        outer.op = '+';
        // C holds what is subtracted: (Y*X1)+3 arrives with -3 and becomes an outer sum with 3.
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
        // E, F, G and H are not turned into a step, so the caller refuses them: ln(Y*X1) ends
        // there.
        return false;
    }
    // The codes after c were applied after it, so they belong above the new step, and nothing
    // stands between the two steps yet.
    std::vector<Code> rest = std::move(codes_[1]);
    steps_.push_back(outer);
    codes_[1].clear();
    codes_.push_back(std::move(rest));
    return true;
  }

  // Y on the side each step needs (the inner on the left, the outer on the
  // right), and + turned into the notation's minus.
  void arrange() {
    if (steps_.size() == 2) {
      // The outer step goes first because it may leave a minus sign between the steps, which then
      // has to pass below the inner one. Y^X1 + X2 fails there, since a sign cannot move below a
      // power, while X2 - Y^X1 needs no sign.
      arrange_step(1);
      std::vector<Code> pending = std::move(codes_[1]);
      codes_[1].clear();
      for (const Code& c : pending) {
        if (!move_down(c, 0)) cannot_solve(c.position, c.what);
      }
    }
    if (!steps_.empty()) arrange_step(0);
  }

  void arrange_step(std::size_t i) {
    Combination& s = steps_[i];
    std::vector<Code>& below = codes_[i];
    // Decides whether the other operand may come after Y. If not, it must stand before Y, where
    // its number of groups is not checked here.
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
        // The order of a product is free, so only the side is set.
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
          // The reciprocal is taken on the operand without Y, so no code is added to Y's side.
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
    // Reached with Y on the left when the step could not put it on the right, as with a lone Y ^ S
    // or an inner step.
    if (s.y_left && !follows) {
      refuse(s.position, what +
                             " combines Y with an expression too involved for the inversion: "
                             "it cannot be solved for");
    }
  }

  int multiply(int id, double f, int position) {
    // A negation node instead of a factor lets emit_negated take the sign inside, turning a - b
    // into b - a.
    if (f == -1.0) return tree_.unary(Kind::kNegate, id, position);
    return tree_.binary(Kind::kMultiply, id, tree_.number(f, position), position);
  }

  int reciprocal(int id, int position) {
    return tree_.binary(Kind::kDivide, tree_.number(1.0, position), id, position);
  }

  Operand emit_other(const Combination& s) {
    const Node& other = tree_[s.other];
    if (other.kind == Kind::kNumber) {
      // The numbers of promoted steps: those that leave nothing to solve.
      const float k = static_cast<float>(other.value);
      const std::string y = names_.y_text();
      if ((s.op == '*' || s.op == '/') && k == 0.0f) {
        refuse(s.position, "this leaves 0 whatever " + y + " is: it cannot be solved for");
      }
      if (s.op == '^' && (k < kTinyResult || k == 1.0f)) {
        refuse(s.position, "the base of a power of " + y +
                               " must be positive and not 1 for it to be solved for");
      }
    }
    // Only an operand that follows Y must keep groups off its left sides; one before Y is written
    // as it stands.
    return emit(s.other, s.y_left);
  }

  void check_chain(const Operand& chain) const {
    for (const Code& c : chain.codes)
      check_invertible(c);
  }

  Tree& tree_;
  const Names& names_;
  // From the innermost to the outermost, two at most.
  std::vector<Combination> steps_;
  // codes_[i] apply below steps_[i], codes_.back() above the last step.
  std::vector<std::vector<Code>> codes_;
};

int count_references(std::string_view formula, int v) {
  const std::string ref = "\\" + std::to_string(v) + "\\";
  int count = 0;
  for (std::size_t at = formula.find(ref); at != std::string_view::npos;
       at = formula.find(ref, at + ref.size())) {
    ++count;
  }
  return count;
}

std::string times(std::size_t n) {
  return n == 2 ? "twice" : std::to_string(n) + " times";
}

std::string compile(std::string_view expression, const ExpressionNames& given,
                    ExpressionRole role) {
  // names and tree are held by reference in the parser and the emitter, so they are declared first
  // and live until the formula is done.
  const Names names(given);
  const int y = names.independent_count() + 1;
  Tree tree(y);
  Parser parser(Lexer(expression).tokens(), tree, names);
  const int root = parser.parse();

  const std::vector<int> ys = tree.y_positions(root);
  Emitter emitter(tree, names);
  Operand result;
  // A term is refused at its first use of Y; kAny lets Y stand anywhere, any number of times.
  if (role == ExpressionRole::kTerm && !ys.empty()) {
    refuse(ys[0], names.y_text() + " is the dependent variable: only the last column may use it");
  }
  if (role == ExpressionRole::kDependent) {
    if (ys.empty()) {
      refuse(1, "the dependent column must use " + names.y_text() + " to be solved for it");
    }
    if (ys.size() > 1) {
      refuse(ys[1], names.y_text() + " appears " + times(ys.size()) + ": it cannot be solved for");
    }
    result = emitter.emit_dependent(root);
  } else {
    result = emitter.emit(root);
  }

  std::string formula = result.text();
  // Measured on the finished text, after merging, so an expression much longer than its formula
  // can still pass.
  if (formula.size() > kMaxFormulaLength) {
    refuse(1, "it needs " + std::to_string(formula.size()) +
                  " characters of formula notation, more than the " +
                  std::to_string(kMaxFormulaLength) + " a formula holds");
  }
  if (role == ExpressionRole::kDependent) {
    // The inversion's own verdict; flags 1 and 2 do not depend on the values.
    const std::vector<float> values(static_cast<std::size_t>(y), 1.0f);
    const int flag = solve_formula(formula, 1.0f, values, y - 1).flag;
    if (count_references(formula, y) != 1 || flag == kFlagYNotOnce || flag == kFlagTooComplex) {
      refuse(1, "the inversion cannot solve it for Y");  // a shape the steps above should not leave
    }
  }
  return formula;
}

}  // namespace

CompiledExpression compile_expression(std::string_view expression, const ExpressionNames& names,
                                      ExpressionRole role) {
  try {
    // Exactly one side of the result is filled: a formula without an error, or an error with an
    // empty formula. Exceptions other than Refusal pass through to the caller.
    return {compile(expression, names, role), std::nullopt};
  } catch (const Refusal& r) {
    return {"", ExpressionError{r.position, r.reason}};
  }
}

std::string describe(const ExpressionError& error) {
  return "character " + std::to_string(error.position) + ": " + error.reason;
}

}  // namespace tram
