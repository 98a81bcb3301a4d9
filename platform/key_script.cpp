/*
 * Turns the text of a key script into key, pause and delay items in one pass from left to right.
 * Line ends, names in "<...>" and plain characters each have their branch, and each branch moves
 * pos past what it read. The first fault ends the parse with an exception that names the line, and
 * no items are returned.
 */
#include "platform/key_script.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "common/cp437.h"

namespace tram {

namespace {
std::optional<Key> named_key(const std::string& name) {
  if (name == "Enter") return Key{Key::kEnter};
  if (name == "Esc") return Key{Key::kEscape};
  if (name == "Backspace") return Key{Key::kBackspace};
  if (name == "PrtSc") return Key{Key::kPrintScreen};
  if (name == "lt") return Key{'<'};
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    // "F10" gives 1, then 10 and passes; "F0", "F01" and "F13" do not.
    if (n >= 1 && n <= 12 && name[1] != '0') return Key::function(n);
  }
  return std::nullopt;
}

// A name as a message shows it: printable characters, at most 40.
std::string shown_name(const std::string& name) {
  // Bytes outside printable ASCII become "?", so a name cannot break the message's single line or
  // split a UTF-8 sequence at the cut.
  std::string out;
  for (const char c : name.substr(0, 40))
    out += c >= 0x20 && c < 0x7F ? c : '?';
  return name.size() > 40 ? out + "..." : out;
}

// Being noreturn, it lets the parser read *cp and *code after a failed check without an else
// branch.
[[noreturn]] void script_fault(int line, const std::string& what) {
  throw std::invalid_argument("key script line " + std::to_string(line) + ": " + what);
}

}  // namespace

std::vector<ScriptItem> parse_key_script(std::string_view text) {
  std::vector<ScriptItem> items;
  int line = 1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\r' || c == '\n') {
      // CR LF, LF or CR: one Enter each.
      pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
      items.push_back({ScriptItem::kKey, Key{Key::kEnter}, 0});
      ++line;
      continue;
    }
    if (c == '<') {
      // A name stands on one line: a ">" further on closes no name of this "<".
      const std::size_t end = text.find_first_of(">\r\n", pos);
      const std::size_t next_open = text.find('<', pos + 1);
      // The fault covers a "<" with no ">" on its line, and one followed by another "<" first, as
      // in "<F1<F2>".
      if (end == std::string_view::npos || text[end] != '>' ||
          (next_open != std::string_view::npos && next_open < end)) {
        script_fault(line, "\"<\" opens no key name (write <lt> for the key \"<\")");
      }
      const std::string name(text.substr(pos + 1, end - pos - 1));
      pos = end + 1;
      if (name == "pause") {
        items.push_back({ScriptItem::kPause, {}, 0});
      } else if (name.rfind("delay ", 0) == 0) {
        const std::string count = name.substr(6);
        // Six digits keep std::stoi in range; "<delay >" fails as empty.
        if (count.empty() || count.size() > 6 ||
            count.find_first_not_of("0123456789") != std::string::npos) {
          script_fault(line, "<" + shown_name(name) + "> needs a whole number of polls");
        }
        items.push_back({ScriptItem::kDelay, {}, std::stoi(count)});
      } else if (const auto key = named_key(name)) {
        items.push_back({ScriptItem::kKey, *key, 0});
      } else {
        script_fault(line, "unknown key <" + shown_name(name) + ">");
      }
      continue;
    }
    const std::size_t start = pos;
    const auto cp = next_utf8(text, pos);
    if (!cp) script_fault(line, "not valid UTF-8");
    if (*cp == U'\t') {
      items.push_back({ScriptItem::kKey, Key{9}, 0});
      continue;
    }
    // Codes below 0x20 are refused without a look at the code page; tab and line ends were taken
    // earlier.
    const auto code = *cp >= 0x20 ? unicode_to_cp437(*cp) : std::nullopt;
    if (!code) {
      // A control character is named by its code: the message stays one line.
      const std::string shown =
          *cp < 0x20 || *cp == 0x7F
              ? "control character (code " + std::to_string(static_cast<unsigned>(*cp)) + ")"
              : "character \"" + std::string(text.substr(start, pos - start)) + "\"";
      script_fault(line, "the " + shown + " is not a key of the console");
    }
    items.push_back({ScriptItem::kKey, Key{*code}, 0});
  }
  return items;
}

}  // namespace tram
