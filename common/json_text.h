#pragma once
// The suite's JSON files (blocks, projects) before and while they are
// parsed: bounds that hold whichever parser reads them, and faults as one
// line that names the place.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/message_text.h"  // one_line, for the messages that quote a text

namespace tram {

// No file of the suite needs more than three levels (an object, a list of
// columns, a column); deeper values are refused before they are parsed, so
// that copying or printing one never runs out of stack.
inline constexpr int kMaxJsonNesting = 64;

// "line 3, column 12" for a byte offset into the text (from 0); columns
// count characters, as an editor shows them.
std::string text_place(std::string_view text, std::size_t offset);

// The first place where the text goes beyond what the suite holds: lists
// and objects nested deeper than kMaxJsonNesting, a number beyond the
// range of a double or one so near 0 that it would be read as 0. Returns
// "line L, column C: what", or "" when there is none.
std::string json_text_fault(std::string_view text);

// A JSON text that cannot be used, with where and what apart.
class JsonTextError : public std::runtime_error {
 public:
  JsonTextError(bool syntax, std::string place, std::string what);
  bool syntax() const { return syntax_; }  // not JSON at all, rather than beyond a bound
  const std::string& place() const { return place_; }
  const std::string& what_is_wrong() const { return what_; }

 private:
  bool syntax_;
  std::string place_;
  std::string what_;
};

// Checks the text (json_text_fault) and parses it; every fault, the
// parser's own included, is a JsonTextError without the library's words
// for its kind.
nlohmann::ordered_json parse_json_text(std::string_view text);

// At most `limit` characters of a UTF-8 text for a message, "..." after a cut.
std::string cut_text(const std::string& text, std::size_t limit = 40);

// A JSON value for a message: its text, cut to `limit` characters.
std::string shown_json(const nlohmann::ordered_json& value, std::size_t limit = 40);

}  // namespace tram
