/*
 * Prints the module's shared messages and decides which stage follows them. Both exits set
 * return_code before they return Stage::kExit, and cannot_find_y ends through common_exit to get
 * the same hand-over. undefined_for_graph leads back to the plot question, while
 * undefined_for_input only prints and leaves the course to its caller. PrinterCheck sends a
 * failing line again in a loop until it is taken or the person gives up printing.
 */
#include "forecast/messages.h"

#include "common/dialog.h"
#include "common/protocol.h"

namespace tram {

namespace {

// Laid out for the 40-column screen: runs of blanks end a line.
constexpr const char* kNotDeterminable =
    "THE VALUE FOR THE VARIABLE,`Y', CANNOT  BE DETERMINED BECAUSE`Y'DOES NOT APPEAR "
    "IN THE FINAL FORMULATION OF THE DEPEN-  DENT VARIABLE. YOU WILL NOT BE ABLE TO  "
    "PREDICT ANY VALUES OR PLOT ANY CURVES.";
constexpr const char* kTooComplex =
    "BECAUSE OF THE COMPLEXITY OF THE FINAL  FORM OF THE TRANSFORMED DEPENDENT VARI- "
    "ABLE, THE VALUE FOR `Y' CANNOT BE PRED- ICTED. YOU WILL NOT BE ABLE TO PLOT ANY "
    "CURVES.";
// Stops in mid-sentence with a blank at its end, because undefined_value appends what is to be
// respecified. BE fills column 40, so DETERMINED starts the next row without a blank.
constexpr const char* kUndefinedStart =
    "THE VALUE FOR THE VARIABLE `Y' CANNOT BEDETERMINED BECAUSE OF A MATHEMATICALLY  "
    "UNDEFINED VALUE. THIS DIFFICULTY MAY BE ABLE TO BE CORRECTED BY A RESPECIFICA-  "
    "TION OF THE ";
constexpr const char* kNotEnoughVariables =
    "THERE ARE NOT ENOUGH VARIABLES LEFT TO  MAKE ANY PREDICTIONS.";
constexpr const char* kPleaseBePatient = "           PLEASE BE PATIENT.";
constexpr const char* kToPrintStart = "TO PRINT ANY OF THESE GRAPHS, PUSH      `SHIFT(";
constexpr char kUpArrow = 24;  // the shift key, in the screen's character set
constexpr const char* kToPrintEnd = ")' AND `PrtSc'.";

constexpr const char* kTurnPrinterOn = "TURN PRINTER ON !";
constexpr int kTurnPrinterOnColumn = 9;
constexpr const char* kWhenReady = "PRESS ANY KEY WHEN READY...";
constexpr const char* kTryAgain = "DO YOU WISH TO TRY THE PRINTER AGAIN    (Y/N) ?";
constexpr const char* kNotPrinted = "THE PREDICTIONS WILL NOT BE PRINTED.";

void undefined_value(Console& console, const char* values) {
  print_in_colour(console, kRed, {{}, {std::string(kUndefinedStart) + values}});
}

}  // namespace

Stage common_exit(ForecastRun& run) {
  print_in_colour(run.console, kBrown, {{}, {}, {}, {std::string(kPleaseBePatient)}});
  run.block.return_code = kReturnForecastEnded;
  return Stage::kExit;
}

Stage not_enough_variables_exit(ForecastRun& run) {
  // The red stays: nothing more is printed before the hand-over.
  set_colour(run.console, kRed);
  run.console.print_line();
  run.console.print_line({std::string(kNotEnoughVariables)});
  run.block.return_code = kReturnForecastEnded;
  return Stage::kExit;
}

// Any flag but kFlagTooComplex gets the first wording, so flag 3 must go to the undefined-value
// messages instead.
Stage cannot_find_y(ForecastRun& run, int flag) {
  Console& c = run.console;
  const char* text = flag == kFlagTooComplex ? kTooComplex : kNotDeterminable;
  print_in_colour(c, kRed, {{}, {std::string(text)}, {}});
  c.print_line();
  press_any_key(c);
  return common_exit(run);
}

void undefined_for_input(Console& console) {
  undefined_value(console, "INPUT VALUES.");
}

Stage undefined_for_graph(ForecastRun& run) {
  undefined_value(run.console, "GRAPH VALUES.");
  return Stage::kPlotQuestion;
}

void how_to_print_graphs(Console& console) {
  console.print_line(
      {std::string(kToPrintStart), std::string(1, kUpArrow), std::string(kToPrintEnd)});
}

// Two other faults followed by kPrinterOff start the count over: three more in a row are then
// needed before the question comes.
bool PrinterCheck::print(const std::string& line) {
  int failures = 0;  // in a row, of faults the person cannot mend by a key
  for (;;) {
    const int fault = console_.lprint({line});
    if (fault == 0) return true;
    const bool off = fault == kPrinterOff;
    set_colour(console_, kRed);
    console_.print_line();
    if (off) console_.print_line({Tab{kTurnPrinterOnColumn}, std::string(kTurnPrinterOn)});
    console_.print_line();
    normal_colour(console_);
    if (off) {
      console_.print_line({std::string(kWhenReady)});
      console_.wait_key();
      failures = 0;
    } else if (++failures == kPrinterTries) {
      // Cleared before the question, so that Y gives kPrinterTries fresh attempts; otherwise the
      // next fault would make the count 4, and the test for equality would not ask again.
      failures = 0;
      if (!ask_to_try_again(fault)) return false;
    }
  }
}

bool PrinterCheck::ask_to_try_again(int fault) {
  print_in_colour(console_, kRed, {{"THE PRINTER REPORTS ERROR " + std::to_string(fault) + "."}});
  const Key key =
      ask_one_key(console_, "YN", [&] { console_.print_line({std::string(kTryAgain)}); });
  if (key.upper() == 'Y') return true;
  console_.print_line({std::string(kNotPrinted)});
  // print does not read this flag, so it is for callers to ask on() before they send another line.
  on_ = false;
  return false;
}

}  // namespace tram
