/*
 * Checks how a fitted equation becomes a curve on the plot screen. The settings give a step count
 * and an X step, the evaluator computes one Y after another into a FormulaState, and trace_curve
 * turns the Y values into pixel segments clipped at the Y range. Its CurveTrace carries the last
 * pixel and the counts of points outside from one point to the next, and range_note reads the
 * final balance. Captions, axes and data points are built as plans first, so most checks need no
 * console, and draw_plan puts a plan on the screen. Curves use columns 79 to 319 and rows 0 to
 * 183.
 */
#include "forecast/curve_plot.h"

#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/console.h"
#include "common/screen.h"

namespace tram {

// Readable failure messages for the pixel types.
void PrintTo(const Point& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}
// The test library finds PrintTo through the namespace of the argument's type, so both functions
// stand in tram and outside the unnamed namespace.
void PrintTo(const Segment& s, std::ostream* os) {
  PrintTo(s.from, os);
  *os << "-";
  PrintTo(s.to, os);
}

namespace {

// Used where a value cannot be placed on the screen. A NaN fails every ordered comparison, so a
// range check written as "outside if less or greater" would let it through.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Y from 0 (row 183) to 10 (row 0): the row of 5 is 91.5, rounded to 92.
PlotSettings unit_range(int resolution = 10) {
  PlotSettings s;
  s.resolution = resolution;
  s.x_min = 0.0f;
  s.x_max = 10.0f;
  s.y_min = 0.0f;
  s.y_max = 10.0f;
  // The span is a field of its own and does not follow the limits. A test that changes y_min or
  // y_max has to set it again.
  s.y_span = s.y_max - s.y_min;
  return s;
}

// Integers are put in angle brackets, so that an item printed as a number can be told from digits
// inside a text. Items of other kinds are skipped.
std::string text_of(const PrintItems& items) {
  std::string out;
  for (const PrintItem& item : items) {
    if (const auto* t = std::get_if<std::string>(&item)) out += *t;
    if (const auto* i = std::get_if<int>(&item)) out += "<" + std::to_string(*i) + ">";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Settings and what follows from them

TEST(CurveScale, StepCountOfEachResolutionEndsTheCurveAtTheRightEdge) {
  // Each pair multiplies to 240, the distance from column 79 to column 319, so the last step ends
  // exactly on the right edge: 80 steps of 3 pixels, for example.
  const std::map<int, int> step_counts = {{24, 10}, {10, 24}, {5, 48}, {3, 80}, {2, 120}, {1, 240}};
  for (const auto& [resolution, steps] : step_counts) {
    EXPECT_EQ(compute_step_count(resolution), steps) << resolution;
    EXPECT_EQ(point_column(resolution, 0), 79) << resolution;
    EXPECT_EQ(point_column(resolution, steps), 319) << resolution;
  }
  EXPECT_EQ(compute_step_count(0), 0);  // no division by zero
}

TEST(CurveScale, XStepIsEvaluatedInTheOrderWritten) {
  // resolution x (x_max - x_min) / 240 in single precision. The expected
  // values were computed apart from this code with each step rounded to
  // single precision; the other orders of the same formula give others
  // (0x1.aaaaacp-3 for resolution x ((x_max - x_min) / 240) in the first
  // row, 0x1.eb851cp-5 for (x_max - x_min) / (240 / resolution) in the
  // second).
  struct Case {
    int resolution;
    float x_min;
    float x_max;
    float x_step;
  };
  // The hexadecimal literals give the expected singles to the last bit, and the comparison is
  // exact. A tolerance would hide a change in the order of the operations.
  const Case cases[] = {
      {10, -1.7f, 3.3f, 0x1.aaaaaap-3f},
      {24, 0.1f, 0.7f, 0x1.eb851ep-5f},
      {24, 0.0f, 1.0f, 0x1.99999ap-4f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compute_x_step(c.resolution, c.x_min, c.x_max), c.x_step) << c.resolution;
    PlotSettings s;
    s.resolution = c.resolution;
    s.x_min = c.x_min;
    s.x_max = c.x_max;
    // The scale kept for the first curve must hold the same step as the direct computation, not
    // one worked out a second way.
    const CurveScale scale = first_curve_scale(s);
    EXPECT_EQ(scale.x_step, c.x_step);
    EXPECT_EQ(scale.x_span, c.x_max - c.x_min);
    EXPECT_EQ(scale.step_count, compute_step_count(c.resolution));
  }
}

TEST(CurveScale, ResolutionTenDrawsTwentyFivePointsAtColumns79To319) {
  // 24 steps of 10 pixels join 25 points.
  const PlotSettings s = unit_range(10);
  const std::vector<float> flat(25, 5.0f);
  const TracedCurve curve = trace_curve(s, flat);
  ASSERT_EQ(curve.segments.size(), 25u);
  // Entry i is the segment that ends at point i. Point 0 has nothing before it, so its entry is
  // empty, yet it is kept so that indices of points and segments agree.
  EXPECT_FALSE(curve.segments[0]);
  int x = 79;
  for (int i = 1; i <= 24; ++i) {
    ASSERT_TRUE(curve.segments[i]) << i;
    EXPECT_EQ(*curve.segments[i], (Segment{{x, 92}, {x + 10, 92}})) << i;
    x += 10;
  }
  EXPECT_EQ(x, 319);
}

// ---------------------------------------------------------------------------
// The set-up dialog

TEST(CurveSetup, AnswerChecks) {
  // Both ends of the range 1 to 5 are tried, and then their neighbours outside it.
  for (const int n : {1, 5})
    EXPECT_TRUE(is_valid_curve_count(n)) << n;
  for (const int n : {0, 6, -1})
    EXPECT_FALSE(is_valid_curve_count(n)) << n;
  for (const int r : {24, 10, 5, 3, 2, 1})
    EXPECT_TRUE(is_valid_resolution(r)) << r;
  // 12 and 240 divide 240 without remainder and are refused all the same: the accepted resolutions
  // are a fixed list, not every divisor.
  for (const int r : {7, 0, -1, 240, 12})
    EXPECT_FALSE(is_valid_resolution(r)) << r;
  EXPECT_TRUE(is_valid_abscissa(1, 3));
  EXPECT_TRUE(is_valid_abscissa(3, 3));
  EXPECT_FALSE(is_valid_abscissa(0, 3));
  EXPECT_FALSE(is_valid_abscissa(4, 3));
}

TEST(CurveSetup, WordingFollowsTheVariableCount) {
  // The wording changes between 3 and 4; the smallest count, 2, still gets the singular.
  EXPECT_EQ(constants_wording(2), "VALUE IS");
  EXPECT_EQ(constants_wording(3), "VALUE IS");
  EXPECT_EQ(constants_wording(4), "VALUES ARE");
  EXPECT_EQ(constants_wording(20), "VALUES ARE");
}

TEST(CurveSetup, ConstantAnswers) {
  struct Case {
    const char* answer;
    float previous;
    float value;
  };
  // The repeat sign has to be the whole answer. Text that is no number, and an empty answer, give
  // 0 and not the previous value, so 7 must not show up in those cases.
  const Case cases[] = {
      {"/", 2.5f, 2.5f},  // the previous curve's value
      {"/", 0.0f, 0.0f},  // curve 1: nothing before it
      {"2.5E1", 7.0f, 25.0f}, {"-3", 7.0f, -3.0f},
      {"ABC", 7.0f, 0.0f},  // no number: 0, without complaint
      {"//", 7.0f, 0.0f},   // only exactly "/" repeats
      {"/5", 7.0f, 0.0f},     {"", 7.0f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(constant_answer(c.answer, c.previous), c.value) << c.answer;
}

TEST(CurveSetup, RangeHintsOfTheAbscissaAndTheObservedY) {
  // Rows of original_data count from 0 and the variables from 1: abscissa 2 is row 1, and Y is the
  // last row. The large values in row 0 would show at once if the wrong row were read.
  SharedBlock block = SharedBlock::sized(3, 2, 3);
  block.original_data[0] = {100.0f, -100.0f, 50.0f};  // X(1): not the abscissa
  block.original_data[1] = {4.0f, -2.5f, 3.0f};       // X(2)
  block.original_data[2] = {7.0f, 9.0f, -1.0f};       // Y
  const RangeHints h = range_hints(block, 2);
  EXPECT_EQ(h.data_x_low, -2.5f);
  EXPECT_EQ(h.data_x_high, 4.0f);
  EXPECT_EQ(h.data_y_low, -1.0f);
  EXPECT_EQ(h.data_y_high, 9.0f);

  // One point: low and high are that point.
  block.point_count = 1;
  const RangeHints one = range_hints(block, 1);
  EXPECT_EQ(one.data_x_low, 100.0f);
  EXPECT_EQ(one.data_x_high, 100.0f);

  // No points, or an abscissa the block does not have: the starting bounds.
  for (const int abscissa : {1, 9}) {
    SharedBlock empty = SharedBlock::sized(3, 2, 0);
    const RangeHints none = range_hints(empty, abscissa);
    // The search starts with low at 1e20 and high at -1e20, so that the first value replaces both.
    // A low above its high therefore tells the caller that nothing was found.
    EXPECT_EQ(none.data_x_low, 1e20f);
    EXPECT_EQ(none.data_x_high, -1e20f);
    EXPECT_EQ(none.data_y_low, 1e20f);
    EXPECT_EQ(none.data_y_high, -1e20f);
  }
}

// ---------------------------------------------------------------------------
// The points of a curve

// Y = 1 + 2 X(1): term 1 is X(1), the dependent formula Y itself.
struct LinearFit {
  LinearFit() : state(2, 1) {
    // Formula 1 belongs to the term and the last formula, here 2, to Y; index 0 is not used.
    state.formulas[1] = "\\1\\M";
    state.formulas[2] = "\\2\\M";
  }
  FormulaState state;
  std::vector<float> coefficients = {1.0f, 2.0f};
  // Declared after coefficients, because its initialiser uses them and members are built in the
  // order of declaration.
  FittedEquation fit{coefficients, ""};
};

TEST(CurvePoints, XIsReachedByRepeatedAdditionFromXMin) {
  LinearFit f;
  PlotSettings s;
  s.resolution = 1;
  s.x_min = 0.1f;
  s.x_max = 0.7f;
  const CurveScale scale = first_curve_scale(s);
  f.state.case_index = 1;
  f.state.result_flag = kFlagUndefined;  // an earlier curve's failure
  // Places X one step before x_min, since compute_point adds the step before it evaluates. It also
  // clears the flag an earlier curve may have left.
  begin_first_curve(f.state, s, scale.x_step);
  EXPECT_EQ(f.state.result_flag, kFlagNone);

  // The reference goes through the same single-precision additions as the code. Starting it at
  // x_min would not do: subtracting the step and adding it again need not return the same last
  // bit.
  float x = s.x_min - scale.x_step;
  int differs_from_product = 0;
  // The upper bound is included: 240 steps at resolution 1 make 241 points.
  for (int i = 0; i <= scale.step_count; ++i) {
    compute_point(f.state, f.fit, s.abscissa, scale.x_step);
    x += scale.x_step;
    // An ASSERT, because once the two sums differ, the following points would mostly repeat the
    // same failure.
    ASSERT_EQ(f.state.entered_values[1][1], x) << i;
    EXPECT_EQ(f.state.work_value, 2.0f * x + 1.0f) << i;
    EXPECT_EQ(f.state.result_flag, kFlagNone);
    // The product is formed in double precision and rounded once. Counting the points where it
    // differs proves that these limits really expose a change from adding to multiplying.
    if (x !=
        static_cast<float>(static_cast<double>(s.x_min) + i * static_cast<double>(scale.x_step)))
      ++differs_from_product;
  }
  // The fixture tells repeated addition from x_min + I x x_step apart.
  EXPECT_GT(differs_from_product, 0);
  // Other curves keep their values.
  EXPECT_EQ(f.state.entered_values[1][2], 0.0f);
}

TEST(CurvePoints, FurtherCurveStartsAtXMinWithItsOwnConstants) {
  // Y = X(1) + X(2), the abscissa X(2), curve 2 with X(1) = 3.
  FormulaState state(3, 2);
  // Terms 1 and 2 are X(1) and X(2) as they stand, and formula 3 is Y. With the coefficients 0, 1,
  // 1 the result is their plain sum.
  state.formulas[1] = "\\1\\M";
  state.formulas[2] = "\\2\\M";
  state.formulas[3] = "\\3\\M";
  const std::vector<float> coefficients = {0.0f, 1.0f, 1.0f};
  const FittedEquation fit{coefficients, ""};
  PlotSettings s;
  s.abscissa = 2;
  s.x_min = 1.5f;
  // The second index of the value tables is the curve, the first the variable or term. The
  // constant for curve 2 is stored before the call, which must leave it alone.
  state.case_index = 2;
  state.entered_values[1][2] = 3.0f;
  state.entered_values[2][2] = 99.0f;  // left by the curve drawn before
  state.result_flag = kFlagUndefined;

  // The 99 is replaced by x_min itself, 1.5, without a step: Y = 3 + 1.5 = 4.5. The first curve
  // differs here, as it comes to its first point by an addition.
  compute_further_first_point(state, fit, s);
  EXPECT_EQ(state.result_flag, kFlagNone);
  EXPECT_EQ(state.entered_values[2][2], 1.5f);  // no advance
  EXPECT_EQ(state.work_value, 4.5f);
  EXPECT_EQ(state.term_values[1][2], 3.0f);
  EXPECT_EQ(state.term_values[2][2], 1.5f);

  // From here on a further curve advances like the first: 1.5 + 0.25 = 1.75 and Y = 4.75. These
  // numbers are exact in binary, so exact comparison is fair.
  compute_point(state, fit, s.abscissa, 0.25f);
  EXPECT_EQ(state.entered_values[2][2], 1.75f);
  EXPECT_EQ(state.work_value, 4.75f);
  EXPECT_EQ(state.entered_values[2][1], 0.0f);  // curve 1 untouched
}

TEST(CurvePoints, UndefinedValuesAndIndicesOutsideTheTables) {
  LinearFit f;
  f.state.formulas[1] = "\\1\\MD";  // 1 / X(1)
  PlotSettings s;
  // The curve starts at X = 0, where the term 1 / X(1) has no value. The evaluator reports this
  // through the flag, not by an exception.
  s.x_min = 0.0f;
  f.state.case_index = 1;
  compute_further_first_point(f.state, f.fit, s);
  EXPECT_EQ(f.state.result_flag, kFlagUndefined);

  // An abscissa or a curve outside the evaluator's tables changes nothing.
  LinearFit g;
  g.state.case_index = 1;
  // Variable 5 does not exist in this state. The flag reports that, too, so a caller has one thing
  // to test after computing a point.
  compute_point(g.state, g.fit, 5, 1.0f);
  EXPECT_EQ(g.state.result_flag, kFlagUndefined);
  // Cleared by hand, so that the next check cannot pass on the flag left by the call before.
  g.state.result_flag = kFlagNone;
  g.state.case_index = 7;
  compute_point(g.state, g.fit, 1, 1.0f);
  EXPECT_EQ(g.state.result_flag, kFlagUndefined);
  PlotSettings outside;
  outside.abscissa = 0;
  compute_further_first_point(g.state, g.fit, outside);
  EXPECT_EQ(g.state.result_flag, kFlagUndefined);
  // Beginning a curve computes no value, so it clears the flag even for abscissa 0. The calls that
  // compute a point are the ones that raise it.
  begin_first_curve(g.state, outside, 1.0f);
  EXPECT_EQ(g.state.result_flag, kFlagNone);
}

// ---------------------------------------------------------------------------
// The plot screen

TEST(CurveScreen, AxisPlacement) {
  struct Case {
    float low;
    float high;
    int axis_x;
    int axis_y;
  };
  const Case cases[] = {
      {1.0f, 2.0f, 79, 183},      // all positive: left and bottom edges
      {-2.0f, -1.0f, 319, 0},     // all negative: right and top edges
      {0.0f, 5.0f, 79, 183},      // zero at the low end
      {-5.0f, 0.0f, 319, 0},      // zero at the high end
      {-10.0f, 30.0f, 139, 137},  // a quarter of the way: 79 + 60; 183 - 45.75
  };
  // The axis stands where the other variable is zero. When zero lies outside the range, the axis
  // goes to the edge nearest to it, so it is visible in each case.
  for (const Case& c : cases) {
    EXPECT_EQ(compute_axis_x(c.low, c.high), c.axis_x) << c.low << " " << c.high;
    EXPECT_EQ(compute_axis_y(c.low, c.high, c.high - c.low), c.axis_y) << c.low << " " << c.high;
  }
  // The rounding of halves, away from zero: 79.5 + 1 and 152.5 + 0.5.
  EXPECT_EQ(compute_axis_x(-3.0f, 477.0f), 81);       // 3 / 480 x 240 + 79 = 80.5
  // Rounding halves to the even neighbour would give 152 here and 80 in the line above, so the two
  // cases tell the rounding rules apart.
  EXPECT_EQ(compute_axis_y(-1.0f, 5.0f, 6.0f), 153);  // -1 / 6 x 183 + 183 = 152.5
  // A range beyond the reals leaves no number: still an edge, no crash.
  EXPECT_EQ(compute_axis_x(-kInf, kInf), 79);
  // Infinity divided by infinity is no number, and turning that into an int has no defined result
  // in C++. The left and bottom edges are the fallback.
  EXPECT_EQ(compute_axis_y(-kInf, kInf, kInf), 183);
}

TEST(CurveScreen, TicksInTheirOrder) {
  // The rows fit a spacing of 18.4 counted from the crossing with the other axis: 183 - 18.4 =
  // 164.6 gives 165, and 183 - 4 x 18.4 = 109.4 gives 109. They are listed from the top down, one
  // column left of the axis.
  EXPECT_EQ(vertical_axis_ticks(79, 183), (std::vector<Point>{{78, 17},
                                                              {78, 36},
                                                              {78, 54},
                                                              {78, 73},
                                                              {78, 91},
                                                              {78, 109},
                                                              {78, 128},
                                                              {78, 146},
                                                              {78, 165},
                                                              {78, 183}}));
  // An axis crossing inside the area has ticks on both sides of it, counted from row 137: seven
  // steps up, 137 - 128.8 = 8.2, give row 8, and two steps down, 173.8, give row 174.
  EXPECT_EQ(vertical_axis_ticks(159, 137), (std::vector<Point>{{158, 8},
                                                               {158, 27},
                                                               {158, 45},
                                                               {158, 63},
                                                               {158, 82},
                                                               {158, 100},
                                                               {158, 119},
                                                               {158, 137},
                                                               {158, 155},
                                                               {158, 174}}));
  // Counted down from row 0. The tenth step would reach 184, below the last row 183, so the list
  // ends at 166.
  EXPECT_EQ(vertical_axis_ticks(319, 0), (std::vector<Point>{{318, 0},
                                                             {318, 18},
                                                             {318, 37},
                                                             {318, 55},
                                                             {318, 74},
                                                             {318, 92},
                                                             {318, 110},
                                                             {318, 129},
                                                             {318, 147},
                                                             {318, 166}}));
  // Horizontal ticks stand 24 columns apart, a tenth of the width, one row below the axis. With
  // the crossing on an edge both ends are hit, which gives 11 ticks instead of 10.
  EXPECT_EQ(horizontal_axis_ticks(79, 183), (std::vector<Point>{{79, 184},
                                                                {103, 184},
                                                                {127, 184},
                                                                {151, 184},
                                                                {175, 184},
                                                                {199, 184},
                                                                {223, 184},
                                                                {247, 184},
                                                                {271, 184},
                                                                {295, 184},
                                                                {319, 184}}));
  // Two steps left of column 139 is 91; a third would be 67, outside the area. On the right 307 is
  // the last, as 331 lies beyond 319.
  EXPECT_EQ(horizontal_axis_ticks(139, 0), (std::vector<Point>{{91, 1},
                                                               {115, 1},
                                                               {139, 1},
                                                               {163, 1},
                                                               {187, 1},
                                                               {211, 1},
                                                               {235, 1},
                                                               {259, 1},
                                                               {283, 1},
                                                               {307, 1}}));
  // With the crossing on the right edge the order still runs from left to right.
  EXPECT_EQ(horizontal_axis_ticks(319, 91).front(), (Point{79, 92}));
  EXPECT_EQ(horizontal_axis_ticks(319, 91).back(), (Point{319, 92}));
}

TEST(CurveScreen, PlanPrintsTheCaptionThenTheBottomLineThenDraws) {
  PlotSettings s;
  s.abscissa = 2;
  s.x_min = -10.0f;
  s.x_max = 30.0f;
  s.y_min = -10.0f;
  s.y_max = 30.0f;
  s.y_span = 40.0f;
  // The limits place the vertical axis at column 139 and the horizontal one at row 137, the
  // quarter case of AxisPlacement.
  const PlotPlan plan = plot_screen_plan(s);

  const std::vector<std::string> caption = {
      "Plot of", "untrans-", "formed",   "dependent", "variable,", "`Y' on",     "vertical",
      "axis,",   "against",  "untrans-", "formed",    "X(<2>) on", "horizontal", "axis."};
  // The 14 caption lines and the closing line. An ASSERT, since the loop below indexes texts by
  // the caption.
  ASSERT_EQ(plan.texts.size(), caption.size() + 1);
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // The plan has the caption on rows 5 to 18, one row lower than it finally stands, because
    // printing the closing line scrolls it up.
    EXPECT_EQ(plan.texts[i].row, static_cast<int>(i) + 5);
    EXPECT_EQ(plan.texts[i].column, 1);
    EXPECT_EQ(text_of(plan.texts[i].items), caption[i]);
  }
  EXPECT_EQ(plan.texts.back().row, 25);
  EXPECT_EQ(text_of(plan.texts.back().items), "Press any key to continue...");

  // The order is part of the check: first the two axes, then the ticks of the vertical axis, then
  // those of the horizontal one.
  std::vector<Figure> figures = {Line{{{139, 0}, {139, 183}}}, Line{{{79, 137}, {319, 137}}}};
  for (const Point& p : vertical_axis_ticks(139, 137))
    figures.emplace_back(Dot{p});
  for (const Point& p : horizontal_axis_ticks(139, 137))
    figures.emplace_back(Dot{p});
  EXPECT_EQ(plan.figures, figures);
}

// A console without keys: for drawing plans.
class NoKeys : public FrontEnd {
 public:
  std::optional<Key> poll() override { return std::nullopt; }
  // Drawing a plan must not ask for a key. If it did, the exception would fail the test instead of
  // leaving it hanging.
  Key wait() override { throw KeysExhausted(); }
  void changed(const Screen&) override {}
};

TEST(CurveScreen, CaptionStandsOnRows4To17AndTheAxesAreDrawnAfterTheScroll) {
  NoKeys keys;
  Console console(keys);
  console.graphics_mode();
  console.graphics_colours(1, 1);
  PlotSettings s = unit_range();
  s.x_min = 1.0f;  // axes on the left and bottom edges
  s.y_min = 1.0f;
  // Set again after the change of y_min, since the axis position is computed from the stored span.
  s.y_span = s.y_max - s.y_min;
  s.abscissa = 3;
  draw_plan(console, plot_screen_plan(s));

  const Screen& screen = console.screen();
  // Rows 3 and 18 are blank, so the caption moved up by exactly one row. Two line ends would have
  // left row 17 blank as well.
  EXPECT_EQ(screen.row_text(3), std::string(40, ' '));
  EXPECT_EQ(screen.row_text(4).substr(0, 8), "Plot of ");
  // The abscissa is printed as a number and so gets a blank on either side. This line is on row 16
  // of the plan and on row 15 after the scroll.
  EXPECT_EQ(screen.row_text(15).substr(0, 10), "X( 3 ) on ");
  EXPECT_EQ(screen.row_text(17).substr(0, 6), "axis. ");
  EXPECT_EQ(screen.row_text(18), std::string(40, ' '));
  EXPECT_EQ(screen.row_text(25).substr(0, 28), "Press any key to continue...");
  // Had the axes been drawn before the line end, they would have moved up
  // by 8 pixel rows.
  for (const int y : {0, 183})
    EXPECT_EQ(screen.pixels[y][79], 3) << y;
  EXPECT_EQ(screen.pixels[183][319], 3);
  EXPECT_EQ(screen.pixels[184][79], 3);  // first tick below the axis
  EXPECT_EQ(screen.pixels[17][78], 3);   // first tick left of the axis
  // The pixel next to the first tick is dark: a tick is a single dot, not the start of a line.
  EXPECT_EQ(screen.pixels[184][80], 0);
}

TEST(CurveScreen, EverythingDrawnLiesInTheSavedRectangle) {
  // The rectangle is one column wider on the left and one row deeper than the curve area, because
  // the ticks stand beside the axes: at column 78 for an axis on 79, at row 184 for one on 183.
  EXPECT_EQ(kSavedTopLeft, (Point{78, 0}));
  EXPECT_EQ(kSavedBottomRight, (Point{319, 184}));
  const auto inside = [](Point p) {
    return p.x >= kSavedTopLeft.x && p.x <= kSavedBottomRight.x && p.y >= kSavedTopLeft.y &&
           p.y <= kSavedBottomRight.y;
  };
  // The ranges put the axes on the left and bottom edges, on the right and top edges, and twice
  // inside, so the ticks reach the outermost positions they can take.
  for (const auto& [low, high] : std::vector<std::pair<float, float>>{
           {1.0f, 2.0f}, {-2.0f, -1.0f}, {-10.0f, 30.0f}, {-1.0f, 5.0f}}) {
    PlotSettings s;
    s.x_min = s.y_min = low;
    s.x_max = s.y_max = high;
    s.y_span = high - low;
    for (const Figure& f : plot_screen_plan(s).figures) {
      if (const auto* d = std::get_if<Dot>(&f)) {
        EXPECT_TRUE(inside(d->at)) << low;
      } else if (const auto* l = std::get_if<Line>(&f)) {
        EXPECT_TRUE(inside(l->segment.from) && inside(l->segment.to)) << low;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The clipping of a curve at the Y range

struct ClipCase {
  const char* name;
  int resolution;
  std::vector<float> y;
  std::map<int, Segment> segments;  // by the point they end at; no others
  // Points above the range count +1 and points below it -1: two above and one below give 1. A NaN
  // does not count, an infinite value does.
  int out_balance;
};

// Walks all points and not just the expected segments, so a segment drawn where none belongs fails
// too.
void check_clip(const ClipCase& c) {
  const TracedCurve curve = trace_curve(unit_range(c.resolution), c.y);
  // The size is checked before any indexing. A failed ASSERT leaves this helper only, and the
  // caller goes on with the next case.
  ASSERT_EQ(curve.segments.size(), c.y.size()) << c.name;
  for (std::size_t i = 0; i < curve.segments.size(); ++i) {
    const auto expected = c.segments.find(static_cast<int>(i));
    if (expected == c.segments.end()) {
      EXPECT_FALSE(curve.segments[i]) << c.name << ": point " << i;
    } else {
      ASSERT_TRUE(curve.segments[i]) << c.name << ": point " << i;
      EXPECT_EQ(*curve.segments[i], expected->second) << c.name << ": point " << i;
    }
  }
  EXPECT_EQ(curve.trace.out_balance, c.out_balance) << c.name;
}

// Y from 0 to 10 as in unit_range; the pixels were worked out by hand from
// the crossing formulas and checked by a separate single-precision
// computation.
TEST(CurveClipping, SegmentsOfCurvesThatLeaveTheRange) {
  // The jump after two above, from 14 to -4 between columns 99 and 109, is cut at both limits: 99
  // + 10 x 4 / 18 = 101.2 and 99 + 10 x 14 / 18 = 106.8, so it runs from (101, 0) to (107, 183).
  // After three points above, the same kind of jump is not drawn, and the curve resumes where it
  // comes back in: 119 + 10 x 4 / 9 = 123.4, column 123. A NaN removes the segments on both sides
  // of it, an infinite value just the one leading away from it.
  const ClipCase cases[] = {
      {"inside", 10, {5, 6, 7}, {{1, {{79, 92}, {89, 73}}}, {2, {{89, 73}, {99, 55}}}}, 0},
      // 10 x (0 + (15 - 10) / (15 - 5)) + 79 = 84 on the top edge.
      {"first point above", 10, {15, 5}, {{1, {{84, 0}, {89, 92}}}}, 1},
      {"leaves and comes back",
       10,
       {5, 15, 20, 15, 5},
       {{1, {{79, 92}, {84, 0}}}, {4, {{114, 0}, {119, 92}}}},
       3},
      {"resolution 24", 24, {5, 12, 5}, {{1, {{79, 92}, {96, 0}}}, {2, {{110, 0}, {127, 92}}}}, 1},
      // Two points above, then straight below: drawn across the height.
      {"jump after two above",
       10,
       {5, 12, 14, -4, 5},
       {{1, {{79, 92}, {86, 0}}}, {3, {{101, 0}, {107, 183}}}, {4, {{113, 183}, {119, 92}}}},
       1},
      {"no jump after three above",
       10,
       {5, 12, 14, 16, -4, 5},
       {{1, {{79, 92}, {86, 0}}}, {5, {{123, 183}, {129, 92}}}},
       2},
      {"jump after two below",
       10,
       {5, -2, -4, 14, 5},
       {{1, {{79, 92}, {86, 183}}}, {3, {{101, 183}, {107, 0}}}, {4, {{113, 0}, {119, 92}}}},
       -1},
      {"no jump after three below",
       10,
       {5, -2, -4, -6, 14, 5},
       {{1, {{79, 92}, {86, 183}}}, {5, {{123, 0}, {129, 92}}}},
       -2},
      // Equal neighbours beyond one limit have no crossing: no segment ends
      // there, and the way back in is drawn as usual.
      {"equal above in a run",
       10,
       {5, 12, 12, 5},
       {{1, {{79, 92}, {86, 0}}}, {3, {{102, 0}, {109, 92}}}},
       2},
      {"equal above after a jump",
       10,
       {5, -2, 12, 12, 5},
       {{1, {{79, 92}, {86, 183}}}, {2, {{90, 183}, {98, 0}}}, {4, {{112, 0}, {119, 92}}}},
       1},
      {"equal below after a jump",
       10,
       {5, 12, -2, -2, 5},
       {{1, {{79, 92}, {86, 0}}}, {2, {{90, 0}, {98, 183}}}, {4, {{112, 183}, {119, 92}}}},
       -1},
      // What the evaluator gives for an infinitely large value.
      {"1E+38 between two inside",
       10,
       {5, 1e38f, 5},
       {{1, {{79, 92}, {79, 0}}}, {2, {{99, 0}, {99, 92}}}},
       1},
      // Values that are no number, or infinite ones, leave gaps.
      {"no number", 10, {5, kNaN, 5, 6}, {{3, {{99, 92}, {109, 73}}}}, 0},
      {"infinite", 10, {5, kInf, 5, 6}, {{1, {{79, 92}, {79, 0}}}, {3, {{99, 92}, {109, 73}}}}, 1},
  };
  for (const ClipCase& c : cases)
    check_clip(c);
}

TEST(CurveClipping, CurveEntirelyAboveDrawsNothingAndGetsTheNoteAtRow20) {
  const PlotSettings s = unit_range(10);
  // Point 0 is also outside here, so all 25 points count and the balance equals the number of
  // points, not the number of steps.
  const TracedCurve curve = trace_curve(s, std::vector<float>(25, 20.0f));
  for (const auto& segment : curve.segments)
    EXPECT_FALSE(segment);
  EXPECT_EQ(curve.trace.out_balance, 25);
  // At resolution 10 a note needs a balance of at least 21, which 25 meets.
  const std::optional<PlanText> note = range_note(curve.trace.out_balance, s.resolution);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->row, 20);
  EXPECT_EQ(note->column, 1);
  EXPECT_EQ(text_of(note->items), " MOST `Y' VALUES ARE GREATER THAN YMAX.");
}

TEST(CurveClipping, FurtherCurveStartsWithACleanState) {
  const PlotSettings s = unit_range(10);
  // Leaves the strongest possible state behind: a run of 25 points below. The sign of out_run
  // gives the side. If it survived into the next curve, the run length would decide wrongly
  // whether a jump is drawn.
  CurveTrace trace = trace_curve(s, std::vector<float>(25, -20.0f)).trace;
  EXPECT_EQ(trace.out_run, -25);

  trace = start_curve(s, 5.0f);
  EXPECT_EQ(trace.out_balance, 0);
  EXPECT_EQ(trace.out_run, 0);
  EXPECT_EQ(trace.prev_x, 79);
  EXPECT_EQ(trace.prev_y, 92);
  // Uses the pixel that start_curve stored, (79, 92), as the start of the segment, and the old run
  // must have no effect on it.
  EXPECT_EQ(clip_segment(trace, s, 1, 5.0f, 6.0f), (Segment{{79, 92}, {89, 73}}));

  trace = start_curve(s, 15.0f);
  EXPECT_EQ(trace.out_balance, 1);
  EXPECT_EQ(trace.out_run, 1);
  // A first point outside the range is stored on the edge it lies beyond, row 0 above and row 183
  // below, and already counts as a run of one.
  EXPECT_EQ(trace.prev_y, 0);
  trace = start_curve(s, -5.0f);
  EXPECT_EQ(trace.out_balance, -1);
  EXPECT_EQ(trace.out_run, -1);
  EXPECT_EQ(trace.prev_y, 183);
}

TEST(CurveClipping, RangeNoteThresholds) {
  // The least balance that gets a note, for each resolution.
  const std::map<int, int> least = {{24, 9}, {10, 21}, {5, 41}, {3, 67}, {2, 101}, {1, 201}};
  // The table fits the rule that the balance must exceed 200 / resolution without rounding that
  // quotient first: 200 / 24 = 8.33 needs 9, 200 / 10 = 20 needs 21, and 200 / 3 = 66.7 needs 67.
  // The value one lower is tried as well, so the limit is fixed from both sides.
  for (const auto& [resolution, balance] : least) {
    const std::optional<PlanText> above = range_note(balance, resolution);
    ASSERT_TRUE(above) << resolution;
    EXPECT_EQ(above->row, 20);
    EXPECT_EQ(text_of(above->items), " MOST `Y' VALUES ARE GREATER THAN YMAX.");
    EXPECT_FALSE(range_note(balance - 1, resolution)) << resolution;

    // The same limit holds below the range with the sign turned, but with another text and on row
    // 1 instead of row 20.
    const std::optional<PlanText> below = range_note(-balance, resolution);
    ASSERT_TRUE(below) << resolution;
    EXPECT_EQ(below->row, 1);
    EXPECT_EQ(below->column, 1);
    EXPECT_EQ(text_of(below->items), " MOST `Y' VALUES ARE LESS THAN YMIN.");
    EXPECT_FALSE(range_note(-(balance - 1), resolution)) << resolution;
  }
}

// ---------------------------------------------------------------------------
// The original data points

TEST(CurveDataPoints, PixelsInsideTheAreaAndNoneOutside) {
  const PlotSettings s = unit_range();
  // The span is passed on its own and not taken from the settings, so the caller decides the X
  // scale.
  const float x_span = s.x_max - s.x_min;
  struct Case {
    float x;
    float y;
    std::optional<Point> at;
  };
  // The pixel is rounded first and then compared with the area, so a point just outside the range
  // can still land on the edge. Values such as 1e38 have to be refused before they become an int,
  // because C++ does not define that conversion for numbers out of its range.
  const Case cases[] = {
      {0.0f, 5.0f, Point{79, 92}},    // on x_min
      {10.0f, 10.0f, Point{319, 0}},  // on x_max and y_max
      {10.0f, 0.0f, Point{319, 183}}, {5.0f, 5.0f, Point{199, 92}},
      {-0.02f, 5.0f, Point{79, 92}},  // 78.52 is rounded onto the edge first
      {-0.1f, 5.0f, std::nullopt},    // 76.6
      {10.1f, 5.0f, std::nullopt},    {5.0f, 10.1f, std::nullopt},
      {5.0f, -0.1f, std::nullopt},    {1e38f, 5.0f, std::nullopt},  // far beyond the integers
      {5.0f, -1e38f, std::nullopt},   {kNaN, 5.0f, std::nullopt},
      {5.0f, kNaN, std::nullopt},     {kInf, 5.0f, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data_point_pixel(s, x_span, c.x, c.y), c.at) << c.x << " " << c.y;
}

TEST(CurveDataPoints, PointsOfTheBlockAsMarks) {
  SharedBlock block = SharedBlock::sized(3, 2, 4);
  block.original_data[0] = {3.0f, 3.0f, 3.0f, 3.0f};    // X(1): not the abscissa
  block.original_data[1] = {0.0f, 10.0f, 20.0f, 5.0f};  // X(2)
  block.original_data[2] = {5.0f, 10.0f, 5.0f, 0.0f};   // Y
  // With a span of 10, X = 20 falls off the right side and its point is dropped, which leaves
  // three of four. With a span of 20, a unit is 12 columns, so the same X lands on 319 and is
  // drawn although x_max is still 10: the area limits the pixels, not the X values.
  PlotSettings s = unit_range();
  s.abscissa = 2;
  EXPECT_EQ(data_point_pixels(block, s, 10.0f),
            (std::vector<Point>{{79, 92}, {319, 0}, {199, 183}}));
  // The plan holds one mark for each pixel found, in the order of the block, and no text.
  const PlotPlan plan = data_points_plan(block, s, 10.0f);
  EXPECT_TRUE(plan.texts.empty());
  ASSERT_EQ(plan.figures.size(), 3u);
  EXPECT_EQ(plan.figures[0], Figure(Mark{{79, 92}, 1, 0, 2}));

  // The X scale is x_span, as set when the first curve started.
  EXPECT_EQ(data_point_pixels(block, s, 20.0f),
            (std::vector<Point>{{79, 92}, {199, 0}, {319, 92}, {139, 183}}));
}

}  // namespace
}  // namespace tram
