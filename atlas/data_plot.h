#pragma once
// The data plot of the equation directory without the console: the
// transformed dependent variable against one transformed independent
// variable, each scaled by its largest magnitude so that the plot spans
// -1 .. +1 around the centre pixel (159, 99). All arithmetic is single
// precision.

#include <span>

#include "common/geometry.h"
#include "common/plot_plan.h"

namespace tram {

// The largest magnitude of the values, at least 0. A value that is not a
// number is passed over.
float largest_magnitude(std::span<const float> values);

// The pixel of a point: x = X/abscissa_max*159 + 159, y = 99 - Y/ordinate_max*99,
// each rounded. A column whose largest magnitude is 0 (all zeros) has no
// scale: its points lie on the axis through the centre, as does a value
// that gives no number (not a number, or infinite against an infinite
// maximum).
Point data_point(float x, float y, float abscissa_max, float ordinate_max);

struct DataPlotInput {
  int variable_count = 0;           // more than 2: the axis label names the column
  int abscissa_choice = 1;          // the column on the horizontal axis
  std::span<const float> abscissa;  // its values at points 1..n
  std::span<const float> ordinate;  // column variable_count at the same points
};

// The plot as the screen shows it, on a cleared graphics screen: the texts
// (the key line on row 25 scrolls the two heading lines printed before it
// up to rows 1 and 2), the axes, the nineteen ticks and the points, which
// are data points in colour 2.
PlotPlan data_plot_plan(const DataPlotInput& input);

}  // namespace tram
