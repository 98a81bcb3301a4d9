#pragma once
// The console's character set: one byte per character, the IBM PC set.
// Texts inside the suite are byte strings in this set; files and
// terminals outside it speak UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tram {

// The Unicode code point shown for a character code (0 shows as a blank).
char32_t cp437_to_unicode(std::uint8_t code);

// The character code for a code point, if the set has it (NUL it has not:
// code 0 shows as a blank).
std::optional<std::uint8_t> unicode_to_cp437(char32_t cp);

// UTF-8 of a byte string in the console's set.
std::string cp437_to_utf8(std::string_view text);

// A UTF-8 text in the console's set; nullopt when it is not valid UTF-8
// or holds a character the set lacks.
std::optional<std::string> utf8_to_cp437(std::string_view utf8);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t cp);

// Decodes the code point at pos and advances pos; nullopt on malformed UTF-8.
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& pos);

}  // namespace tram
