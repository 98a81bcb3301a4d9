#pragma once
// What the main program tells the person about the fit: whether one exists
// (or why the last one failed), how far it can be trusted (judged in
// double, with its statistics and warnings), and the fitted equation in the
// labels of the transformed columns, laid out on the 40-column screen as
// TRAMREGR prints it. No console in here: the menu prints what these give.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fit_analysis.h"
#include "common/protocol.h"
#include "common/shared_block.h"
#include "regress/least_squares.h"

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

// The fit of the block judged in double: the suite's fit (TRAMREGR's core
// run again on the block's columns, which gives TRAMREGR's numbers; while
// a fit exists its coefficients, fitted values and R are the block's own)
// and the analysis of it on the session's data. Made while a fit exists
// and after a failed one.
struct BlockJudgement {
  bool zero_intercept = false;
  FitResult fit;
  FitAnalysis analysis;
};
std::optional<BlockJudgement> judge_block_fit(const SharedBlock& block, const DataSet& data);

// The fitted equation in Y's own units, "CELLS = 17.71 * exp(0.4190 *
// HOURS)" (formula/raw_equation.h), from the data's formulas and names and
// the suite's coefficients; the transformed equation when the dependent
// formula holds Y more than once; "" without a solution, or when a formula
// is outside the notation.
std::string plain_equation(const DataSet& data, const FitResult& fit, bool zero_intercept);

// The session's data as the block and the state file hold them (the
// single-precision values widened), for a menu that has no project:
// `record(n)` is the text of record n.
DataSet block_data(const SharedBlock& block, const std::function<std::string(int)>& record);

// The row under the fit line while a fit exists: R² in double and how many
// digits of the coefficients are right, " R² = 0.9998  ACCURACY: ABOUT 7
// DIGITS"; a warning (red) below kFewDigits or when the columns are
// dependent.
FitLine accuracy_line(const BlockJudgement& judged);

// The worst warning of the analysis in one row, " ! FEW CORRECT DIGITS:
// PRESS S", or none.
std::optional<FitLine> warning_line(const BlockJudgement& judged);

// The key that shows the fit's whole summary on pages of its own.
inline constexpr char kSummaryKey = 'S';

// The summary of the fit for the screen: the coefficients with their
// statistics, the fit's statistics, the second opinion, the goodness in
// Y's units and the warnings with their cures, in blocks of rows of at
// most 39 characters (the screen's character set, upper case) that a page
// keeps together. `labels`[k] is the label of column k.
enum class SummaryKind { kText, kHeading, kWarning };
struct SummaryRow {
  std::string text;
  SummaryKind kind = SummaryKind::kText;
};
using SummaryBlock = std::vector<SummaryRow>;
std::vector<SummaryBlock> summary_blocks(const BlockJudgement& judged, const DataSet& data,
                                         const ColumnTexts& labels);

// The summary on pages of at most `rows` rows, a block never split between
// two pages unless it is longer than a page.
std::vector<std::vector<SummaryRow>> summary_pages(const std::vector<SummaryBlock>& blocks,
                                                   int rows);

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
