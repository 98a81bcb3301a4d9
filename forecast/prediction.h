#pragma once
// Predictions of Y with no console: the answers typed for X(1)..X(n) in,
// Y with its result_flag out, and the lines of the printed table. The
// prediction dialog is built on it, and a batch command can be.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_block.h"
#include "forecast/forecast_state.h"

namespace tram {

inline constexpr std::string_view kRepeatAnswer = "/";  // the previous value again
inline constexpr std::string_view kEndAnswer = "//";    // no more predictions

// Printer output is declined by "N" or "n"; any other answer, the empty one
// included, asks for it.
bool wants_printer(std::string_view printer_answer);

// The value an answer gives: "/" keeps `previous`; any other text the
// number it begins with, 0 when it begins with none.
float answer_value(std::string_view answer, float previous);

// Takes the answer typed for X(i) in case `case_index`: the text goes to
// entered_texts(i), the value to entered_values(i, case). Returns false for
// "//", which ends the pass and changes no value.
bool take_answer(ForecastState& state, int i, const std::string& answer, int case_index = 1);

// X(1)..X(independent_count) of a case, as entered.
std::vector<float> entered_case(const ForecastState& state, int case_index = 1);

struct Prediction {
  float y = 0.0f;        // work_value after the inversion
  int flag = kFlagNone;  // result_flag
};

// The evaluator's chain for a case whose entered_values are set: every
// term, the linear predictor from the block's coefficients and intercept
// choice, the inversion for Y. result_flag is only raised here (a curve
// clears it once for all its points). Every evaluation of the module goes
// through this one function.
Prediction evaluate_y(ForecastState& state, const SharedBlock& block, int case_index);

// One prediction: result_flag cleared, then the chain.
Prediction predict(ForecastState& state, const SharedBlock& block, int case_index = 1);

// The printed table of a run: the heading once, before the first printed
// prediction, then the values of each. Each line is one print statement;
// the printer ends it with CR LF.
class PrintedTable {
 public:
  // `platform_text` stands after the 40 blanks of the heading.
  PrintedTable(std::string title, std::string platform_text);

  // The lines of one printed prediction: an empty line, the heading the
  // first time, "X( i ) = " and the value for each of `x`, then
  // "PREDICTED Y = " and y.
  std::vector<std::string> lines(std::span<const float> x, float y);

  bool heading_printed() const { return heading_printed_; }

 private:
  std::vector<std::string> heading() const;

  std::string title_;
  std::string platform_text_;
  bool heading_printed_ = false;
};

}  // namespace tram
