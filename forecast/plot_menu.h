#pragma once
// The plot command menu of TRAMFORE: after every picture, one key chooses
// what happens next.

#include "forecast/forecast_run.h"

namespace tram {

// The menu on the text screen and one command: C the saved picture, D with
// the data points, N the next curve, P the parameters, R the resolution,
// S the set-up again, T the end. Every command but S and T leads back here.
Stage plot_menu(ForecastRun& run);

}  // namespace tram
