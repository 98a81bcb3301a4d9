#pragma once
// The standard number format of the console and the conversion of a text
// to a number.

#include <optional>
#include <string>
#include <string_view>

namespace tram {

// A real as the console prints it: rounded to 7 significant digits, a blank
// (or "-") before and a blank after: " 2.5 ", "-1.25 ", " 1E+38 ".
// Fixed notation for 0.01 <= |x| < 10^7 and for 0, E notation otherwise.
std::string format_number(float x);

// The same without the sign blank of a positive number and the trailing
// blank: "2.5", "-1.25", "1E+38".
std::string format_number_bare(float x);

// The leading decimal number of a text: optional blanks, sign, digits,
// decimal point and exponent; reading stops at the first character that
// does not fit. length is the count of characters read (0: no number).
struct LeadingNumber {
  double value = 0.0;
  std::size_t length = 0;
};
LeadingNumber leading_number(std::string_view text);

// A number's value as read from its text (sign, digits, point, exponent):
// one that fell to 0 below the doubles' range though a digit of it is not 0
// (1e-400) is no 0 but the smallest double of its sign, so that the rule
// for numbers that come in refuses it as it refuses 1e-46.
double held_below_range(double value, std::string_view number);

// A text becomes a number by its leading decimal number, 0 if none. Values
// beyond the single-precision range give the largest real of that sign.
float text_to_number(std::string_view text);

// The whole text as one number, blanks around it allowed; nullopt when the
// text is empty or holds anything else.
std::optional<double> parse_whole_number(std::string_view text);

// Rounds a real to the nearest integer (halves away from zero), saturating
// at the 16-bit range; NaN gives 0. The console's rule for turning a real
// into a pixel position or an integer.
int round_to_int(double x);

// A real rounded to the nearest single-precision value; beyond the range it
// gives the largest real of that sign.
float to_single(double x);

// The one rule for numbers that come in from outside (a project's data, a
// block, a value on a command line): the nearest single-precision real,
// refused when that would be infinite (beyond the range) or 0 for a value
// that is not. Magnitudes below 1.175494E-38 keep fewer digits, as integers
// above 16777216 do, but never vanish.
std::optional<float> single_from_input(double x);
// Why single_from_input refuses x ("is beyond the single-precision range"),
// or nullptr when it does not.
const char* single_input_fault(double x);

}  // namespace tram
