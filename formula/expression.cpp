/*
 * Compiles an expression text to the formula notation in steps that each use up the result of the
 * one before. Lexer turns the text into tokens carrying 1-based character positions, Parser builds
 * nodes in a Tree by recursive descent and looks names up through Names, and Emitter writes the
 * tree out as an Operand whose text is the formula. The role decides how often Y may appear and,
 * for a dependent column, adds a trial run of the inversion. A problem at any step ends the work
 * as a Refusal, which compile_expression turns into the returned error.
 */
#include "formula/expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "common/cp437.h"
#include "formula/evaluator.h"
#include "formula/expression_parts.h"

namespace tram {

namespace expression_parts {

// ---------------------------------------------------------------------------
// Names

int Names::resolve(const Token& t) const {
  // Both readings are tried so that a clash can be seen. If variable 2 is named X1, the bare word
  // X1 gives 2 by name and 1 by number and is refused, while in backquotes only the name counts
  // and it gives 2. If variable 1 itself is named X1, both readings agree and it passes.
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
  if (listed.size() <= 60) reason += ": the variables are " + listed;
  refuse(t.position, reason);
}

// Runs resolve and drops its message, so an ambiguous word gives false just as an unknown one
// does.
bool Names::names_variable(const Token& t) const {
  try {
    resolve(t);
    return true;
  } catch (const Refusal&) {
    return false;
  }
}

// v counts from 1, and any v above the number of independent variables gives the dependent name. A
// v below 1 would index outside the vector.
const std::string& Names::name(int v) const {
  return v <= n_ ? names_.variables[static_cast<std::size_t>(v - 1)] : names_.dependent;
}

std::optional<int> Names::by_name(const Token& t) const {
  const NameMatch m = match_name(all_, t.text);
  if (m.ambiguous()) {
    refuse(t.position, quoted(t.text) + " matches both " + quoted(all_[m.index]) + " and " +
                           quoted(all_[m.other]) + ": write it as the name is written");
  }
  if (!m.found()) return std::nullopt;
  // The index counts from 0 and variable numbers from 1, so all_ has to keep the variables in
  // order with the dependent name last: index n then gives n + 1, which is Y.
  return static_cast<int>(m.index) + 1;
}

std::optional<int> Names::by_number(const std::string& text) const {
  if (text == "Y" || text == "y") return n_ + 1;
  // A leading zero is refused here, so X0 and X01 are not numbered names.
  if (text.size() < 2 || (text[0] != 'X' && text[0] != 'x') || text[1] == '0') {
    return std::nullopt;
  }
  int v = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    // The bound on v is tested before the next digit is added, so v stays at or below 1009 and a
    // long run of digits cannot overflow it. X1234 stops at the 4, when v is 123.
    if (text[i] < '0' || text[i] > '9' || v > 100) return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  // X(n+1) is not accepted as another way to write Y.
  if (v >= 1 && v <= n_) return v;
  return std::nullopt;
}

std::string Names::list() const {
  std::string out;
  for (int v = 1; v <= n_ + 1; ++v) {
    // With two independent variables A and B and the dependent T, this gives "A, B and T".
    if (v > 1) out += v <= n_ ? ", " : " and ";
    out += name(v);
  }
  return out;
}

}  // namespace expression_parts

namespace {

using namespace expression_parts;

// ---------------------------------------------------------------------------
// The token reader

bool is_name_start(char32_t c) {
  // Everything from 0x80 up counts as a letter, so accented names need no backquotes.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool is_name_char(char32_t c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}
bool is_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

class Lexer {
 public:
  // Decodes the whole text first, so that positions count characters and not bytes, while each
  // character keeps its starting byte for slice. In "é+1" the plus is character 2 but starts at
  // byte 2, after the two bytes of é.
  explicit Lexer(std::string_view text) : text_(text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t start = pos;
      const std::optional<char32_t> cp = next_utf8(text, pos);
      if (!cp) refuse(count() + 1, "the expression is not valid UTF-8 here");
      chars_.push_back({*cp, start});
    }
    bytes_end_ = text.size();
  }

  std::vector<Token> tokens() {
    std::vector<Token> out;
    int i = 0;
    while (i < count()) {
      const char32_t c = at(i);
      const int position = i + 1;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        // A point starts a number only when a digit follows, so .5 is read as a number and a lone
        // point ends up as an unexpected character.
        ++i;
      } else if (is_digit(c) || (c == '.' && i + 1 < count() && is_digit(at(i + 1)))) {
        out.push_back(number(i));
      } else if (is_name_start(c)) {
        const int first = i;
        while (i < count() && is_name_char(at(i)))
          ++i;
        out.push_back({TokenKind::kName, position, slice(first, i)});
      } else if (c == '`') {
        const int first = ++i;
        // There is no escape, so the next backquote ends the name whatever it was meant for. A
        // missing one is reported at the opening backquote, where the mistake can be found.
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
    // The closing kEnd token lets the parser peek without a bounds test, and its position, one
    // past the last character, is where "ends too early" is reported.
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
    // last is exclusive and may equal count(), where no character holds a starting byte, so the
    // end of the text is used.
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
      // j looks ahead and i moves only once a digit is found. So 2.5E-3 is read whole, while in 2E
      // the number is 2 and E is left as a name.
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
    // from_chars gives the same error for a number too large and one too small, and leaves value
    // at 0 in both cases. The minus in the exponent tells them apart: 1e-400 counts as tiny, 1e400
    // becomes HUGE_VAL and fails the range test below.
    const bool tiny =
        ec == std::errc::result_out_of_range &&
        (text.find("e-") != std::string::npos || text.find("E-") != std::string::npos);
    if (ec == std::errc::result_out_of_range && !tiny) value = HUGE_VAL;
    if (!tiny && std::fabs(value) > static_cast<double>(FLT_MAX)) {
      refuse(first + 1, "the number " + text + " is beyond the single-precision range");
    }
    // Catches numbers that a double holds but a float rounds to 0, such as 1e-60. A written 0
    // passes, because value itself is 0.
    if (tiny || (value != 0.0 && static_cast<float>(value) == 0.0f)) {
      refuse(first + 1, "the number " + text + " is too small for single precision");
    }
    return {TokenKind::kNumber, first + 1, text, value};
  }

  std::string_view text_;
  std::vector<Character> chars_;
  std::size_t bytes_end_ = 0;
};

// ---------------------------------------------------------------------------
// The parser: the usual precedence, ^ to the right, unary minus below ^.

std::optional<Kind> function_kind(const std::string& name) {
  for (Kind k : {Kind::kLn, Kind::kLog10, Kind::kExp, Kind::kSqrt}) {
    if (same_ignoring_case(name, function_name(k))) return k;
  }
  return std::nullopt;
}

class Parser {
 public:
  // Keeps references to the tree and the names, so both must outlive the parser; the tokens are
  // moved in and owned.
  Parser(std::vector<Token> tokens, Tree& tree, const Names& names)
      : tokens_(std::move(tokens)), tree_(tree), names_(names) {}

  int parse() {
    // After a full expression only kEnd may remain. There is no implied product, so in "2 X1" the
    // X1 is left over and is refused for want of an operator.
    if (peek().kind == TokenKind::kEnd) refuse(1, "the expression is empty");
    const int root = additive();
    const Token& t = peek();
    if (t.kind == TokenKind::kClose) refuse(t.position, "\")\" has no matching \"(\"");
    if (t.kind != TokenKind::kEnd) refuse(t.position, "expected an operator before " + show(t));
    return root;
  }

 private:
  // Limits the recursion through parentheses, signs and powers, so that a long run of "(" or "-"
  // is refused before it can exhaust the stack.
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
    // When this refuses, the destructor does not run and depth_ stays one too high. That does no
    // harm, since the refusal ends the parse.
    Nesting(int& depth, int position) : depth_(depth) {
      if (++depth_ > kMaxDepth) refuse(position, "the expression is nested too deeply");
    }
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    int& depth_;
  };

  // The loop makes the operators group to the left: 9 - 4 - 2 becomes (9 - 4) - 2, which is 3.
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

  // The operand after a sign is read by unary again and so takes in a whole power: -X1^2 negates
  // X1^2. A plus leaves no node behind.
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
    // Reading the exponent with unary allows a sign, as in 2^-3, and groups to the right: 2^3^2 is
    // 2^9, or 512.
    const int exponent = unary();
    return tree_.binary(Kind::kPower, base, exponent, op.position);
  }

  int primary() {
    // On kEnd this moves next_ past the last token, so the refusal below must follow without
    // another peek.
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

  // The token after the name decides: with "(" it must be a function, without it a variable.
  // names_variable only picks the better message for a variable followed by a parenthesis.
  int name(const Token& t) {
    const std::optional<Kind> function = function_kind(t.text);
    if (peek().kind == TokenKind::kOpen) {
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

  // Expects the opening parenthesis to have been taken already and takes the closing one. It adds
  // no node, since the shape of the tree keeps the grouping.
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

// The backslashes on both sides are part of the search, so variable 1 is not found inside a
// reference to variable 11.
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
  const Names names(given);
  const int y = names.independent_count() + 1;
  Tree tree(y);
  Parser parser(Lexer(expression).tokens(), tree, names);
  const int root = parser.parse();

  // Y is counted before anything is emitted, because emit_dependent follows a single path to Y.
  // The role kAny skips these checks.
  const std::vector<int> ys = tree.y_positions(root);
  Emitter emitter(tree, names);
  Operand result;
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
  // The length can be tested only here, since one operator of the expression may take several
  // characters of notation.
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
  // The one place where a Refusal is caught for the caller; other exceptions, such as a failed
  // allocation, pass through.
  try {
    return {compile(expression, names, role), std::nullopt};
  } catch (const Refusal& r) {
    return {"", ExpressionError{r.position, r.reason}};
  }
}

std::string describe(const ExpressionError& error) {
  return "character " + std::to_string(error.position) + ": " + error.reason;
}

bool is_expression_word(std::string_view name) {
  if (name.empty()) return false;
  // Works on bytes without decoding: every byte of a UTF-8 character beyond ASCII is 0x80 or more
  // and so passes as a letter. COUNT_2 is a word; 2ND and CELL COUNT are not.
  const auto byte = [](char c) { return static_cast<char32_t>(static_cast<unsigned char>(c)); };
  if (!is_name_start(byte(name.front()))) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return is_name_char(byte(c)); });
}

}  // namespace tram
