/*
 * Turns JSON text into an ordered value, or into an error with a message fit for a person and,
 * where known, a line and column. A light scan over the raw bytes comes first and catches what it
 * can place exactly: NUL bytes, deep nesting and numbers out of range. Only text that passes goes
 * to the nlohmann parser, whose callback watches for repeated keys. The helpers that cut text and
 * count columns step by UTF-8 characters, not bytes.
 */
#include "common/json_text.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

namespace tram {

namespace {

bool continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string cut(const std::string& text, std::size_t limit) {
  return cut_text(text, limit);
}

struct Fault {
  std::size_t offset;
  std::string what;
};

// Finds the first fault in byte order without checking the grammar, which is left to the parser.
std::optional<Fault> first_fault(std::string_view text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // A string: nothing inside it counts; an unclosed one is the parser's to report.
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Skips the escaped character, so that \" does not end the string.
        if (text[i] == '\\') ++i;
      }
    } else if (c == '\0') {
      // The parser takes a NUL byte for the end of the text.
      return Fault{i, "a NUL byte, which no file of the suite holds"};
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonNesting) {
        return Fault{i, "lists and objects are nested more than " +
                            std::to_string(kMaxJsonNesting) + " levels deep"};
      }
    } else if (c == ']' || c == '}') {
      // A stray closing bracket must not take the depth below 0; the parser reports it.
      if (depth > 0) --depth;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i;
      bool nonzero = false;
      bool exponent = false;
      for (; end < text.size(); ++end) {
        const char d = text[end];
        if (d == 'e' || d == 'E') exponent = true;
        // Tells a written zero from one made by underflow: 0e5 has no nonzero digit before its
        // exponent and passes, while 1e-999 has one and is refused.
        if (d >= '1' && d <= '9' && !exponent) nonzero = true;
        if (!((d >= '0' && d <= '9') || d == '-' || d == '+' || d == '.' || d == 'e' || d == 'E'))
          break;
      }
      // strtod needs a terminated string, which a view does not promise.
      const std::string token(text.substr(i, end - i));
      const double value = std::strtod(token.c_str(), nullptr);
      if (std::isinf(value)) {
        return Fault{i, "the number " + cut(token, 40) + " is beyond the single-precision range"};
      }
      if (value == 0.0 && nonzero) {
        return Fault{i,
                     "the number " + cut(token, 40) + " is nearer 0 than single precision holds"};
      }
      // The loop's own ++i then lands on the first character after the number.
      i = end - 1;
    }
  }
  return std::nullopt;
}

// The parser's message without its kind ("[json.exception.parse_error.101]")
// and its own place, which counts bytes.
std::string parser_words(const std::string& what) {
  std::string s = what;
  if (const auto p = s.find("] "); s.rfind("[json.exception.", 0) == 0 && p != std::string::npos) {
    s = s.substr(p + 2);
  }
  if (s.rfind("parse error", 0) == 0) {
    if (const auto p = s.find(": "); p != std::string::npos) s = s.substr(p + 2);
  }
  return cut(s, 160);
}

}  // namespace

std::string cut_text(const std::string& text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (continuation_byte(text[i])) continue;
    // With limit 3, "abc" comes back whole and "abcd" becomes "abc...": the dots come on top of
    // the limit.
    if (characters++ == limit) return text.substr(0, i) + "...";
  }
  return text;
}

std::string text_place(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if (!continuation_byte(text[i])) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// An empty result means only that the scan found nothing; the text may still fail to parse.
std::string json_text_fault(std::string_view text) {
  const auto fault = first_fault(text);
  return fault ? text_place(text, fault->offset) + ": " + fault->what : std::string();
}

JsonTextError::JsonTextError(bool syntax, std::string place, std::string what)
    : std::runtime_error(place.empty() ? what : place + ": " + what),
      syntax_(syntax),
      place_(std::move(place)),
      what_(std::move(what)) {}

nlohmann::ordered_json parse_json_text(std::string_view text) {
  if (const auto fault = first_fault(text)) {
    throw JsonTextError(false, text_place(text, fault->offset), fault->what);
  }
  // The parser keeps the last of two equal keys of an object; a file of
  // the suite names each field once, so a second is refused by name.
  std::vector<std::set<std::string>> keys;  // those of each open object
  std::optional<std::string> twice;
  const auto check_keys = [&](int, nlohmann::ordered_json::parse_event_t event,
                              nlohmann::ordered_json& parsed) {
    using Event = nlohmann::ordered_json::parse_event_t;
    if (event == Event::object_start) keys.emplace_back();
    if (event == Event::object_end) keys.pop_back();
    // Only the innermost open object's set is asked, so {"a":{"a":1}} passes and {"a":1,"a":2}
    // does not. The first repeat is kept for the message.
    if (event == Event::key && !keys.back().insert(parsed.get<std::string>()).second && !twice) {
      twice = parsed.get<std::string>();
    }
    // False would make the parser drop the value.
    return true;
  };
  nlohmann::ordered_json value;
  try {
    value = nlohmann::ordered_json::parse(text, check_keys);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser counts bytes from 1, text_place from 0.
    throw JsonTextError(true, text_place(text, e.byte > 0 ? e.byte - 1 : 0),
                        parser_words(e.what()));
  } catch (const nlohmann::json::exception& e) {
    throw JsonTextError(true, {}, parser_words(e.what()));
  }
  if (twice) {
    throw JsonTextError(false, {},
                        "the key " + shown_json(*twice) + " is given twice in one object");
  }
  return value;
}

std::string shown_json(const nlohmann::ordered_json& value, std::size_t limit) {
  // Invalid UTF-8 is replaced, since dump would otherwise throw while a message is being made.
  return cut(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), limit);
}

}  // namespace tram
