#pragma once
// The messages of TRAMFORE that more than one stage shows, the check of a
// failing printer, and the two ways back to TRAMBLEX. The two notes of the
// plot screen are the curve plot's (range_note in curve_plot.h).

#include <string>

#include "forecast/forecast_run.h"

namespace tram {

// The way out after "N" at the plot question, the two messages below and
// the plot menu's end: "PLEASE BE PATIENT." after three empty lines in
// brown, return_code 3.
Stage common_exit(ForecastRun& run);

// Too few variables left for any prediction: the red text stays on the
// screen, no key is awaited, return_code 3.
Stage not_enough_variables_exit(ForecastRun& run);

// Y cannot be found for flag 1 (Y not referenced exactly once) or 2 (too
// complex): the red message, a key, the common exit.
Stage cannot_find_y(ForecastRun& run, int flag);

// Flag 3 during a prediction: the red message; the dialog goes on.
void undefined_for_input(Console& console);

// Flag 3 during a plot: the red message, then the plot question.
Stage undefined_for_graph(ForecastRun& run);

// How to print a graph, on the instruction screen and under the plot menu.
void how_to_print_graphs(Console& console);

// The printer-error handling: print statements sent while it is in force.
// A printer that is off or out of paper (27) gets "TURN PRINTER ON !" and a
// key, as often as it fails. Another fault is tried again at once; after
// kPrinterTries failures in a row the person is asked whether to try again
// or to go on without printing.
inline constexpr int kPrinterOff = 27;
inline constexpr int kPrinterTries = 3;

class PrinterCheck {
 public:
  PrinterCheck(Console& console, bool on) : console_(console), on_(on) {}

  // Whether printer output is on; the person may turn it off.
  bool on() const { return on_; }

  // Sends one print statement until the printer takes it. False when the
  // person chose to go on without printing: output is off from then on.
  bool print(const std::string& line);

 private:
  bool ask_to_try_again(int fault);

  Console& console_;
  bool on_;
};

}  // namespace tram
