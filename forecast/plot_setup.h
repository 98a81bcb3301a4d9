#pragma once
// The plot set-up of TRAMFORE: which X(n) runs along the abscissa, the
// curves and their constants, the ranges; then the drawing and the plot
// menu.

#include "forecast/forecast_run.h"

namespace tram {

// Entered from outside: after "Y" at the plot question, or at start-up
// when continue_at is 340. Leads out through a message and an exit, or back
// to the plot question.
Stage plot_setup(ForecastRun& run);

}  // namespace tram
