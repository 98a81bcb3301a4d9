#include "common/block_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/number_format.h"

namespace tram {

namespace {

bool number_character(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool whitespace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace

void append_block_real(std::string& out, float x) {
  if (std::isnan(x)) {
    out += "\"NaN\"";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "\"-Infinity\"" : "\"Infinity\"";
    return;
  }
  // The shortest text of the single, read as a double, is the value the
  // file holds, written as the JSON library writes a double (its Grisu2
  // digits, which are not always the shortest); where that double would not
  // read back to the same single, the single's own value is written.
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, x);
  double shortest = 0.0;
  std::from_chars(text, written.ptr, shortest);
  const double value = static_cast<float>(shortest) == x ? shortest : static_cast<double>(x);
  out.append(text, nlohmann::detail::to_chars(text, text + sizeof text, value));
}

void append_block_reals(std::string& out, const std::vector<float>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    append_block_real(out, values[i]);
  }
  out += ']';
}

void append_block_table(std::string& out, const std::vector<std::vector<float>>& table) {
  out += '[';
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) out += ',';
    append_block_reals(out, table[i]);
  }
  out += ']';
}

void BlockTextCursor::skip_whitespace() {
  while (at_ < text_.size() && whitespace(text_[at_]))
    ++at_;
}

bool BlockTextCursor::punctuation(char c) {
  skip_whitespace();
  if (at_ >= text_.size() || text_[at_] != c) return false;
  ++at_;
  return true;
}

bool BlockTextCursor::key(std::string_view name) {
  skip_whitespace();
  const std::string_view rest = text_.substr(at_);
  if (rest.size() < name.size() + 2 || rest[0] != '"' || rest.substr(1, name.size()) != name ||
      rest[name.size() + 1] != '"') {
    return false;
  }
  at_ += name.size() + 2;
  return punctuation(':');
}

bool BlockTextCursor::value(std::string_view& out) {
  skip_whitespace();
  const std::size_t start = at_;
  int depth = 0;
  bool in_text = false;
  for (; at_ < text_.size(); ++at_) {
    const char c = text_[at_];
    if (in_text) {
      if (c == '\\') {
        ++at_;
      } else if (c == '"') {
        in_text = false;
        if (depth == 0) {
          ++at_;
          break;
        }
      }
    } else if (c == '"') {
      in_text = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) break;  // the end of what holds a plain value
      if (--depth == 0) {
        ++at_;
        break;
      }
    } else if (depth == 0 && (c == ',' || whitespace(c))) {
      break;
    }
  }
  if (in_text || depth != 0 || at_ > text_.size() || at_ == start) return false;
  out = text_.substr(start, at_ - start);
  return true;
}

bool BlockTextCursor::real(float& out) {
  skip_whitespace();
  const std::string_view rest = text_.substr(at_);
  if (!rest.empty() && rest[0] == '"') {
    for (const auto& [name, value] :
         {std::pair<std::string_view, float>{"\"NaN\"", std::numeric_limits<float>::quiet_NaN()},
          {"\"Infinity\"", std::numeric_limits<float>::infinity()},
          {"\"-Infinity\"", -std::numeric_limits<float>::infinity()}}) {
      if (rest.substr(0, name.size()) == name) {
        at_ += name.size();
        out = value;
        return true;
      }
    }
    return false;
  }
  // A JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  std::size_t i = 0;
  const auto digit = [&] { return i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; };
  bool nonzero = false;  // a digit 1-9 before any exponent
  bool integer = true;
  if (i < rest.size() && rest[i] == '-') ++i;
  if (!digit()) return false;
  if (rest[i] == '0') {
    ++i;
  } else {
    for (; digit(); ++i)
      nonzero = true;
  }
  if (i < rest.size() && rest[i] == '.') {
    integer = false;
    ++i;
    if (!digit()) return false;
    for (; digit(); ++i)
      nonzero = nonzero || rest[i] != '0';
  }
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    integer = false;
    ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    if (!digit()) return false;
    while (digit())
      ++i;
  }
  if (i < rest.size() && number_character(rest[i])) return false;
  // An integer is read as one, so "-0" is 0, not -0; any other number is
  // the double nearest its text.
  double d = 0.0;
  if (!integer || nonzero) {
    const auto r = std::from_chars(rest.data(), rest.data() + i, d);
    if (r.ec != std::errc() || r.ptr != rest.data() + i) return false;
  }
  if ((nonzero && d == 0.0) || single_input_fault(d) != nullptr) return false;
  at_ += i;
  out = static_cast<float>(d);
  return true;
}

bool BlockTextCursor::reals(std::vector<float>& out) {
  out.clear();
  if (!punctuation('[')) return false;
  skip_whitespace();
  if (at_ < text_.size() && text_[at_] == ']') {
    ++at_;
    return true;
  }
  for (;;) {
    float x = 0.0f;
    if (!real(x)) return false;
    out.push_back(x);
    skip_whitespace();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    if (c == ']') return true;
    if (c != ',') return false;
  }
}

bool BlockTextCursor::table(std::vector<std::vector<float>>& out) {
  out.clear();
  if (!punctuation('[')) return false;
  skip_whitespace();
  if (at_ < text_.size() && text_[at_] == ']') {
    ++at_;
    return true;
  }
  for (;;) {
    out.emplace_back();
    if (out.size() > 1) out.back().reserve(out[out.size() - 2].size());
    if (!reals(out.back())) return false;
    skip_whitespace();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    if (c == ']') return true;
    if (c != ',') return false;
  }
}

bool BlockTextCursor::at_end() {
  skip_whitespace();
  return at_ == text_.size();
}

}  // namespace tram
