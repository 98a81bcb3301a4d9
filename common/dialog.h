#pragma once
// What every dialog of the suite does the same way: its colours, the reply
// to an answer that is not allowed, "press any key", the one-key question
// with its echo, a message in a colour of its own.

#include <functional>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace tram {

// Text colours by name. Text stands on black, border 0.
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;          // warnings and error messages
inline constexpr int kBrown = 6;        // headings, prompts, echoes of one-key answers
inline constexpr int kLightGreen = 10;  // normal text
inline constexpr int kLightCyan = 11;
inline constexpr int kNormalColour = kLightGreen;

inline constexpr const char* kInvalidAnswer = "INVALID ANSWER ... TRY AGAIN!";
inline constexpr const char* kPressAnyKey = "PRESS ANY KEY TO CONTINUE...";  // text screens
inline constexpr const char* kPressAnyKeyGraphics = "Press any key to continue...";
// The choice of the variable on the horizontal axis, asked alike by the
// plot of the equation and the plot of the data.
inline constexpr const char* kVariablesHeading = "INDEPENDENT VARIABLES ARE:";
inline constexpr const char* kAbscissaQuestion =
    "WHICH OF THESE DO YOU WANT TO APPEAR ON THE ABSCISSA (GIVE THE NUMBER AND FOLLOW"
    "WITH `ENTER') ?";
// Column of the echo of a one-key answer: the second 14-column print zone.
inline constexpr int kEchoColumn = 15;

// Foreground `colour` on black, border 0.
void set_colour(Console& console, int colour);
// The normal colour, 10 on 0.
void normal_colour(Console& console);

// Lines printed in `colour`, then the normal colour again; an empty entry
// is an empty line.
void print_in_colour(Console& console, int colour, const std::vector<PrintItems>& lines);

// Red: an empty line, "INVALID ANSWER ... TRY AGAIN!", an empty line; then
// the normal colour.
void invalid_answer(Console& console);

// "PRESS ANY KEY TO CONTINUE..." on a line of its own, then one key.
Key press_any_key(Console& console);

// One key, read without echo, then echoed in brown at column 15 of the next
// line (an empty item, the next print zone, the key, a line end). A key
// without a character echoes nothing.
Key read_one_key(Console& console);

// The one-key question: `ask` prints it, then a key is read and echoed.
// A letter of `accepted`, in either case, ends it; any other key gets the
// invalid-answer message, then `after_invalid` (when given), and the
// question again. Returns the key as typed.
Key ask_one_key(Console& console, std::string_view accepted, const std::function<void()>& ask,
                const std::function<void()>& after_invalid = {});

}  // namespace tram
