/*
 * Turns a key code into the forms its users read: an upper-case character, a text, or a script
 * name.
 */
#include "common/key.h"

#include "common/cp437.h"

namespace tram {

char Key::upper() const {
  if (!is_character()) return 0;
  const char c = static_cast<char>(code);
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Key::text() const {
  if (!is_character() || code < 32 || code == 127) return {};
  return std::string(1, static_cast<char>(code));
}

std::string key_name(Key key) {
  switch (key.code) {
    case Key::kEnter:
      return "<Enter>";
    case Key::kBackspace:
      return "<Backspace>";
    case Key::kEscape:
      return "<Esc>";
    case Key::kPrintScreen:
      return "<PrtSc>";
    // Written out, so that it cannot be taken for the opening of a bracketed name.
    case '<':
      return "<lt>";
    default:
      break;
  }
  // Counts from 1: code 0x105 is kF1 + 4 and gives <F5>.
  if (key.code >= Key::kF1 && key.code <= Key::kF12) {
    return "<F" + std::to_string(key.code - Key::kF1 + 1) + ">";
  }
  if (key.is_character()) return cp437_to_utf8(std::string(1, static_cast<char>(key.code)));
  return "<key " + std::to_string(key.code) + ">";
}

}  // namespace tram
