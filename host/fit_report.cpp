/*
 * Turns a fit held in a SharedBlock, and the judgement of that fit, into text for a 40-column
 * screen: menu rows, summary pages and the printed equation. block_data rebuilds the DataSet from
 * the block and its text records, and judge_block_fit pairs the fit with its analysis. The
 * BlockJudgement it returns feeds accuracy_line, warning_line and summary_blocks. The equation
 * takes its own path, from the block's coefficients through a print layout to rows, of which
 * equation_excerpt shows a part and equation_pages the whole. Both kinds of pages are cut by one
 * template, so blocks and equation lines break by the same rule.
 */
#include "host/fit_report.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <utility>

#include "common/cp437.h"
#include "common/number_format.h"
#include "common/screen.h"
#include "formula/raw_equation.h"
#include "host/fit_summary.h"
#include "host/session.h"
#include "regress/equation_lines.h"
#include "regress/least_squares.h"

namespace tram {

namespace {

// A print statement laid out on the 40-column screen, as rows of text.
class ScreenRowsOutput : public LineOutput {
 public:
  // Columns count from 1. A row holding all its characters reports kColumns + 1, since the next
  // row is not opened until something more is put.
  int column() const override {
    return full_ ? kColumns + 1 : static_cast<int>(rows.back().size()) + 1;
  }
  // The row break is delayed: the character that fills a row only sets full_, and the next one
  // starts the new row. Text of exactly kColumns characters followed by end_line thus gives one
  // break, with no blank row between.
  void put(char c) override {
    if (full_) end_line();
    rows.back() += c;
    full_ = rows.back().size() == static_cast<std::size_t>(kColumns);
  }
  void end_line() override {
    rows.emplace_back();
    full_ = false;
  }
  // Starts with one empty row and never becomes empty, which is what makes rows.back() valid in
  // column and put.
  ScreenRows rows{std::string()};

 private:
  bool full_ = false;
};

ScreenRows screen_rows(const PrintItems& items) {
  ScreenRowsOutput out;
  lay_out(items, kColumns, out);
  // A member of a local object is not moved implicitly on return, so the move is spelled out to
  // avoid copying the rows.
  return std::move(out.rows);
}

std::string left_out(std::size_t terms) {
  return "      ... " + std::to_string(terms) + (terms == 1 ? " MORE TERM" : " MORE TERMS") +
         ": PRESS " + std::string(1, kEquationKey);
}

// Blocks of rows on pages of at most `rows` rows: a block goes to the next
// page when it does not fit the rest of this one, and is split only when it
// is longer than a page.
template <typename Row>
std::vector<std::vector<Row>> paged(const std::vector<std::vector<Row>>& blocks, int rows) {
  // At least one row per page, because with no room the loop below would open pages without ever
  // having space to fill them.
  const auto room = static_cast<std::size_t>(rows > 1 ? rows : 1);
  // There is one page from the start, so no blocks at all still give a single empty page.
  std::vector<std::vector<Row>> pages(1);
  for (const std::vector<Row>& block : blocks) {
    // With 10 rows, blocks of 6 and 5 go on two pages. The test for an empty page keeps a block
    // longer than a page from leaving a blank one before it.
    if (!pages.back().empty() && pages.back().size() + block.size() > room) pages.emplace_back();
    for (const Row& row : block) {
      // Splits a long block: 12 rows at 10 a page give 10 and 2, and the following block may share
      // the page with those 2.
      if (pages.back().size() == room) pages.emplace_back();
      pages.back().push_back(row);
    }
  }
  return pages;
}

// The superscript 2 of the screen's character set.
constexpr char kSquared = '\xFD';

}  // namespace

// The flag in the result is true for the rows that report a failed fit. The third text, a second
// row, is filled only for an existing fit that was kept.
FitLine fit_line(const SharedBlock& block) {
  switch (block.host_flag) {
    case kFitExists: {
      const bool origin = block.intercept_choice == "Z";
      return {" FIT: R =" + format_number(block.correlation_r) +
                  (origin ? "(ZERO INTERCEPT)" : "(WITH INTERCEPT)"),
              false, fit_is_kept(block) ? "      KEPT FROM AN EARLIER SESSION" : ""};
    }
    case kFitFailedZeroPivot:
      return {" FIT: THE LAST FIT FAILED (ZERO PIVOT)", true};
    case kFitFailedRAboveOne:
      return {" FIT: THE LAST FIT FAILED (R ABOVE 1)", true};
    default:
      return {" FIT: NONE YET", false};
  }
}

// Repeats the fit from the block's transformed data, then has the outcome analysed against the
// data set. If the block's flag records a failure, the repeated fit is judged as it comes out; if
// a fit exists, the block's own numbers replace the repeated ones first.
std::optional<BlockJudgement> judge_block_fit(const SharedBlock& block, const DataSet& data) {
  if (block.host_flag == kFitNone) return std::nullopt;
  BlockJudgement out;
  out.zero_intercept = block.intercept_choice == "Z" || block.intercept_choice == "z";
  const FitInput input{block.transformed_data, block.point_count, block.variable_count,
                       out.zero_intercept};
  try {
    out.fit = fit_least_squares(input);
    if (block.host_flag == kFitExists) {
      // The fit the modules use is the block's: judge that one.
      const auto m = static_cast<std::size_t>(
          std::max(0, coefficient_count(block.variable_count, out.zero_intercept)));
      const auto n = static_cast<std::size_t>(std::max(0, static_cast<int>(block.point_count)));
      // Must come before the assigns: begin() + m or + n past the end of a shorter array would be
      // undefined.
      if (block.coefficients.size() < m || block.fitted_values.size() < n) return std::nullopt;
      out.fit.status = FitStatus::kSolved;
      out.fit.coefficients.assign(block.coefficients.begin(), block.coefficients.begin() + m);
      out.fit.fitted_values.assign(block.fitted_values.begin(), block.fitted_values.begin() + n);
      out.fit.correlation_r = block.correlation_r;
    }
    // Has to follow the replacement above, so that the digits and warnings concern the
    // coefficients the block holds and not the repeated ones.
    out.analysis = analyse_fit(data, input, out.fit);
  } catch (const std::invalid_argument&) {
    return std::nullopt;  // arrays short of the counts, data not the block's: nothing to judge
  }
  return out;
}

// Gives an empty string whenever no equation can be written. A fit with R above 1 still counts as
// solved here, because its coefficients exist.
std::string plain_equation(const DataSet& data, const FitResult& fit, bool zero_intercept) {
  const bool solved = fit.status == FitStatus::kSolved || fit.status == FitStatus::kRAboveOne;
  // The dependent variable comes last in both lists: 2 independent variables need 3 names. The
  // check for empty formulas also protects end() - 1 and back() below.
  if (!solved || data.formulas.empty() ||
      data.variables.size() != static_cast<std::size_t>(data.independent_count) + 1) {
    return {};
  }
  RawEquationInput e;
  e.term_formulas.assign(data.formulas.begin(), data.formulas.end() - 1);
  e.dependent_formula = data.formulas.back();
  e.variables.assign(data.variables.begin(), data.variables.end() - 1);
  e.dependent = data.variables.back();
  e.zero_intercept = zero_intercept;
  e.coefficients.assign(fit.coefficients.begin(), fit.coefficients.end());
  try {
    return raw_equation(e).text;
  } catch (const std::invalid_argument&) {
    return {};
  }
}

// Reads points, variables and columns by numbers from 1. Variable n + 1 is the dependent one, so
// each point ends with its Y, and the names follow the same order.
DataSet block_data(const SharedBlock& block, const std::function<std::string(int)>& record) {
  DataSet d;
  const int n = block.independent_count;
  d.independent_count = n;
  for (int i = 1; i <= block.point_count; ++i) {
    std::vector<double> point;
    for (int v = 1; v <= n + 1; ++v)
      point.push_back(block.original(v, i));
    d.points.push_back(std::move(point));
    d.places.push_back("data point " + std::to_string(i));
  }
  for (int v = 1; v <= n + 1; ++v)
    d.variables.push_back(cp437_to_utf8(record(name_record(v))));
  for (int k = 1; k <= block.variable_count; ++k)
    d.labels.push_back(cp437_to_utf8(record(label_record(k))));
  // Unlike the names and labels, the formulas keep the record's bytes and are not converted to
  // UTF-8.
  for (int k = 1; k <= block.variable_count; ++k)
    d.formulas.push_back(record(formula_record(k)));
  return d;
}

// Puts R squared and the count of correct digits in one menu row; the flag is true where the text
// ends in an exclamation mark.
FitLine accuracy_line(const BlockJudgement& judged) {
  const Accuracy a = fit_accuracy(judged.fit, judged.analysis);
  std::string r_squared;
  // R squared comes from the double-precision fit, not from the block. Without a finite value the
  // row simply starts at ACCURACY.
  if (judged.analysis.has_second_opinion() && std::isfinite(judged.analysis.fit.r_squared)) {
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", judged.analysis.fit.r_squared);
    r_squared = std::string(" R") + kSquared + " = " + text + " ";
  }
  const std::string head = r_squared + " ACCURACY: ";
  switch (a.status) {
    case AccuracyStatus::kCompared: {
      // Digits are cut, not rounded: 3.9 is shown as 3 DIGITS. The comparison with kFewDigits uses
      // the uncut value.
      const int whole = static_cast<int>(a.digits);
      const std::string digits = std::to_string(whole) + (whole == 1 ? " DIGIT" : " DIGITS");
      if (a.digits >= kFewDigits) return {head + "ABOUT " + digits, false};
      if (whole == 0) return {head + "UNDER 1 DIGIT!", true};
      return {head + "ONLY " + digits + "!", true};
    }
    case AccuracyStatus::kRankDeficient:
      return {head + "NONE!", true};
    case AccuracyStatus::kNoFit:
    case AccuracyStatus::kNotFinite:
      break;
  }
  return {head + "NOT KNOWN", false};
}

namespace {

// The warnings' titles in the menu's row, by code.
const char* warning_title(const std::string& code) {
  if (code == "no_second_opinion") return "NO CHECK IN DOUBLE";
  if (code == "rank_deficient") return "DEPENDENT COLUMNS";
  if (code == "lost_digits") return "FEW CORRECT DIGITS";
  if (code == "zero_pivot_scale") return "ZERO PIVOT FROM THE UNITS";
  if (code == "r_distorted") return "R DISTORTED, Y TOO SMALL";
  if (code == "r_above_one_rounding") return "R ABOVE 1 BY ROUNDING ONLY";
  // A code without a title here still gets a row, so a new kind of diagnosis is not lost from the
  // menu.
  return "A WARNING";
}

// A text of the analysis (UTF-8) on the screen: its character set, upper
// case as the menu writes.
std::string screen_text(const std::string& utf8) {
  std::string out;
  if (const std::optional<std::string> cp437 = utf8_to_cp437(utf8)) {
    out = *cp437;
  } else {
    // When the text cannot be converted as a whole, ASCII is kept and each other byte becomes a
    // question mark, so a two-byte character shows as two.
    for (const char c : utf8)
      out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
  }
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A text in rows of at most kSummaryWidth characters, broken at blanks:
// the first row after `first`, the others after `next` (both blanks).
constexpr std::size_t kSummaryWidth = 39;
// Runs of blanks shrink to one, and an empty text gives no rows, not even its prefix. Both
// prefixes must be shorter than kSummaryWidth, or cutting a long word would take no characters and
// the loop would not end.
SummaryBlock wrapped(const std::string& text, const std::string& first, const std::string& next,
                     SummaryKind kind) {
  SummaryBlock rows;
  std::string line = first;
  std::size_t start = 0;
  bool empty_line = true;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    // A word that does not fit closes the row and is tried again on a fresh one; it is cut only if
    // it fails there too. After a prefix of 2 blanks, a word of 50 characters becomes 37 and 13.
    for (;;) {
      const std::size_t used = line.size() + (empty_line ? 0 : 1);
      if (used + word.size() <= kSummaryWidth) {
        line += (empty_line ? "" : " ") + word;
        empty_line = false;
        break;
      }
      if (empty_line) {  // longer than a row: cut
        line += word.substr(0, kSummaryWidth - used);
        word.erase(0, kSummaryWidth - used);
      }
      rows.push_back({line, kind});
      line = next;
      empty_line = true;
    }
  }
  if (!empty_line) rows.push_back({line, kind});
  return rows;
}

// `digits` counts significant digits, not decimals. NaN and infinity get words of their own, as
// the printf forms would not read well on the screen.
std::string screen_number(double x, int digits) {
  if (std::isnan(x)) return "NONE";
  if (std::isinf(x)) return x < 0 ? "-INFINITE" : "INFINITE";
  char text[40];
  std::snprintf(text, sizeof text, "%.*G", digits, x);
  return text;
}

// A P of exactly 0 also prints as below the limit. NaN fails the finite test and comes out as
// NONE.
std::string screen_p(double p) {
  return std::isfinite(p) && p < 2.220446e-16 ? "< 2.2E-16" : screen_number(p, 3);
}

std::string tenth(double digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", reported_digits(digits));
  return text;
}

// Labels are indexed by the column number itself; column 0 stands for the intercept and is
// answered before the lookup.
std::string label_of(const ColumnTexts& labels, int column) {
  if (column == 0) return "(INTERCEPT)";
  const std::string& label = labels[static_cast<std::size_t>(column)];
  return label.empty() ? "COLUMN " + std::to_string(column) : label;
}

// The leading blank counts towards the width, so at most 38 characters of the text remain.
SummaryRow heading(const std::string& text) {
  return {" " + text.substr(0, kSummaryWidth - 1), SummaryKind::kHeading};
}

SummaryRow row(const std::string& text) {
  return {text.substr(0, kSummaryWidth), SummaryKind::kText};
}

}  // namespace

// Only the first diagnosis is named, so the order of the list decides what the menu shows; the
// summary prints all of them.
std::optional<FitLine> warning_line(const BlockJudgement& judged) {
  if (judged.analysis.diagnoses.empty()) return std::nullopt;
  return FitLine{std::string(" ! ") + warning_title(judged.analysis.diagnoses.front().code) +
                     ": PRESS " + std::string(1, kSummaryKey),
                 true};
}

// Builds one block per coefficient, then the statistics, the second opinion, the errors in the
// units of Y and the warnings. What must stay together on a page goes in one block, which is why a
// heading is a row of the block it introduces and not a block itself.
std::vector<SummaryBlock> summary_blocks(const BlockJudgement& judged, const DataSet& data,
                                         const ColumnTexts& labels) {
  const FitAnalysis& a = judged.analysis;
  const FitResult& fit = judged.fit;
  const bool has_coefficients =
      fit.status == FitStatus::kSolved || fit.status == FitStatus::kRAboveOne;
  // The dependent column is the last one, so its number equals the count of labels.
  const int dependent = static_cast<int>(data.labels.size());
  std::vector<SummaryBlock> blocks;
  if (a.has_second_opinion()) {
    const FitStatistics& s = a.statistics;
    for (int j = 1; j <= a.fit.m; ++j) {
      // Coefficients are numbered from 1 in the analysis, while the arrays start at 0.
      const auto k = static_cast<std::size_t>(j) - 1;
      SummaryBlock b;
      if (j == 1) b.push_back(heading("COEFFICIENTS OF " + label_of(labels, dependent)));
      b.push_back(row(" " + label_of(labels, a.fit.regressor_column(j))));
      // If the judged fit gave no coefficients, the double-precision value stands in, and the
      // words IN DOUBLE tell the reader so.
      std::string value = has_coefficients && k < fit.coefficients.size()
                              ? "   VALUE " + format_number_bare(fit.coefficients[k])
                              : "   IN DOUBLE " + screen_number(a.fit.coefficients[k], 7);
      if (k < a.coefficient_digits.each.size())
        value += "  DIGITS " + tenth(a.coefficient_digits.each[k]);
      b.push_back(row(value));
      const CoefficientStatistics& c = s.coefficients[k];
      b.push_back(row("   STD. ERROR " + screen_number(c.standard_error, 4) + "  T " +
                      screen_number(c.t_value, 4)));
      b.push_back(row("   P " + screen_p(c.p_value)));
      blocks.push_back(std::move(b));
    }
    SummaryBlock stats = {heading("THE FIT, TRANSFORMED UNITS")};
    stats.push_back(row("  RESIDUAL STD. ERROR " + screen_number(s.residual_standard_error, 4)));
    stats.push_back(row("     ON " + std::to_string(s.degrees_of_freedom) + " DEGREES OF FREEDOM"));
    stats.push_back(row(std::string("  R") + kSquared + " " + screen_number(s.r_squared, 7) +
                        "  ADJUSTED " + screen_number(s.adjusted_r_squared, 7)));
    stats.push_back(row("  F " + screen_number(s.f_statistic, 4) + " ON " +
                        std::to_string(s.f_numerator_df) + " AND " +
                        std::to_string(s.degrees_of_freedom) + " DF"));
    stats.push_back(row("     P " + screen_p(s.f_p_value)));
    if (!s.centred) stats.push_back(row("  THROUGH THE ORIGIN: UNCENTRED"));
    blocks.push_back(std::move(stats));

    SummaryBlock second = {heading("SECOND OPINION, DOUBLE PRECISION")};
    std::string r = "  R " + screen_number(a.fit.r, 10);
    if (has_coefficients) r += " (FIT " + format_number_bare(fit.correlation_r) + ")";
    second.push_back(row(r));
    if (!a.fit.full_rank()) {
      second.push_back(
          row("  RANK " + std::to_string(a.fit.rank) + " OF " + std::to_string(a.fit.m)));
    }
    // `worst` numbers an item from 1, as the point printed below shows; 0 means there is none, and
    // the row is left out.
    if (a.coefficient_digits.worst > 0) {
      second.push_back(row("  COEFFICIENT DIGITS " + tenth(a.coefficient_digits.least)));
    }
    if (a.fitted_digits.worst > 0) {
      second.push_back(row("  FITTED-VALUE DIGITS " + tenth(a.fitted_digits.least) + " (POINT " +
                           std::to_string(a.fitted_digits.worst) + ")"));
    }
    second.push_back(row("  CONDITION NUMBER " + screen_number(a.fit.condition, 3)));
    blocks.push_back(std::move(second));

    const RawGoodness& g = a.raw;
    const std::string y = data.variables.empty() ? "Y" : screen_text(data.variables.back());
    SummaryBlock raw = {heading("IN THE UNITS OF " + y)};
    raw.push_back(row("  RESIDUAL STD. DEV. " + screen_number(g.residual_standard_deviation, 4)));
    raw.push_back(row("  MEAN ABSOLUTE ERROR " + screen_number(g.mean_absolute_error, 4)));
    std::string largest = "  LARGEST ERROR " + screen_number(g.max_abs_error, 4);
    if (g.max_error_point > 0) largest += " (POINT " + std::to_string(g.max_error_point) + ")";
    raw.push_back(row(largest));
    raw.push_back(row(std::string("  R") + kSquared + " " + screen_number(g.r_squared, 7)));
    if (!g.unsolved.empty()) {
      raw.push_back(row("  NO Y AT " + std::to_string(g.unsolved.size()) + " OF " +
                        std::to_string(g.points.size()) + " POINTS"));
    }
    blocks.push_back(std::move(raw));
  } else {
    blocks.push_back({heading("NO SECOND OPINION IN DOUBLE")});
  }
  // Warnings are added with or without a second opinion, since its absence can itself be one of
  // the diagnoses.
  for (std::size_t k = 0; k < a.diagnoses.size(); ++k) {
    const Diagnosis& d = a.diagnoses[k];
    SummaryBlock b;
    if (k == 0) b.push_back(heading(a.diagnoses.size() == 1 ? "WARNING" : "WARNINGS"));
    for (SummaryRow& r : wrapped(screen_text(d.message), "  ", "  ", SummaryKind::kWarning))
      b.push_back(std::move(r));
    for (SummaryRow& r : wrapped(screen_text(d.cure), "  CURE: ", "  ", SummaryKind::kText))
      b.push_back(std::move(r));
    blocks.push_back(std::move(b));
  }
  return blocks;
}

std::vector<std::vector<SummaryRow>> summary_pages(const std::vector<SummaryBlock>& blocks,
                                                   int rows) {
  return paged(blocks, rows);
}

// Calls the four-argument overload for the print statements, then lays each one out separately, so
// one equation line may take several screen rows.
std::vector<ScreenRows> equation_lines(const SharedBlock& block, const ColumnTexts& labels) {
  const bool zero_intercept = block.intercept_choice == "Z";
  const int nv = block.variable_count;
  // The variable count includes the dependent column. With 3 columns there are 2 terms, plus an
  // intercept unless it is zero: 3 coefficients or 2.
  const auto count = static_cast<std::size_t>(std::max(0, zero_intercept ? nv - 1 : nv));
  // The span is limited to what the block really holds, so a short array is not read past its end.
  const std::span<const float> coefficients(block.coefficients.data(),
                                            std::min(count, block.coefficients.size()));
  std::vector<ScreenRows> lines;
  for (const PrintItems& line : tram::equation_lines(coefficients, nv, zero_intercept, labels))
    lines.push_back(screen_rows(line));
  return lines;
}

// Returns at most `rows` rows: the whole equation if it fits, otherwise its first lines and a
// note.
std::vector<std::string> equation_excerpt(const std::vector<ScreenRows>& lines, int rows) {
  const auto room = static_cast<std::size_t>(rows > 0 ? rows : 0);
  std::size_t total = 0;
  for (const ScreenRows& line : lines)
    total += line.size();
  std::vector<std::string> out;
  if (total <= room) {
    for (const ScreenRows& line : lines)
      out.insert(out.end(), line.begin(), line.end());
    return out;
  }
  if (room == 0) return out;
  // Whole lines while one row stays free for the note of what is left out.
  std::size_t shown = 0;
  // Take lines of 2, 1, 1 and 1 rows with room for 4. The first two fit with the note (2 + 1 + 1 =
  // 4), the third would need 5, so the note reports 2 MORE TERMS.
  while (shown < lines.size() && out.size() + lines[shown].size() + 1 <= room) {
    out.insert(out.end(), lines[shown].begin(), lines[shown].end());
    ++shown;
  }
  // Not even the first line fits beside a note, so a single row names the key instead of counting
  // terms.
  if (shown == 0) {
    out.push_back("    THE EQUATION: PRESS " + std::string(1, kEquationKey));
  } else {
    out.push_back(left_out(lines.size() - shown));  // the first line is no term
  }
  return out;
}

// An equation line moves whole to the next page where possible, so a term is split only if it is
// longer than a page.
std::vector<std::vector<std::string>> equation_pages(const std::vector<ScreenRows>& lines,
                                                     int rows) {
  return paged(lines, rows);
}

}  // namespace tram
