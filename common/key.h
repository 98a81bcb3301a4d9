#pragma once
// A key as the console delivers it.

#include <string>

namespace tram {

struct Key {
  // 0-255: the character of that code (console character set); Enter is 13,
  // Backspace 8, Esc 27. Codes from 256 name the other keys.
  int code = 0;

  static constexpr int kEnter = 13;
  static constexpr int kBackspace = 8;
  static constexpr int kEscape = 27;
  static constexpr int kF1 = 0x101;  // F1..F12 are kF1..kF1+11
  static constexpr int kF5 = kF1 + 4;
  static constexpr int kF12 = kF1 + 11;
  static constexpr int kPrintScreen = 0x120;

  static Key function(int n) { return Key{kF1 + n - 1}; }

  bool is_character() const { return code >= 0 && code <= 255; }
  // The character of a key, upper case for letters; 0 for other keys.
  char upper() const;
  // The key as one character of text; empty for keys without one.
  std::string text() const;

  bool operator==(const Key&) const = default;
};

// The key's name as key scripts write it: "<F5>", "<Enter>", "A".
std::string key_name(Key key);

}  // namespace tram
