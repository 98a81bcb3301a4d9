#pragma once
// The notation's reader: which character is which code, and how a variable
// reference ("\\n\\") and a constant ("/c/") are read. Every reading of a
// formula (the reduction, the compiled form, the check of a project's
// formulas) takes its codes and arguments from here, so that a text means
// the same to all of them.

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "common/number_format.h"

namespace tram {

namespace notation {

inline bool is_placeholder(char c) {
  return c >= 'a' && c <= 'y';
}
inline bool is_operator(char c) {
  return c == 'K' || c == 'L' || c == 'N' || c == 'P';
}
inline bool is_constant_code(char c) {
  return c == 'B' || c == 'C' || c == 'E' || c == 'I';
}
inline bool is_one_operand(char c) {
  return c >= 'B' && c <= 'I';
}
inline char placeholder_letter(int n) {
  return static_cast<char>('a' + n);
}
inline int placeholder_number(char c) {
  return c - 'a';
}
inline int length_of(std::string_view text) {
  return static_cast<int>(text.size());
}
// The character at 1-based position p.
inline char at(std::string_view text, int p) {
  return text[static_cast<std::size_t>(p - 1)];
}

// A reference or constant whose opening delimiter is at 1-based position p:
// its text and the position of the closing delimiter, which must lie at or
// before `limit`.
struct Delimited {
  std::string_view body;
  int close = 0;
};

inline std::optional<Delimited> read_delimited(std::string_view text, int p, int limit) {
  const char delimiter = at(text, p);
  const int last = std::min(limit, length_of(text));
  for (int i = p + 1; i <= last; ++i) {
    if (at(text, i) == delimiter) {
      return Delimited{
          text.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(i - p - 1)), i};
    }
  }
  return std::nullopt;
}

// A variable number: the text as a real, then rounded to a 16-bit integer.
inline int variable_number(std::string_view body) {
  return round_to_int(static_cast<double>(text_to_number(body)));
}

}  // namespace notation

// A variable reference or a constant as the evaluator reads it, from left
// to right: its delimiter ('\\' or '/'), the 1-based position of the opening
// one, the text between the two. An argument without its closing delimiter
// is the last one read; its body is empty.
struct FormulaArgument {
  char delimiter = 0;
  int position = 0;
  std::string_view body;
  bool closed = false;
};

// The arguments of a formula; the views point into `formula`.
std::vector<FormulaArgument> read_arguments(std::string_view formula);

}  // namespace tram
