#pragma once
// The prediction dialog of TRAMFORE and the plot question after it.

#include "forecast/forecast_run.h"

namespace tram {

// Asks for X(1)..X(n), shows and prints the predicted Y, until "//".
// Leads to the plot question, or out after a message that ends the module.
Stage prediction_dialog(ForecastRun& run);

// "DO YOU WISH TO SEE A PLOT OF THE EQUATION (Y/N) ?": Y the plot set-up,
// N the common exit, any other key the invalid-answer message and again.
Stage plot_question(ForecastRun& run);

}  // namespace tram
