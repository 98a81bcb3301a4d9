/*
 * Turns typed answers into a predicted Y and into lines for the printer, without touching either
 * device. take_answer stores texts and values in the ForecastState, predict runs the evaluator on
 * them, and PrintedTable formats the values with the result. The values of a case must be in place
 * before predict or entered_case is called, since both take them as they stand.
 */
#include "forecast/prediction.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "common/number_format.h"

namespace tram {

namespace {

constexpr char kDoubleWidth = 14;  // the rest of the line in double width
// Written as two literals because F is a hexadecimal digit: in one piece, the escape would take it
// in as part of its number.
constexpr const char* kCancelEmphasized =
    "\x1b"
    "F";
constexpr const char* kTableHeading = "PREDICTED VALUES";
// A double-width text of length L starts at column 40 - L, so it is
// centred on the 80 columns; 39 characters is the most that can be.
constexpr std::size_t kMaxCentred = 39;

// The title as lines that can be centred: as it stands when it fits,
// otherwise broken at blanks (a word too long for a line is cut).
std::vector<std::string> centred_pieces(const std::string& title) {
  if (title.size() <= kMaxCentred) return {title};
  std::vector<std::string> pieces;
  std::string current;
  std::istringstream words(title);
  std::string word;
  while (words >> word) {
    while (word.size() > kMaxCentred) {
      // The line begun so far goes out first, to keep the words in order. A word of 85 letters
      // then gives pieces of 39 and 39, and its last 7 letters begin the next line.
      if (!current.empty()) pieces.push_back(std::exchange(current, {}));
      pieces.push_back(word.substr(0, kMaxCentred));
      word.erase(0, kMaxCentred);
    }
    if (current.empty()) {
      current = word;
    } else if (current.size() + 1 + word.size() <= kMaxCentred) {
      current += " " + word;
    } else {
      pieces.push_back(std::exchange(current, word));
    }
  }
  // A long title of blanks alone yields no word; it gives one empty piece, so the result has at
  // least one line.
  if (!current.empty() || pieces.empty()) pieces.push_back(current);
  return pieces;
}

// The double-width text starting at column 40 - L.
std::string centred(const std::string& text) {
  // "PREDICTED VALUES" has 16 letters, so it starts at column 24 after 23 blanks and fills 32
  // columns. The limit of 39 keeps the column at 1 or more, without which the unsigned column - 1
  // could wrap round.
  const std::size_t column = 40 - std::min(text.size(), kMaxCentred);
  return std::string(column - 1, ' ') + kDoubleWidth + text;
}

}  // namespace

bool wants_printer(std::string_view printer_answer) {
  return printer_answer != "N" && printer_answer != "n";
}

float answer_value(std::string_view answer, float previous) {
  return answer == kRepeatAnswer ? previous : text_to_number(answer);
}

bool take_answer(ForecastState& state, int i, const std::string& answer, int case_index) {
  state.entered_texts.at(static_cast<std::size_t>(i)) = answer;
  // The "//" is already in entered_texts here, but the value of the variable is untouched.
  if (answer == kEndAnswer) return false;
  float& value = state.evaluator.entered_values.at(static_cast<std::size_t>(i))
                     .at(static_cast<std::size_t>(case_index));
  // The previous value is the one this entry still holds from the last pass: after 2.5, an answer
  // "/" leaves 2.5.
  value = answer_value(answer, value);
  return true;
}

std::vector<float> entered_case(const ForecastState& state, int case_index) {
  std::vector<float> x;
  for (int i = 1; i <= state.evaluator.independent_count; ++i) {
    x.push_back(state.evaluator.entered_values.at(static_cast<std::size_t>(i))
                    .at(static_cast<std::size_t>(case_index)));
  }
  return x;
}

Prediction evaluate_y(ForecastState& state, const SharedBlock& block, int case_index) {
  FormulaState& s = state.evaluator;
  // Both forms of evaluate_case read their column of entered_values from this field.
  s.case_index = case_index;
  if (state.compiled) {
    evaluate_case(s, *state.compiled, block.coefficients, block.intercept_choice);
  } else {
    evaluate_case(s, block.coefficients, block.intercept_choice);
  }
  return {s.work_value, s.result_flag};
}

Prediction predict(ForecastState& state, const SharedBlock& block, int case_index) {
  // The prediction dialog goes on after an undefined result, whose flag would otherwise be
  // reported for the next input too.
  state.evaluator.result_flag = kFlagNone;
  return evaluate_y(state, block, case_index);
}

PrintedTable::PrintedTable(std::string title, std::string platform_text)
    : title_(std::move(title)), platform_text_(std::move(platform_text)) {}

std::vector<std::string> PrintedTable::heading() const {
  std::vector<std::string> lines = {"", ""};
  if (!title_.empty()) {
    for (const std::string& piece : centred_pieces(title_))
      lines.push_back(centred(piece));
    lines.emplace_back();
  }
  lines.push_back(centred(kTableHeading));
  lines.emplace_back(kCancelEmphasized);
  lines.push_back(std::string(40, ' ') + platform_text_);
  lines.emplace_back();
  return lines;
}

// The first call marks the heading as printed when it hands the lines over, whether or not the
// caller gets them all onto paper.
std::vector<std::string> PrintedTable::lines(std::span<const float> x, float y) {
  std::vector<std::string> out = {""};
  if (!heading_printed_) {
    const std::vector<std::string> h = heading();
    out.insert(out.end(), h.begin(), h.end());
    heading_printed_ = true;
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    out.push_back("X(" + format_number(static_cast<float>(i + 1)) + ") = " + format_number(x[i]));
  }
  out.push_back("PREDICTED Y = " + format_number(y));
  return out;
}

}  // namespace tram
