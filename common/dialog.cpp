/*
 * Builds the shared dialog steps from Console calls. Coloured messages go through print_in_colour,
 * which ends in the normal colour and not in the one that was set before the call, so a caller
 * using another colour must set it again.
 */
#include "common/dialog.h"

#include <string>

namespace tram {

void set_colour(Console& console, int colour) {
  console.colour(colour, 0, 0);
}

void normal_colour(Console& console) {
  set_colour(console, kNormalColour);
}

void print_in_colour(Console& console, int colour, const std::vector<PrintItems>& lines) {
  set_colour(console, colour);
  for (const PrintItems& line : lines)
    console.print_line(line);
  normal_colour(console);
}

void invalid_answer(Console& console) {
  print_in_colour(console, kRed, {{}, {std::string(kInvalidAnswer)}, {}});
}

Key press_any_key(Console& console) {
  console.print_line({std::string(kPressAnyKey)});
  return console.wait_key();
}

Key read_one_key(Console& console) {
  const Key key = console.wait_key();
  print_in_colour(console, kBrown, {{Zone{}, key.text()}});
  return key;
}

Key ask_one_key(Console& console, std::string_view accepted, const std::function<void()>& ask,
                const std::function<void()>& after_invalid) {
  for (;;) {
    ask();
    const Key key = read_one_key(console);
    // The key is compared in upper case, so `accepted` must hold capitals: with "YN", a typed y is
    // found as Y.
    const char letter = key.upper();
    if (letter != 0 && accepted.find(letter) != std::string_view::npos) return key;
    invalid_answer(console);
    if (after_invalid) after_invalid();
  }
}

}  // namespace tram
