#pragma once
// What the main program tells the person about the fit: whether one exists
// (or why the last one failed), and the fitted equation in the labels of
// the transformed columns, laid out on the 40-column screen as TRAMREGR
// prints it. No console in here: the menu prints what these give.

#include <string>
#include <vector>

#include "common/protocol.h"
#include "common/shared_block.h"
#include "regress/fit_accuracy.h"

namespace tram {

// The key that shows the whole equation on pages of its own.
inline constexpr char kEquationKey = 'E';

// The fit line of the menu: " FIT: R = 0.9 (WITH INTERCEPT)", " FIT: NONE
// YET", or why the last fit failed (a failure, shown in the warning colour);
// for a fit kept from an earlier session a second row says so.
struct FitLine {
  std::string text;
  bool failure = false;
  std::string kept = {};  // the second row, "" for a fit of this session
};
FitLine fit_line(const SharedBlock& block);

// The digits to which a fit agrees with the double-precision reference, as
// they are reported: rounded down to a tenth, so that "about 6" never says
// more than was measured.
double reported_digits(const FitAccuracy& accuracy);

// Below this many digits the accuracy is a warning.
inline constexpr double kFewDigits = 3.0;

// The accuracy line of the menu while a fit exists, worked out from the
// block (the fit's coefficients against a double-precision solution of the
// same columns): " ACCURACY: ABOUT 6 DIGITS", or a warning below kFewDigits
// or when the columns are dependent.
FitLine accuracy_line(const SharedBlock& block);

// One line of the equation as it stands on the screen: one row, or more
// when it is longer than the 40 columns.
using ScreenRows = std::vector<std::string>;

// The fitted equation of the block, a line each: the label of the dependent
// column at column 5 followed by " = ", then one term a line from column 7
// (the intercept first, when the fit has one), each coefficient in the
// standard number format, a "+" before every later term that is not
// negative. `labels`[k] is the label of column k.
std::vector<ScreenRows> equation_lines(const SharedBlock& block, const ColumnTexts& labels);

// The rows of the equation that fit into `rows` screen rows: all of them;
// or whole lines from the first, and a last row that says how many terms
// are left out and which key shows them.
std::vector<std::string> equation_excerpt(const std::vector<ScreenRows>& lines, int rows);

// The equation on pages of at most `rows` rows, a line never split between
// two pages unless it is longer than a page.
std::vector<std::vector<std::string>> equation_pages(const std::vector<ScreenRows>& lines,
                                                     int rows);

}  // namespace tram
