#pragma once
// The curves of the equation on the graphics screen, drawn with the curve
// plot's core: the first curve, computed while the instructions are read
// and shown when F5 is pressed; each further curve on the saved picture;
// the saved picture again, with or without the original data points.

#include "forecast/forecast_run.h"

namespace tram {

// Curve 1 (case_index 1), the instruction screen shown: its points are
// computed until F5, then the plot screen is drawn, the curve completed
// and the picture saved. Leads to the plot menu after a key, to the plot
// question after an undefined value, or out after a message.
Stage draw_first_curve(ForecastRun& run);

// Curve case_index on the saved picture, with the current resolution;
// saved with it. Leads as draw_first_curve.
Stage draw_next_curve(ForecastRun& run);

// The saved picture with the original data points on it (not saved), then
// a key; the plot menu.
Stage plot_data_points(ForecastRun& run);

// The saved picture, then a key; the plot menu.
Stage show_saved_plot(ForecastRun& run);

}  // namespace tram
