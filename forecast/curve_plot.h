#pragma once
// The curve plot of the prediction module without the console: the plot
// settings and what follows from them, the answer checks and range hints of
// the set-up, the points of a curve through the evaluator, the furniture of
// the plot screen as a plan, the clipping of a curve at the Y range, the
// range notes and the data points. The dialogs draw what this computes.
//
// All arithmetic is single precision, in the order of the formulas. A real
// becomes a pixel by the console's rounding (round_to_int: halves away from
// zero); a real that is infinite, not a number, or beyond the 16-bit
// integers becomes no pixel at all: no data point or segment is drawn from
// it (an axis then keeps to the edge of the plot area).

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/geometry.h"
#include "common/plot_plan.h"
#include "common/shared_block.h"
#include "formula/formula.h"

namespace tram {

// The plot area: X from x_min at x = 79 to x_max at x = 319 in 240 steps,
// Y from y_max at y = 0 to y_min at y = 183.
inline constexpr int kPlotLeft = 79;
inline constexpr int kPlotRight = 319;
inline constexpr int kPlotTop = 0;
inline constexpr int kPlotBottom = 183;
inline constexpr int kPlotSteps = 240;

// The rectangle kept as plot_picture, corners included (242 x 185): the plot
// area with the ticks left of x = 79 and below y = 183.
inline constexpr Point kSavedTopLeft{78, 0};
inline constexpr Point kSavedBottomRight{319, 184};

inline constexpr int kMaxCurves = 5;
inline constexpr int kMaxPointIndex = 240;  // y_points(0..240)
inline constexpr std::array<int, 6> kResolutions{24, 10, 5, 3, 2, 1};
inline constexpr int kStartResolution = 10;
inline constexpr int kStartCurveCount = 1;

// The range hints before any data point has been looked at.
inline constexpr float kNoDataLow = 1e20f;
inline constexpr float kNoDataHigh = -1e20f;

inline constexpr const char* kAboveRangeNote = " MOST `Y' VALUES ARE GREATER THAN YMAX.";
inline constexpr const char* kBelowRangeNote = " MOST `Y' VALUES ARE LESS THAN YMIN.";
inline constexpr int kAboveRangeNoteRow = 20;  // near the bottom, where such a curve is not
inline constexpr int kBelowRangeNoteRow = 1;

using YPoints = std::array<float, kMaxPointIndex + 1>;

// ---- Settings and what follows from them

// What the set-up dialog fixes; kept while the module runs.
struct PlotSettings {
  int resolution = kStartResolution;  // pixels between computed points
  int curve_count = kStartCurveCount;
  int abscissa = 1;  // n of X(n) on the horizontal axis
  float x_min = 0.0f;
  float x_max = 0.0f;
  float y_min = 0.0f;
  float y_max = 0.0f;
  float y_span = 0.0f;  // y_max - y_min, set when the set-up ends
};

// The drawing data that follow from the settings. x_step and x_span are set
// when a first curve starts; x_step again whenever the resolution changes;
// step_count again when each further curve starts.
struct CurveScale {
  float x_step = 0.0f;  // X between two computed points
  float x_span = 0.0f;  // x_max - x_min, for the data points
  int step_count = 0;   // index of the last point of a curve
};

// resolution x (x_max - x_min) / 240, in this order.
float compute_x_step(int resolution, float x_min, float x_max);
// 240 / resolution, rounded: 10, 24, 48, 80, 120, 240 for the resolutions
// 24, 10, 5, 3, 2, 1. A resolution below 1 gives 0 (a curve of one point).
int compute_step_count(int resolution);
// The pixel column of point i: 79 + resolution x i.
int point_column(int resolution, int i);
// The scale of a first curve: x_step, x_span and step_count together.
CurveScale first_curve_scale(const PlotSettings& settings);

// ---- The set-up dialog

bool is_valid_abscissa(int abscissa, int independent_count);  // 1..independent_count
bool is_valid_curve_count(int curve_count);                   // 1..5
bool is_valid_resolution(int resolution);                     // one of kResolutions

// "VALUES ARE" with four variables or more in the final formulation (even
// for a single constant), else "VALUE IS".
std::string_view constants_wording(int variable_count);

// The value of a constant from its answer: exactly "/" takes the previous
// curve's value (0 for curve 1), anything else its leading number (0 if
// none). No answer is refused.
float constant_answer(std::string_view answer, float previous);

// The range of the original data, shown as a hint: the abscissa variable
// and the observed Y (variable independent_count + 1) over the data points.
// With no points (or no such variable in the block) the hints stay at
// 1E+20 for the lows and -1E+20 for the highs.
struct RangeHints {
  float data_x_low = kNoDataLow;
  float data_x_high = kNoDataHigh;
  float data_y_low = kNoDataLow;
  float data_y_high = kNoDataHigh;
};
RangeHints range_hints(const SharedBlock& block, int abscissa);

// ---- The points of a curve

// The fit the evaluator reads: coefficients (element k at [k-1]) and the
// intercept choice, and the formulas compiled once (without them the text
// reduction evaluates). The spans point into the block, which must outlive
// it.
struct FittedEquation {
  std::span<const float> coefficients;
  std::string_view intercept_choice;
  const CompiledFormulas* compiled = nullptr;
};
FittedEquation fitted_equation(const SharedBlock& block,
                               const CompiledFormulas* compiled = nullptr);

// Y at the X that entered_values(abscissa, case_index) holds now: every
// term into term_values(., case_index), the linear predictor, the solution
// for Y. Result in work_value, trouble in result_flag (not cleared here).
// With test_solvability the only places where the plot calls the evaluator.
void evaluate_point(FormulaState& state, const FittedEquation& fit);

// The set-up's test whether the fitted equation can be solved for Y at
// all: work_value := 1, then the solution for Y alone. Flag 1 or 2 says it
// cannot (neither depends on the value); the flag is only raised here.
void test_solvability(FormulaState& state, const CompiledFormulas* compiled = nullptr);

// Before point 0 of a first curve: result_flag := 0 and
// entered_values(abscissa, case_index) := x_min - x_step, so that the first
// advance gives x_min.
void begin_first_curve(FormulaState& state, const PlotSettings& settings, float x_step);

// Point i of the current curve (curve case_index): entered_values(abscissa,
// case_index) advances by x_step, then evaluate_point. The X of point i is
// thus reached by repeated addition from x_min. An abscissa or case outside
// the evaluator's tables raises flag 3 and changes nothing.
void compute_point(FormulaState& state, const FittedEquation& fit, int abscissa, float x_step);

// Point 0 of a further curve: result_flag := 0, entered_values(abscissa,
// case_index) := x_min, then evaluate_point without an advance.
void compute_further_first_point(FormulaState& state, const FittedEquation& fit,
                                 const PlotSettings& settings);

// ---- The plot screen

// The column of the vertical axis: 319 when x_max < 0, 79 when x_min > 0,
// else the column of X = 0.
int compute_axis_x(float x_min, float x_max);
// The row of the horizontal axis: 0 when y_max < 0, 183 when y_min > 0,
// else the row of Y = 0.
int compute_axis_y(float y_min, float y_max, float y_span);

// The ticks one tenth of the height (18.4 pixels) apart on the vertical axis,
// one pixel left of it, from J = -10 to 10 as far as they lie in 0..183.
std::vector<Point> vertical_axis_ticks(int axis_x, int axis_y);
// The ticks 24 pixels apart on the horizontal axis, one pixel below it, as
// far as they lie in 79..319.
std::vector<Point> horizontal_axis_ticks(int axis_x, int axis_y);

// "Press any key to continue..." on row 25, with its line end.
PlanText plot_bottom_line();

// The plot screen before any curve, on a cleared graphics screen: the
// left-margin caption printed from row 5 at column 1, the bottom line, whose
// line end scrolls the caption up to rows 4 to 17 before anything is drawn,
// then the two axes and the ticks of the vertical, then of the horizontal
// axis, in their order.
PlotPlan plot_screen_plan(const PlotSettings& settings);

// ---- The clipping of a curve at the Y range

// The state of one curve as it is drawn. A position that does not exist (a
// crossing of two equal values, or a real that becomes no pixel) is empty,
// and no segment is drawn to or from it.
struct CurveTrace {
  int out_balance = 0;  // +1 per point above y_max, -1 per point below y_min
  int out_run = 0;      // 0 after a point inside; +1 above, -1 below each
  std::optional<int> prev_x;
  std::optional<int> prev_y;
  std::optional<int> cur_x;
  std::optional<int> cur_y;
};

// Point 0 of a curve: a clean state, the start at x = 79 on the row of y0,
// or on the top or bottom edge when y0 lies beyond the Y range.
CurveTrace start_curve(const PlotSettings& settings, float y0);

// The segment that ends at point i >= 1, y_before and y_at being the Y of
// points i - 1 and i: its ends moved to where it meets the top or bottom
// edge, or none while the curve runs outside the plot area. The state moves
// on to point i in every case.
std::optional<Segment> clip_segment(CurveTrace& trace, const PlotSettings& settings, int i,
                                    float y_before, float y_at);

// A whole curve from its Y values (points 0 to y_points.size() - 1):
// segments[i] is the segment that ends at point i (segments[0] is none),
// trace the state after the last point.
struct TracedCurve {
  std::vector<std::optional<Segment>> segments;
  CurveTrace trace;
};
TracedCurve trace_curve(const PlotSettings& settings, std::span<const float> y_points);

// The note printed when a curve is finished: above the range at row 20 when
// out_balance > 200 / resolution, below it at row 1 when out_balance <
// -200 / resolution (real division), else none.
std::optional<PlanText> range_note(int out_balance, int resolution);

// ---- The original data points

// The pixel of a data point (x, y), or none when it lies outside the plot
// area (also when it is too far out to be an integer at all).
std::optional<Point> data_point_pixel(const PlotSettings& settings, float x_span, float x, float y);

// The data points that lie in the plot area, in their order: the abscissa
// variable against the observed Y of each point.
std::vector<Point> data_point_pixels(const SharedBlock& block, const PlotSettings& settings,
                                     float x_span);

// Those points as marks: a circle of radius 1 and the centre, in colour 2.
PlotPlan data_points_plan(const SharedBlock& block, const PlotSettings& settings, float x_span);

}  // namespace tram
