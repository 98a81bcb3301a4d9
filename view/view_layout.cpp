/*
 * Turns the observed and fitted values into texts, lines, ticks and marker points, all as plain
 * data. plan_view_plot finds the common range, lets the signs of its ends choose one of three
 * layouts, and derives the rest from that one ViewLayout, so that axes, ticks and points agree. In
 * the mixed layout the step count b places both axes. view_plot_plan then flattens the result into
 * a PlotPlan.
 */
#include "view/view_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/dialog.h"
#include "common/number_format.h"

namespace tram {

ViewRanges compute_view_ranges(std::span<const float> observed, std::span<const float> fitted) {
  // With no points the bounds stay reversed, low 100000 and high -100000, which
  // compute_view_layout takes as all negative.
  ViewRanges r;
  const std::size_t n = std::min(observed.size(), fitted.size());
  for (std::size_t i = 0; i < n; ++i) {
    const float o = observed[i];
    const float p = fitted[i];
    // Separate tests, not else-if, since the first value may have to replace both starting bounds.
    // A value that is not a number fails each comparison and leaves the range alone.
    if (o > r.high) r.high = o;
    if (o < r.low) r.low = o;
    if (p > r.pmax) r.pmax = p;
    if (p < r.pmin) r.pmin = p;
  }
  if (r.pmin < r.low) r.low = r.pmin;
  if (r.pmax > r.high) r.high = r.pmax;
  return r;
}

namespace {

struct RangePosition {
  int row;
  int column;
};

// "Y min = " by b in the mixed case. Row 1 column 0 for b = 8 stands off the
// screen; column 1 is the nearest cell.
constexpr RangePosition kMixedRangePositions[9] = {
    {2, 8}, {1, 12}, {22, 16}, {20, 20}, {23, 22}, {2, 4}, {1, 4}, {1, 1}, {22, 14},
};

// The grid step count below zero. The quotient is at most about 8.93, but a
// step that underflowed to 0 or an infinite range could push it out of
// 1..9 or make it undefined; 9 is the value the limit of high = 0 gives.
int steps_below_zero(float low, float step) {
  const float q = -low / step;
  // The negated test also catches a quotient that is not a number, before a cast to int that would
  // be undefined for it.
  if (!(q < 9.0f)) return 9;
  return std::clamp(static_cast<int>(std::floor(q)) + 1, 1, 9);
}

int nearest(float x) {
  return round_to_int(x);
}

}  // namespace

ViewLayout compute_view_layout(float low, float high) {
  ViewLayout l;
  l.low = low;
  l.high = high;
  l.step = std::fabs((high - low) / 10.0f);
  if (high < 0.0f) {
    l.kind = ViewCase::kAllNegative;
    l.b = 11;
    l.x0 = 290;
    l.y0 = 20;
    l.left = 0;
    l.right = 290;
    l.top = 20;
    l.bottom = 199;
    l.horizontal_ticks = 8;
    l.range_row = 23;
    l.range_column = 20;
    l.label_row = 9;
    l.label_column = 39;
    l.observed_row = 2;
    l.observed_column = 14;
    return l;
  }
  // A low of exactly 0 belongs here; a high of exactly 0 with a negative low goes on to the mixed
  // case.
  if (low >= 0.0f) {
    l.kind = ViewCase::kAllNonNegative;
    l.b = 0;
    l.x0 = 29;
    l.y0 = 167;
    l.left = 29;
    l.right = 319;
    l.top = 0;
    l.bottom = 167;
    l.horizontal_ticks = 11;
    l.range_row = 1;
    l.range_column = 7;
    l.label_row = 5;
    l.label_column = 2;
    l.observed_row = 23;
    l.observed_column = 16;
    return l;
  }
  l.kind = ViewCase::kMixed;
  // Must precede steps_below_zero, which divides by the widened step. For low = -5 and high = 5
  // the step is 1.12, the quotient about 4.46 and b = 5, so the axes cross at x0 = 159, y0 = 99.
  l.step = l.step * 1.12f;
  l.b = steps_below_zero(low, l.step);
  l.x0 = 32 * l.b - 1;
  l.y0 = 199 - 20 * l.b;
  l.left = 0;
  l.right = 319;
  l.top = 0;
  l.bottom = 199;
  l.horizontal_ticks = 10;
  l.range_row = kMixedRangePositions[l.b - 1].row;
  l.range_column = kMixedRangePositions[l.b - 1].column;
  const float x0 = static_cast<float>(l.x0);
  if (l.b <= 5) {
    l.label_row = 6 - l.b;
    l.label_column = nearest(x0 / 8.0f - 1.0f);
    l.observed_row = l.y0 / 8 + 3;
    l.observed_column = nearest(x0 / 16.0f + 15.0f);
  } else {
    l.label_row = 19 - l.b;
    l.label_column = nearest(x0 / 8.0f + 2.0f);
    l.observed_row = l.y0 / 8;
    l.observed_column = nearest(x0 / 16.0f - 5.0f);
  }
  return l;
}

std::vector<ViewText> view_texts(const ViewLayout& l) {
  std::vector<ViewText> t;
  t.push_back({l.range_row, l.range_column, "Y min = ", l.low});
  // The next line, wherever a scroll has left the cursor.
  t.push_back({std::nullopt, l.range_column, "Y max = ", l.high});
  t.push_back({l.label_row, l.label_column, "Y", std::nullopt});
  // Leaves a blank row after "Y": with the label on row 5, the letters run down rows 7 to 15.
  t.push_back({std::nullopt, std::nullopt, "", std::nullopt});
  for (const char letter : std::string("predicted")) {
    t.push_back({std::nullopt, l.label_column, std::string(1, letter), std::nullopt});
  }
  t.push_back({l.observed_row, l.observed_column, "Y observed", std::nullopt});
  return t;
}

std::vector<ViewLine> view_lines(const ViewLayout& l) {
  return {
      {{l.x0, l.top}, {l.x0, l.bottom}},
      {{l.left, l.y0}, {l.right, l.y0}},
      {{l.left, l.bottom}, {l.right, l.top}},
  };
}

std::vector<ViewPixel> view_ticks(const ViewLayout& l) {
  std::vector<ViewPixel> t;
  const int height = l.bottom - l.top + 1;
  const int width = l.right - l.left + 1;
  const auto tick_y = [&](int i) {
    return nearest(static_cast<float>(l.bottom) - static_cast<float>(height * i) / 10.0f);
  };
  const auto tick_x = [&](int j) { return nearest(static_cast<float>(width * j) / 10.0f - 1.0f); };
  t.push_back({l.x0 - 1, l.top});
  // Both pairs of loops skip step b, where the other axis crosses: in the mixed case tick_y(b) is
  // 199 - 20b, which is y0, and tick_x(b) is 32b - 1, which is x0. Ticks change sides there,
  // staying off the quadrants the perfect-fit line crosses.
  for (int i = 0; i <= l.b - 1; ++i)
    t.push_back({l.x0 + 1, tick_y(i)});
  for (int i = l.b + 1; i <= 9; ++i)
    t.push_back({l.x0 - 1, tick_y(i)});
  t.push_back({l.left, l.y0 - 1});
  for (int j = 1; j <= l.b - 1; ++j)
    t.push_back({tick_x(j), l.y0 - 1});
  for (int j = l.b + 1; j <= l.horizontal_ticks; ++j)
    t.push_back({tick_x(j), l.y0 + 1});
  return t;
}

namespace {

// numerator / denominator as a pixel offset; a scale with no extent (0/0
// at the one value it holds) or a value that is not a number gives the axis.
int scaled_pixel(float base, float numerator, float denominator, int axis) {
  if (denominator == 0.0f) return axis;
  const float v = base + numerator / denominator;
  if (std::isnan(v)) return axis;
  return nearest(v);
}

}  // namespace

// Negative values run from pixel 0 at low up to x0, the others from x0 to 320 at high, so in the
// mixed case each side of zero has its own scale. With low = 0 and high = 10, a value of 10 gives
// 29 + 291 * 10 / 10 = 320, which the clamp brings to 317.
int view_scale_x(const ViewLayout& l, float o) {
  const float x0 = static_cast<float>(l.x0);
  if (o < 0.0f) {
    const float z = l.high < 0.0f ? l.high : 0.0f;
    return scaled_pixel(0.0f, x0 * (o - l.low), z - l.low, l.x0);
  }
  const float z = l.low >= 0.0f ? l.low : 0.0f;
  return scaled_pixel(x0, static_cast<float>(320 - l.x0) * (o - z), l.high - z, l.x0);
}

// Pixel rows grow downwards, so the differences are reversed against view_scale_x. With low = 0
// and high = 10, a fitted 10 lands on 0 and a fitted 0 on y0 = 167.
int view_scale_y(const ViewLayout& l, float p) {
  const float y0 = static_cast<float>(l.y0);
  if (p < 0.0f) {
    const float z = l.high < 0.0f ? l.high : 0.0f;
    return scaled_pixel(y0, static_cast<float>(199 - l.y0) * (z - p), z - l.low, l.y0);
  }
  const float d = l.low >= 0.0f ? l.high - l.low : l.high;
  return scaled_pixel(0.0f, y0 * (l.high - p), d, l.y0);
}

ViewPixel clamp_view_point(ViewPixel p) {
  return {std::clamp(p.x, 2, 317), std::clamp(p.y, 2, 197)};
}

ViewPixel view_point(const ViewLayout& l, float observed, float fitted) {
  return clamp_view_point({view_scale_x(l, observed), view_scale_y(l, fitted)});
}

ViewPlot plan_view_plot(std::span<const float> observed, std::span<const float> fitted) {
  const ViewRanges r = compute_view_ranges(observed, fitted);
  ViewPlot plot;
  plot.layout = compute_view_layout(r.low, r.high);
  plot.texts = view_texts(plot.layout);
  plot.lines = view_lines(plot.layout);
  plot.ticks = view_ticks(plot.layout);
  const std::size_t n = std::min(observed.size(), fitted.size());
  for (std::size_t i = 0; i < n; ++i) {
    plot.points.push_back(view_point(plot.layout, observed[i], fitted[i]));
  }
  return plot;
}

PlotPlan view_plot_plan(const ViewPlot& plot) {
  PlotPlan plan;
  plan.texts.push_back({kRows, std::nullopt, {std::string(kPressAnyKeyGraphics)}});
  for (const ViewText& t : plot.texts) {
    PlanText text{t.row, t.column, {}};
    // An empty text adds no item, yet its PlanText is still pushed, which keeps the blank row.
    if (!t.text.empty()) text.items.emplace_back(t.text);
    if (t.number) text.items.emplace_back(*t.number);
    plan.texts.push_back(std::move(text));
  }
  for (const ViewLine& l : plot.lines)
    plan.figures.emplace_back(Line{l});
  for (const ViewPixel& p : plot.ticks)
    plan.figures.emplace_back(Dot{p});
  for (const ViewPixel& p : plot.points)
    plan.figures.emplace_back(Mark{p, 2, 1, 3});
  return plan;
}

}  // namespace tram
