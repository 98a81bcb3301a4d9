/*
 * Computes the points of an equation's curve and turns them into pixel positions, clipped segments
 * and drawing plans, without touching the console itself. The settings give a step size and count;
 * compute_point then moves X along in the evaluator's table and evaluates the equation there. Each
 * resulting Y goes through clip_segment, which carries a CurveTrace from one point to the next, so
 * points must be handled in order. Positions that come out as no number or too large travel as
 * empty optionals, and whatever depends on them is left out or given a fallback.
 */
#include "forecast/curve_plot.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

#include "common/dialog.h"
#include "common/number_format.h"
#include "common/screen.h"

namespace tram {

namespace {

constexpr float kLeftColumn = static_cast<float>(kPlotLeft);
constexpr float kColumnScale = static_cast<float>(kPlotSteps);
constexpr float kRowScale = static_cast<float>(kPlotBottom);

// A real as a pixel: rounded, or none when it is no number, infinite, or
// beyond the 16-bit integers that the console's positions are.
std::optional<int> pixel(float v) {
  // Written as a negated range test because both comparisons are false for a NaN, which must also
  // end up as none. It has to precede the rounding, which yields an int.
  if (!(v > -32768.5f && v < 32767.5f)) return std::nullopt;
  return round_to_int(v);
}

float real(int i) {
  return static_cast<float>(i);
}

// The row of a Y inside the range: (y_max - Y) / y_span x 183.
std::optional<int> row_of(const PlotSettings& s, float y) {
  // With y_max 10 and y_span 10, a Y of 2.5 gives 7.5 / 10 x 183 = 137.25, row 137. A zero span
  // gives an infinity or a NaN, which pixel turns into none.
  return pixel((s.y_max - y) / s.y_span * kRowScale);
}

// Where the segment from point i - 1 to point i meets the top or bottom
// edge: resolution x ((i - 1) + numerator / denominator) + 79. Two equal
// values have no crossing.
std::optional<int> crossing(int resolution, int i, float numerator, float denominator) {
  if (denominator == 0.0f) return std::nullopt;
  // With resolution 4, i = 3, Y going from 8 to 12 and y_max 10, the fraction is 2 / 4, so the
  // column is 4 x (2 + 0.5) + 79 = 89.
  return pixel(real(resolution) * (real(i - 1) + numerator / denominator) + kLeftColumn);
}

// X(abscissa) of the current curve in the evaluator's table, or none when
// either index lies outside it (column 0 is no variable).
float* abscissa_value(FormulaState& state, int abscissa) {
  if (abscissa < 1 || static_cast<std::size_t>(abscissa) >= state.entered_values.size())
    return nullptr;
  if (state.case_index < 0 || state.case_index >= kCaseCount) return nullptr;
  // Points into the state itself, so callers that write through it change the X of the current
  // curve in place.
  return &state.entered_values[static_cast<std::size_t>(abscissa)]
                              [static_cast<std::size_t>(state.case_index)];
}

// Variable v (1-based) of the block's original data, empty when the block
// has no such variable.
std::span<const float> original_variable(const SharedBlock& block, int v) {
  if (v < 1 || static_cast<std::size_t>(v) > block.original_data.size()) return {};
  const std::vector<float>& values = block.original_data[static_cast<std::size_t>(v - 1)];
  // A negative point_count is raised to 0 before the cast, which would otherwise make it huge. The
  // span refers to the block's own storage, so the block must outlive it.
  const std::size_t n =
      std::min(values.size(), static_cast<std::size_t>(std::max<int>(block.point_count, 0)));
  return std::span<const float>(values).first(n);
}

}  // namespace

// ---- Settings and what follows from them

float compute_x_step(int resolution, float x_min, float x_max) {
  // One step covers `resolution` columns out of kPlotSteps, which matches the spacing that
  // point_column gives the points.
  return real(resolution) * (x_max - x_min) / kColumnScale;
}

int compute_step_count(int resolution) {
  // Keeps the division below away from zero; with 0 steps a curve consists of point 0 alone.
  if (resolution < 1) return 0;
  return round_to_int(kColumnScale / real(resolution));
}

int point_column(int resolution, int i) {
  // In long arithmetic: a resolution that is not one of the six cannot
  // overflow.
  const long long x = kPlotLeft + static_cast<long long>(resolution) * i;
  return static_cast<int>(
      std::clamp<long long>(x, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

CurveScale first_curve_scale(const PlotSettings& s) {
  return {compute_x_step(s.resolution, s.x_min, s.x_max), s.x_max - s.x_min,
          compute_step_count(s.resolution)};
}

// ---- The set-up dialog

bool is_valid_abscissa(int abscissa, int independent_count) {
  return abscissa >= 1 && abscissa <= independent_count;
}

bool is_valid_curve_count(int curve_count) {
  return curve_count >= 1 && curve_count <= kMaxCurves;
}

// Only the listed resolutions pass, but the functions that compute with one do not rely on this
// check: compute_step_count returns 0 below 1, and point_column clamps its result.
bool is_valid_resolution(int resolution) {
  return std::find(kResolutions.begin(), kResolutions.end(), resolution) != kResolutions.end();
}

std::string_view constants_wording(int variable_count) {
  return variable_count >= 4 ? "VALUES ARE" : "VALUE IS";
}

float constant_answer(std::string_view answer, float previous) {
  // Only an answer that is exactly one slash keeps the previous value; anything else, even a slash
  // with a space, goes to the number conversion.
  if (answer == "/") return previous;
  return text_to_number(answer);
}

RangeHints range_hints(const SharedBlock& block, int abscissa) {
  // The initial values of RangeHints remain when a variable is absent or has no points. A NaN
  // fails both comparisons and so never becomes a limit.
  RangeHints h;
  for (const float x : original_variable(block, abscissa)) {
    if (x > h.data_x_high) h.data_x_high = x;
    if (x < h.data_x_low) h.data_x_low = x;
  }
  // The dependent variable is stored directly after the independent ones, hence number
  // independent_count + 1.
  for (const float y : original_variable(block, block.independent_count + 1)) {
    if (y > h.data_y_high) h.data_y_high = y;
    if (y < h.data_y_low) h.data_y_low = y;
  }
  return h;
}

// ---- The points of a curve

FittedEquation fitted_equation(const SharedBlock& block, const CompiledFormulas* compiled) {
  return {block.coefficients, block.intercept_choice, compiled};
}

void evaluate_point(FormulaState& state, const FittedEquation& fit) {
  // A null pointer selects the evaluation without compiled formulas; the result is left in the
  // state either way.
  if (fit.compiled) {
    evaluate_case(state, *fit.compiled, fit.coefficients, fit.intercept_choice);
  } else {
    evaluate_case(state, fit.coefficients, fit.intercept_choice);
  }
}

void test_solvability(FormulaState& state, const CompiledFormulas* compiled) {
  // A sample value for the inversion, which is run alone, without evaluating the equation. Nothing
  // is returned, so the outcome has to be read from the state.
  state.work_value = 1.0f;
  if (compiled) {
    compiled->invert_dependent(state);
  } else {
    invert_dependent(state);
  }
}

void begin_first_curve(FormulaState& state, const PlotSettings& settings, float x_step) {
  state.result_flag = kFlagNone;
  // Starts one step early because compute_point adds the step before it evaluates: with x_min 0
  // and a step of 0.5, X begins at -0.5 and point 0 falls on 0. An invalid abscissa writes nothing
  // here and is flagged by compute_point.
  if (float* x = abscissa_value(state, settings.abscissa)) *x = settings.x_min - x_step;
}

void compute_point(FormulaState& state, const FittedEquation& fit, int abscissa, float x_step) {
  // X accumulates from call to call, so this must run exactly once per point, in order. Drawing
  // can resume at the point after the last one computed because X still stands there.
  float* x = abscissa_value(state, abscissa);
  if (!x) {
    state.result_flag = kFlagUndefined;
    return;
  }
  *x = *x + x_step;
  evaluate_point(state, fit);
}

void compute_further_first_point(FormulaState& state, const FittedEquation& fit,
                                 const PlotSettings& settings) {
  // Clears what the previous curve left in the flag. X is then set straight to x_min and not a
  // step before it, so the next compute_point yields point 1.
  state.result_flag = kFlagNone;
  float* x = abscissa_value(state, settings.abscissa);
  if (!x) {
    state.result_flag = kFlagUndefined;
    return;
  }
  *x = settings.x_min;
  evaluate_point(state, fit);
}

// ---- The plot screen

int compute_axis_x(float x_min, float x_max) {
  // A range wholly below zero puts the axis on the right edge, the side nearest to zero; one
  // wholly above puts it on the left.
  if (x_max < 0.0f) return kPlotRight;
  if (x_min > 0.0f) return kPlotLeft;
  // x_min <= 0 <= x_max puts X = 0 in the area; a range beyond the reals
  // that leaves no number gives the left edge.
  return std::clamp(pixel(x_min / (x_min - x_max) * kColumnScale + kLeftColumn).value_or(kPlotLeft),
                    kPlotLeft, kPlotRight);
}

int compute_axis_y(float y_min, float y_max, float y_span) {
  if (y_max < 0.0f) return kPlotTop;
  if (y_min > 0.0f) return kPlotBottom;
  // Rows grow downwards: y_min -10 with y_span 40 gives -0.25 x 183 + 183 = 137.25, row 137, while
  // y_min 0 gives the bottom row. A quotient that is no number also falls back to the bottom.
  return std::clamp(pixel(y_min / y_span * kRowScale + kRowScale).value_or(kPlotBottom), kPlotTop,
                    kPlotBottom);
}

std::vector<Point> vertical_axis_ticks(int axis_x, int axis_y) {
  std::vector<Point> ticks;
  for (int j = -10; j <= 10; ++j) {
    // Each tick is rounded from the axis itself, so errors do not add up along the row of ticks.
    // From axis_y 137, j = -1 gives 118.6, row 119; j = 3 gives 192.2 and is dropped as below the
    // area.
    const int t = round_to_int(real(axis_y) + 18.4f * real(j));
    if (t >= kPlotTop && t <= kPlotBottom) ticks.push_back({axis_x - 1, t});
  }
  return ticks;
}

std::vector<Point> horizontal_axis_ticks(int axis_x, int axis_y) {
  std::vector<Point> ticks;
  for (int j = -10; j <= 10; ++j) {
    // Ticks run both ways because the axis may lie anywhere in the area. With the axis at column
    // 79, j = 1 gives 103, and the negative j fall left of the area and are dropped.
    const int t = axis_x + 24 * j;
    if (t >= kPlotLeft && t <= kPlotRight) ticks.push_back({t, axis_y + 1});
  }
  return ticks;
}

PlanText plot_bottom_line() {
  return {kRows, std::nullopt, {std::string(kPressAnyKeyGraphics)}};
}

PlotPlan plot_screen_plan(const PlotSettings& s) {
  PlotPlan plan;
  const std::vector<PrintItems> caption = {
      {"Plot of"},    {"untrans-"},  {"formed"},
      {"dependent"},  {"variable,"}, {"`Y' on"},
      {"vertical"},   {"axis,"},     {"against"},
      {"untrans-"},   {"formed"},    {std::string("X("), s.abscissa, std::string(") on")},
      {"horizontal"}, {"axis."},
  };
  // The caption takes one row per entry, from row 5 to row 18, in column 1.
  int row = 5;
  for (const PrintItems& line : caption)
    plan.texts.push_back({row++, 1, line});
  plan.texts.push_back(plot_bottom_line());

  const int axis_x = compute_axis_x(s.x_min, s.x_max);
  const int axis_y = compute_axis_y(s.y_min, s.y_max, s.y_span);
  plan.figures.emplace_back(Line{{{axis_x, kPlotTop}, {axis_x, kPlotBottom}}});
  plan.figures.emplace_back(Line{{{kPlotLeft, axis_y}, {kPlotRight, axis_y}}});
  for (const Point& p : vertical_axis_ticks(axis_x, axis_y))
    plan.figures.emplace_back(Dot{p});
  for (const Point& p : horizontal_axis_ticks(axis_x, axis_y))
    plan.figures.emplace_back(Dot{p});
  return plan;
}

// ---- The clipping of a curve at the Y range

CurveTrace start_curve(const PlotSettings& s, float y0) {
  // out_balance counts points above the range minus points below it over the whole curve, while
  // out_run follows only the current stretch outside. A NaN fails both comparisons and leaves
  // prev_y empty, so no segment starts from it.
  CurveTrace t;
  t.out_balance = 0;
  t.prev_x = kPlotLeft;
  if (y0 > s.y_max) {
    t.out_balance = 1;
    t.prev_y = kPlotTop;
    t.out_run = 1;
  } else if (y0 < s.y_min) {
    t.out_balance = -1;
    t.prev_y = kPlotBottom;
    t.out_run = -1;
  } else {
    t.prev_y = row_of(s, y0);
    t.out_run = 0;
  }
  return t;
}

std::optional<Segment> clip_segment(CurveTrace& t, const PlotSettings& s, int i, float y_before,
                                    float y_at) {
  // Expects i to rise by one from call to call and y_before to be the last call's y_at, since t
  // still holds that point's position.
  const int r = s.resolution;
  t.cur_x = point_column(r, i);
  if (y_at > s.y_max) {
    t.out_balance += 1;
    t.cur_y = kPlotTop;
    t.out_run += 1;
    t.cur_x = crossing(r, i, s.y_max - y_before, y_at - y_before);
  } else if (y_at < s.y_min) {
    t.out_balance -= 1;
    t.cur_y = kPlotBottom;
    t.out_run -= 1;
    t.cur_x = crossing(r, i, s.y_min - y_before, y_at - y_before);
  } else {
    t.cur_y = row_of(s, y_at);
    t.out_run = 0;
  }

  std::optional<Segment> segment;
  // From a point inside, the first point above makes out_run 1 and its segment ends at the edge; a
  // second makes it 2 and nothing is drawn. On re-entry prev_y already holds the edge row, so only
  // prev_x is replaced: Y from 12 to 8 with y_max 10, resolution 4 and i = 3 enters at column 89.
  if (t.out_run <= 1 && t.out_run >= -1) {
    // The segment enters through the edge that point i - 1 lies beyond.
    if (y_before > s.y_max) t.prev_x = crossing(r, i, y_before - s.y_max, y_before - y_at);
    if (y_before < s.y_min) t.prev_x = crossing(r, i, y_before - s.y_min, y_before - y_at);
    if (t.prev_x && t.prev_y && t.cur_x && t.cur_y)
      segment = Segment{{*t.prev_x, *t.prev_y}, {*t.cur_x, *t.cur_y}};
  }
  // Carried over even when no segment came out. An end without a position therefore also
  // suppresses the segment that would start there, unless a crossing replaces it.
  t.prev_x = t.cur_x;
  t.prev_y = t.cur_y;
  return segment;
}

TracedCurve trace_curve(const PlotSettings& s, std::span<const float> y_points) {
  TracedCurve curve;
  if (y_points.empty()) return curve;
  curve.trace = start_curve(s, y_points[0]);
  // Point 0 ends no segment; the empty entry keeps segments[i] matched with the segment ending at
  // y_points[i].
  curve.segments.emplace_back(std::nullopt);
  for (std::size_t i = 1; i < y_points.size(); ++i) {
    curve.segments.push_back(
        clip_segment(curve.trace, s, static_cast<int>(i), y_points[i - 1], y_points[i]));
  }
  return curve;
}

std::optional<PlanText> range_note(int out_balance, int resolution) {
  // At resolution 4 the limit is 50, so a balance of 51 brings the note and 50 does not. Points
  // above and below cancel out in the balance.
  const float limit = 200.0f / real(resolution);
  if (real(out_balance) > limit) {
    return PlanText{kAboveRangeNoteRow, 1, {std::string(kAboveRangeNote)}};
  }
  if (real(out_balance) < -limit) {
    return PlanText{kBelowRangeNoteRow, 1, {std::string(kBelowRangeNote)}};
  }
  return std::nullopt;
}

// ---- The original data points

std::optional<Point> data_point_pixel(const PlotSettings& s, float x_span, float x, float y) {
  const std::optional<int> px = pixel((x - s.x_min) / x_span * kColumnScale + kLeftColumn);
  const std::optional<int> py = row_of(s, y);
  if (!px || !py) return std::nullopt;
  // Unlike the curve, a data point beyond the area is dropped and not moved to the edge. The test
  // uses rounded pixels, so a value a fraction of a pixel outside can still show on the border.
  if (*px > kPlotRight || *px < kPlotLeft || *py > kPlotBottom || *py < kPlotTop)
    return std::nullopt;
  return Point{*px, *py};
}

std::vector<Point> data_point_pixels(const SharedBlock& block, const PlotSettings& s,
                                     float x_span) {
  const std::span<const float> xs = original_variable(block, s.abscissa);
  const std::span<const float> ys = original_variable(block, block.independent_count + 1);
  std::vector<Point> points;
  // Stops at the shorter variable, so each X has its Y; if either variable is absent, there are no
  // points.
  for (std::size_t p = 0; p < std::min(xs.size(), ys.size()); ++p) {
    if (const std::optional<Point> at = data_point_pixel(s, x_span, xs[p], ys[p]))
      points.push_back(*at);
  }
  return points;
}

PlotPlan data_points_plan(const SharedBlock& block, const PlotSettings& s, float x_span) {
  // Holds figures only, as it is drawn over the saved picture, which already has the axes.
  PlotPlan plan;
  for (const Point& p : data_point_pixels(block, s, x_span))
    plan.figures.emplace_back(Mark{p, 1, 0, 2});
  return plan;
}

}  // namespace tram
