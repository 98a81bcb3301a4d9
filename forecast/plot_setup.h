#pragma once
// The plot set-up of TRAMFORE: which X(n) runs along the abscissa, the
// curves and their constants, the ranges, the instructions; then the first
// curve.

#include "forecast/forecast_run.h"

namespace tram {

// Entered from outside: after "Y" at the plot question, or at start-up
// when continue_at is kContinueAtPlot. The resolution starts at 10 and the curve count
// at 1; then as plot_setup_again.
Stage plot_setup(ForecastRun& run);

// The re-entry point, for the plot menu's S on a cleared text screen: the
// resolution is kept. Leads to the plot menu through the first curve, to
// the plot question after an undefined value, or out through a message.
Stage plot_setup_again(ForecastRun& run);

}  // namespace tram
