#include "forecast/prediction_dialog.h"

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/dialog.h"
#include "forecast/messages.h"
#include "forecast/prediction.h"

namespace tram {

namespace {

// Laid out for the 40-column screen: runs of blanks end a line.
constexpr const char* kInstructions =
    "ENTER INDEPENDENT VARIABLE DATA IN      RESPONSE TO THE PROMPT IN THE SAME ORDER"
    "AS THE ORIGINAL DATA. TO REPEAT THE SAMEVALUE FOR THE PREVIOUS DATA ENTRY FOR   "
    "THE SAME VARIABLE, PUSH `/'. FOLLOW EACHENTRY WITH `ENTER'.";
constexpr const char* kWillBeCalculated =
    "PREDICTED INDEPENDENT VARIABLE VALUES   WILL BE CALCULATED.";
constexpr const char* kPrinterReminder = "BE SURE THE PRINTER IS TURNED ON!";
constexpr const char* kHowToEnd =
    "IF YOU DO NOT WISH ANY MORE PREDICTIONS,PUSH `//', FOLLOWED BY `ENTER'.";
constexpr const char* kPredicted = " Y (PREDICTED) = ";
constexpr const char* kPlotQuestion = "DO YOU WISH TO SEE A PLOT OF THE        EQUATION (Y/N) ?";

void opening(Console& c, bool printing) {
  c.print_line();
  c.print_line({std::string(kInstructions)});
  c.print_line();
  c.print_line({std::string(kWillBeCalculated)});
  c.print_line();
  if (printing) print_in_colour(c, kRed, {{std::string(kPrinterReminder)}, {}});
}

}  // namespace

Stage prediction_dialog(ForecastRun& run) {
  Console& c = run.console;
  ForecastState& state = run.state;
  // An intercept-only fit (variable_count 1) predicts its intercept: the
  // not-enough-variables exit belongs to the plot set-up alone.
  const int n = run.block.independent_count;

  PrinterCheck printer(c, wants_printer(run.block.printer_answer));
  opening(c, printer.on());
  PrintedTable table(state.title, date_text());

  for (;;) {
    // With no variable to ask for there is no "//" to type: one prediction,
    // then the plot question.
    if (n > 0) {
      c.print_line();
      c.print_line({std::string(kHowToEnd)});
      c.print_line();
    }
    normal_colour(c);
    // The printer-error handling is in force from here until the plot
    // question has read its key; only this dialog prints.
    for (int i = 1; i <= n; ++i) {
      c.print({std::string(" X("), i, std::string(") =")});
      if (!take_answer(state, i, c.read_text(" "))) return Stage::kPlotQuestion;
    }
    c.print_line();

    const Prediction p = predict(state, run.block);
    if (p.flag == kFlagYNotOnce || p.flag == kFlagTooComplex) return cannot_find_y(run, p.flag);
    if (p.flag == kFlagUndefined) {
      undefined_for_input(c);
      if (n == 0) return Stage::kPlotQuestion;
      continue;
    }

    c.print_line({std::string(kPredicted), p.y});
    if (printer.on()) {
      bool printed = true;
      for (const std::string& line : table.lines(entered_case(state), p.y)) {
        if (!printer.print(line)) {
          printed = false;  // the person gave up the printer
          break;
        }
      }
      if (printed) set_colour(c, kBrown);  // the next pass's first lines
    }
    if (n == 0) {
      normal_colour(c);
      return Stage::kPlotQuestion;
    }
  }
}

Stage plot_question(ForecastRun& run) {
  Console& c = run.console;
  const Key key = ask_one_key(c, "YN", [&] {
    c.print_line();
    c.print_line({std::string(kPlotQuestion)});
  });
  return key.upper() == 'Y' ? Stage::kPlotSetup : common_exit(run);
}

}  // namespace tram
