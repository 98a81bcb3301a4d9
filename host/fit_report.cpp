#include "host/fit_report.h"

#include <cstddef>

#include "common/number_format.h"
#include "common/screen.h"
#include "host/session.h"

namespace tram {

namespace {

// Texts printed one after the other from `column`, by the screen's rule: a
// text that does not fit the rest of a started row begins the next one,
// and a text longer than a row runs on into the next.
ScreenRows screen_rows(int column, const std::vector<std::string>& texts) {
  ScreenRows rows{std::string(static_cast<std::size_t>(column - 1), ' ')};
  for (const std::string& text : texts) {
    const std::size_t at = rows.back().size() + 1;
    if (at > 1 && at + text.size() - 1 > kColumns) rows.emplace_back();
    for (const char c : text) {
      if (rows.back().size() == kColumns) rows.emplace_back();
      rows.back() += c;
    }
  }
  return rows;
}

// A term after the first: "+" before a coefficient that is not negative
// (0 included); a negative one shows its own "-".
ScreenRows later_term(float coefficient, const std::string& label) {
  if (coefficient < 0.0f) return screen_rows(7, {format_number(coefficient), "*", label});
  return screen_rows(7, {"+", format_number(coefficient), "*", label});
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
              false};
    }
    case kFitFailedZeroPivot:
      return {" FIT: THE LAST FIT FAILED (ZERO PIVOT)", true};
    case kFitFailedRAboveOne:
      return {" FIT: THE LAST FIT FAILED (R ABOVE 1)", true};
    default:
      return {" FIT: NONE YET", false};
  }
}

std::vector<ScreenRows> equation_lines(const SharedBlock& block, const ColumnTexts& labels) {
  const int nv = block.variable_count;
  const auto label = [&labels](int k) -> const std::string& {
    return labels[static_cast<std::size_t>(k)];
  };
  std::vector<ScreenRows> lines;
  lines.push_back(screen_rows(5, {label(nv), " = "}));
  if (block.intercept_choice == "Z") {
    // Through the origin: coefficient k belongs to column k.
    lines.push_back(screen_rows(7, {format_number(block.coefficient(1)), "*", label(1)}));
    for (int k = 2; k <= nv - 1; ++k)
      lines.push_back(later_term(block.coefficient(k), label(k)));
  } else {
    // Coefficient 1 is the intercept; coefficient k belongs to column k - 1.
    lines.push_back(screen_rows(7, {" ", format_number(block.coefficient(1))}));
    for (int k = 2; k <= nv; ++k)
      lines.push_back(later_term(block.coefficient(k), label(k - 1)));
  }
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
