#include "host/fit_report.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <utility>

#include "common/number_format.h"
#include "common/screen.h"
#include "host/session.h"
#include "regress/equation_lines.h"
#include "regress/least_squares.h"

namespace tram {

namespace {

// A print statement laid out on the 40-column screen, as rows of text.
class ScreenRowsOutput : public LineOutput {
 public:
  int column() const override {
    return full_ ? kColumns + 1 : static_cast<int>(rows.back().size()) + 1;
  }
  void put(char c) override {
    if (full_) end_line();
    rows.back() += c;
    full_ = rows.back().size() == static_cast<std::size_t>(kColumns);
  }
  void end_line() override {
    rows.emplace_back();
    full_ = false;
  }
  ScreenRows rows{std::string()};

 private:
  bool full_ = false;
};

ScreenRows screen_rows(const PrintItems& items) {
  ScreenRowsOutput out;
  lay_out(items, kColumns, out);
  return std::move(out.rows);
}

std::string left_out(std::size_t terms) {
  return "      ... " + std::to_string(terms) + (terms == 1 ? " MORE TERM" : " MORE TERMS") +
         ": PRESS " + std::string(1, kEquationKey);
}

}  // namespace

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

double reported_digits(const FitAccuracy& accuracy) {
  // The small allowance keeps a figure such as 7.0 from becoming 6.9.
  return std::floor(accuracy.digits * 10.0 + 1e-9) / 10.0;
}

FitLine accuracy_line(const SharedBlock& block) {
  const bool zero_intercept = block.intercept_choice == "Z";
  const auto count = static_cast<std::size_t>(
      std::max(0, coefficient_count(block.variable_count, zero_intercept)));
  const std::span<const float> coefficients(block.coefficients.data(),
                                            std::min(count, block.coefficients.size()));
  FitAccuracy accuracy;
  try {
    accuracy = check_fit_accuracy(
        {block.transformed_data, block.point_count, block.variable_count, zero_intercept},
        coefficients);
  } catch (const std::invalid_argument&) {
    accuracy.status = AccuracyStatus::kNoFit;  // arrays short of the counts: nothing to check
  }
  // No digits beside an R that is no number.
  if (!std::isfinite(block.correlation_r)) accuracy.status = AccuracyStatus::kNotFinite;
  switch (accuracy.status) {
    case AccuracyStatus::kCompared: {
      const int whole = static_cast<int>(reported_digits(accuracy));
      const std::string digits = std::to_string(whole) + (whole == 1 ? " DIGIT" : " DIGITS");
      if (accuracy.digits >= kFewDigits) return {" ACCURACY: ABOUT " + digits, false};
      if (whole == 0) return {" ACCURACY: LESS THAN 1 DIGIT!", true};
      return {" ACCURACY: ONLY ABOUT " + digits + "!", true};
    }
    case AccuracyStatus::kRankDeficient:
      return {" ACCURACY: NONE (DEPENDENT TERMS)", true};
    case AccuracyStatus::kNoFit:
    case AccuracyStatus::kNotFinite:
      break;
  }
  return {" ACCURACY: NOT KNOWN", false};
}

std::vector<ScreenRows> equation_lines(const SharedBlock& block, const ColumnTexts& labels) {
  const bool zero_intercept = block.intercept_choice == "Z";
  const int nv = block.variable_count;
  const auto count = static_cast<std::size_t>(std::max(0, zero_intercept ? nv - 1 : nv));
  const std::span<const float> coefficients(block.coefficients.data(),
                                            std::min(count, block.coefficients.size()));
  std::vector<ScreenRows> lines;
  for (const PrintItems& line : tram::equation_lines(coefficients, nv, zero_intercept, labels))
    lines.push_back(screen_rows(line));
  return lines;
}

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
  while (shown < lines.size() && out.size() + lines[shown].size() + 1 <= room) {
    out.insert(out.end(), lines[shown].begin(), lines[shown].end());
    ++shown;
  }
  if (shown == 0) {
    out.push_back("    THE EQUATION: PRESS " + std::string(1, kEquationKey));
  } else {
    out.push_back(left_out(lines.size() - shown));  // the first line is no term
  }
  return out;
}

std::vector<std::vector<std::string>> equation_pages(const std::vector<ScreenRows>& lines,
                                                     int rows) {
  const auto room = static_cast<std::size_t>(rows > 1 ? rows : 1);
  std::vector<std::vector<std::string>> pages(1);
  for (const ScreenRows& line : lines) {
    if (!pages.back().empty() && pages.back().size() + line.size() > room) pages.emplace_back();
    for (const std::string& row : line) {
      if (pages.back().size() == room) pages.emplace_back();
      pages.back().push_back(row);
    }
  }
  return pages;
}

}  // namespace tram
