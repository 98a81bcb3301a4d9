#include "atlas/data_plot.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "common/number_format.h"

namespace tram {

namespace {

constexpr const char* kKeyLine = "E Escape  N next curve  D Data";
constexpr int kPointColour = 2;

// Left of and above the axes on their upper and left halves, right of and
// below them on the others: steps of about a fifth of the half-width and
// half-height.
constexpr Point kTicks[] = {
    {0, 99},    {31, 99},   {63, 99},   {95, 99},   {127, 99},  {191, 101}, {223, 101},
    {255, 101}, {289, 101}, {319, 101}, {159, 0},   {159, 19},  {159, 39},  {159, 59},
    {159, 79},  {161, 119}, {161, 139}, {161, 159}, {161, 179},
};

// value/max*scale as a pixel offset from the centre: the centre itself when
// there is no scale or no number.
int scaled(float value, float max, float scale, int centre, bool downwards) {
  if (!(max > 0.0f)) return centre;
  const float c = static_cast<float>(centre);
  const float p = downwards ? c - value / max * scale : value / max * scale + c;
  if (!std::isfinite(p)) return centre;
  return round_to_int(p);
}

}  // namespace

float largest_magnitude(std::span<const float> values) {
  float max = 0.0f;
  for (const float v : values) {
    if (std::fabs(v) > max) max = std::fabs(v);
  }
  return max;
}

Point data_point(float x, float y, float abscissa_max, float ordinate_max) {
  return {scaled(x, abscissa_max, 159.0f, 159, false), scaled(y, ordinate_max, 99.0f, 99, true)};
}

PlotPlan data_plot_plan(const DataPlotInput& in) {
  PlotPlan plan;
  plan.texts.push_back({2, 1, {std::string("NORMALIZED"), Tab{18}, std::string("Y")}});
  plan.texts.push_back({std::nullopt, std::nullopt, {std::string("DATA PLOT")}});
  plan.texts.push_back({25, 5, {std::string(kKeyLine)}});
  // Printed after the scroll, where it is seen.
  if (in.variable_count > 2) {
    plan.texts.push_back({14, 36, {std::string("X"), in.abscissa_choice}});
  } else {
    plan.texts.push_back({14, 38, {std::string("X")}});
  }

  plan.figures.emplace_back(Line{{{0, 100}, {319, 100}}});
  plan.figures.emplace_back(Line{{{160, 0}, {160, 191}}});  // stops above the key line
  for (const Point& t : kTicks)
    plan.figures.emplace_back(Dot{t});

  const float abscissa_max = largest_magnitude(in.abscissa);
  const float ordinate_max = largest_magnitude(in.ordinate);
  const std::size_t n = std::min(in.abscissa.size(), in.ordinate.size());
  for (std::size_t i = 0; i < n; ++i) {
    plan.figures.emplace_back(
        Dot{data_point(in.abscissa[i], in.ordinate[i], abscissa_max, ordinate_max), kPointColour});
  }
  return plan;
}

}  // namespace tram
