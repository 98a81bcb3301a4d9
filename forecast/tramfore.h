#pragma once
// TRAMFORE, predictions and plots of the fitted equation in the
// untransformed variables: Y predicted for typed values of X(1)..X(n), on
// the screen and on the printer, then the plot of the equation.

#include <string>

#include "common/machine.h"
#include "forecast/forecast_run.h"

namespace tram {

// Runs the module once on the machine; returns the program to start next.
std::string run_tramfore(Machine& machine);

// The stages of a run from `stage` on, each leading to the next, until the
// exit.
void run_stages(ForecastRun& run, Stage stage);

}  // namespace tram
