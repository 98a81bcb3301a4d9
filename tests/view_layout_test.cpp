/*
 * Checks the plot's geometry as plain numbers, without drawing anything. The values go through
 * compute_view_ranges to a low and a high, from which compute_view_layout picks one of three cases
 * and places the axes; texts, lines, ticks and scaled points all follow from that layout.
 * plan_view_plot joins these steps and is tested last. Many expected values are exact pixels or
 * exact floats, so a change in rounding or in the order of the arithmetic can fail a test.
 */
#include "view/view_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tram {

// Readable failure messages for the pixel types.
void PrintTo(const ViewPixel& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}
// These overloads stand in the namespace of the types and not in the unnamed one below, because
// GoogleTest finds PrintTo by argument-dependent lookup, which would not look in there.
void PrintTo(const ViewLine& l, std::ostream* os) {
  PrintTo(l.from, os);
  *os << "-";
  PrintTo(l.to, os);
}

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ViewRanges, SpanObservedAndFittedValues) {
  const std::vector<float> observed = {1.0f, 2.0f, 1.5f};
  const std::vector<float> fitted = {-3.0f, 5.0f, 0.0f};
  const ViewRanges r = compute_view_ranges(observed, fitted);
  // Both ends come from the fitted values here, -3 and 5, although the observed ones span only 1
  // to 2. The second half turns this round.
  EXPECT_EQ(r.low, -3.0f);
  EXPECT_EQ(r.high, 5.0f);
  EXPECT_EQ(r.pmin, -3.0f);
  EXPECT_EQ(r.pmax, 5.0f);

  // The observed values alone decide when the fitted ones lie inside them.
  const std::vector<float> inside = {1.2f, 1.9f, 1.5f};
  const ViewRanges s = compute_view_ranges(observed, inside);
  EXPECT_EQ(s.low, 1.0f);
  EXPECT_EQ(s.high, 2.0f);
}

TEST(ViewRanges, StartingBoundsLimitTheRange) {
  const std::vector<float> big = {200000.0f, 300000.0f};
  const ViewRanges above = compute_view_ranges(big, big);
  // The search for low starts at 100000 and can only go down, so values of 200000 and more leave
  // it there. The search for high starts at -100000 and mirrors this for very negative data.
  EXPECT_EQ(above.low, 100000.0f);
  EXPECT_EQ(above.high, 300000.0f);

  const std::vector<float> small = {-200000.0f, -300000.0f};
  const ViewRanges below = compute_view_ranges(small, small);
  EXPECT_EQ(below.low, -300000.0f);
  EXPECT_EQ(below.high, -100000.0f);

  const ViewRanges none = compute_view_ranges({}, {});
  // With no values both starting bounds survive and low is above high. Code that uses the ranges
  // must not assume that low <= high.
  EXPECT_EQ(none.low, 100000.0f);
  EXPECT_EQ(none.high, -100000.0f);
  // An empty data set falls into the all-negative case and draws no point.
  EXPECT_EQ(compute_view_layout(none.low, none.high).kind, ViewCase::kAllNegative);
  EXPECT_TRUE(plan_view_plot({}, {}).points.empty());
}

TEST(ViewLayout, WorkedExample) {
  const ViewLayout l = compute_view_layout(-1.0f, 9.0f);
  EXPECT_EQ(l.kind, ViewCase::kMixed);
  // The step is a tenth of the range, 10 / 10, widened by 1.12. Then -low / step = 1 / 1.12 = 0.89
  // gives b = 1, and with it x0 = 32 * 1 - 1 = 31 and y0 = 199 - 20 * 1 = 179.
  EXPECT_EQ(l.step, 1.12f);
  EXPECT_EQ(l.b, 1);
  EXPECT_EQ(l.x0, 31);
  EXPECT_EQ(l.y0, 179);
  EXPECT_EQ(l.left, 0);
  EXPECT_EQ(l.right, 319);
  EXPECT_EQ(l.top, 0);
  EXPECT_EQ(l.bottom, 199);
  EXPECT_EQ(l.horizontal_ticks, 10);
  EXPECT_EQ(l.observed_row, 25);
  EXPECT_EQ(l.observed_column, 17);
}

// The cases fill this struct by position, so the order of the fields must match the columns of the
// table; most of them are int, and a swap would still compile.
struct FixedCase {
  float low, high;
  ViewCase kind;
  int b, x0, y0, left, right, top, bottom, ticks;
  int range_row, range_column, label_row, label_column, observed_row, observed_column;
};

TEST(ViewLayout, AllNegativeAndAllNonNegative) {
  const FixedCase cases[] = {
      {-12.0f, -2.0f, ViewCase::kAllNegative, 11, 290, 20, 0, 290, 20, 199, 8, 23, 20, 9, 39, 2,
       14},
      {2.0f, 12.0f, ViewCase::kAllNonNegative, 0, 29, 167, 29, 319, 0, 167, 11, 1, 7, 5, 2, 23, 16},
      // Zero counts as non-negative.
      {0.0f, 3.0f, ViewCase::kAllNonNegative, 0, 29, 167, 29, 319, 0, 167, 11, 1, 7, 5, 2, 23, 16},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.low);
    const ViewLayout l = compute_view_layout(c.low, c.high);
    EXPECT_EQ(l.kind, c.kind);
    EXPECT_EQ(l.b, c.b);
    EXPECT_EQ(l.x0, c.x0);
    EXPECT_EQ(l.y0, c.y0);
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.right, c.right);
    EXPECT_EQ(l.top, c.top);
    EXPECT_EQ(l.bottom, c.bottom);
    EXPECT_EQ(l.horizontal_ticks, c.ticks);
    EXPECT_EQ(l.range_row, c.range_row);
    EXPECT_EQ(l.range_column, c.range_column);
    EXPECT_EQ(l.label_row, c.label_row);
    EXPECT_EQ(l.label_column, c.label_column);
    EXPECT_EQ(l.observed_row, c.observed_row);
    EXPECT_EQ(l.observed_column, c.observed_column);
    // Without mixed signs the step is a plain tenth of the range, lacking the factor 1.12. The
    // comparison is exact, so the expected value repeats the same float operations.
    EXPECT_EQ(l.step, std::fabs((c.high - c.low) / 10.0f));
  }
}

TEST(ViewLayout, MixedSignsForEveryB) {
  // low = -1.12 (b - 0.5), high = low + 10: -low / step = b - 0.5.
  struct MixedCase {
    float low, high;
    int b, x0, y0, range_row, range_column, label_row, label_column, observed_row, observed_column;
  };
  // The range is always 10 wide, so the step is 1.12 and -low / step falls midway between whole
  // numbers, away from any doubt in rounding. For b = 5: 5.04 / 1.12 = 4.5, x0 = 32 * 5 - 1 = 159
  // and y0 = 199 - 20 * 5 = 99. The text positions follow no such formula here and are listed for
  // each b.
  const MixedCase cases[] = {
      {-0.56f, 9.44f, 1, 31, 179, 2, 8, 5, 3, 25, 17},
      {-1.68f, 8.32f, 2, 63, 159, 1, 12, 4, 7, 22, 19},
      {-2.8f, 7.2f, 3, 95, 139, 22, 16, 3, 11, 20, 21},
      {-3.92f, 6.08f, 4, 127, 119, 20, 20, 2, 15, 17, 23},
      {-5.04f, 4.96f, 5, 159, 99, 23, 22, 1, 19, 15, 25},
      {-6.16f, 3.84f, 6, 191, 79, 2, 4, 13, 26, 9, 7},
      {-7.28f, 2.72f, 7, 223, 59, 1, 4, 12, 30, 7, 9},
      // Column 0 of the range texts is put on column 1.
      {-8.4f, 1.6f, 8, 255, 39, 1, 1, 11, 34, 4, 11},
      {-9.52f, 0.48f, 9, 287, 19, 22, 14, 10, 38, 2, 13},
  };
  for (const MixedCase& c : cases) {
    SCOPED_TRACE(c.b);
    const ViewLayout l = compute_view_layout(c.low, c.high);
    EXPECT_EQ(l.kind, ViewCase::kMixed);
    EXPECT_EQ(l.b, c.b);
    EXPECT_EQ(l.x0, c.x0);
    EXPECT_EQ(l.y0, c.y0);
    EXPECT_EQ(l.range_row, c.range_row);
    EXPECT_EQ(l.range_column, c.range_column);
    EXPECT_EQ(l.label_row, c.label_row);
    EXPECT_EQ(l.label_column, c.label_column);
    EXPECT_EQ(l.observed_row, c.observed_row);
    EXPECT_EQ(l.observed_column, c.observed_column);
    EXPECT_EQ(l.step, std::fabs((c.high - c.low) / 10.0f) * 1.12f);
  }
}

TEST(ViewLayout, BStaysInOneToNine) {
  struct Case {
    float low, high;
    int b;
  };
  // b sets the axis positions, so it must stay in range even when the division gives no usable
  // number. Dividing by a step of 0 gives infinity and ends at 9, and infinity over infinity is
  // not a number and also ends at 9. An infinite or huge step gives a quotient of 0 or nearly 0
  // and ends at 1.
  const Case cases[] = {
      {-1.0f, 0.0f, 9},      // high exactly 0: -low / step = 8.93
      {-1.0e-45f, 0.0f, 9},  // the step underflows to 0
      {-kInf, 1.0f, 9},      // infinite over infinite
      {-1.0f, kInf, 1},      // an infinite step
      {-1.0e-6f, 1.0e30f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low);
    const ViewLayout l = compute_view_layout(c.low, c.high);
    EXPECT_EQ(l.kind, ViewCase::kMixed);
    EXPECT_EQ(l.b, c.b);
    EXPECT_EQ(l.x0, 32 * c.b - 1);
    // Keeping b in 1..9 keeps the axes on the screen: x0 between 31 and 287, y0 between 179 and
    // 19.
    EXPECT_EQ(l.y0, 199 - 20 * c.b);
  }
}

TEST(ViewTexts, WorkedExampleInPrintOrder) {
  const std::vector<ViewText> t = view_texts(compute_view_layout(-1.0f, 9.0f));
  ASSERT_EQ(t.size(), 14u);
  EXPECT_EQ(t[0].row, 2);
  EXPECT_EQ(t[0].column, 8);
  EXPECT_EQ(t[0].text, "Y min = ");
  EXPECT_EQ(t[0].number, -1.0f);
  // An empty row means that the text goes on the line after the previous one, so the order of the
  // list is part of its meaning: "Y max" lands on row 3 only because "Y min" came before it on row
  // 2.
  EXPECT_EQ(t[1].row, std::nullopt);
  EXPECT_EQ(t[1].column, 8);
  EXPECT_EQ(t[1].text, "Y max = ");
  EXPECT_EQ(t[1].number, 9.0f);
  EXPECT_EQ(t[2].row, 5);
  EXPECT_EQ(t[2].column, 3);
  EXPECT_EQ(t[2].text, "Y");
  EXPECT_EQ(t[3].row, std::nullopt);
  EXPECT_EQ(t[3].column, std::nullopt);
  // This empty text stands for the blank line between the "Y" and the word below it.
  EXPECT_EQ(t[3].text, "");
  std::string word;
  // Each letter is a text of its own that repeats column 3, which makes the word run downwards.
  // Entries 4 to 12 are its nine letters.
  for (int i = 4; i < 13; ++i) {
    EXPECT_EQ(t[i].row, std::nullopt);
    EXPECT_EQ(t[i].column, 3);
    EXPECT_EQ(t[i].number, std::nullopt);
    word += t[i].text;
  }
  EXPECT_EQ(word, "predicted");
  EXPECT_EQ(t[13].row, 25);
  EXPECT_EQ(t[13].column, 17);
  EXPECT_EQ(t[13].text, "Y observed");
}

TEST(ViewLines, AxesThenPerfectFitLine) {
  // The order is vertical axis, horizontal axis, diagonal. The diagonal joins the lower left and
  // upper right corners of the plot area, which is the whole screen only in the mixed case.
  EXPECT_THAT(view_lines(compute_view_layout(-1.0f, 9.0f)),
              testing::ElementsAre(ViewLine{{31, 0}, {31, 199}}, ViewLine{{0, 179}, {319, 179}},
                                   ViewLine{{0, 199}, {319, 0}}));
  EXPECT_THAT(view_lines(compute_view_layout(2.0f, 12.0f)),
              testing::ElementsAre(ViewLine{{29, 0}, {29, 167}}, ViewLine{{29, 167}, {319, 167}},
                                   ViewLine{{29, 167}, {319, 0}}));
  EXPECT_THAT(view_lines(compute_view_layout(-12.0f, -2.0f)),
              testing::ElementsAre(ViewLine{{290, 20}, {290, 199}}, ViewLine{{0, 20}, {290, 20}},
                                   ViewLine{{0, 199}, {290, 20}}));
}

// The exact lists fix order as well as position, with the ticks of the vertical axis before those
// of the horizontal one. For the non-negative layout the heights are 167 - 16.8 k, so k = 3 gives
// 116.6 and row 117, and the columns are 29.1 k - 1, so k = 2 gives 57.2 and column 57.
TEST(ViewTicks, ThreeLayouts) {
  using P = ViewPixel;
  // Mixed, b = 1: right of the axis below zero, left above; below the
  // horizontal axis right of zero.
  EXPECT_THAT(view_ticks(compute_view_layout(-1.0f, 9.0f)),
              testing::ElementsAre(P{30, 0}, P{32, 199}, P{30, 159}, P{30, 139}, P{30, 119},
                                   P{30, 99}, P{30, 79}, P{30, 59}, P{30, 39}, P{30, 19}, P{0, 178},
                                   P{63, 180}, P{95, 180}, P{127, 180}, P{159, 180}, P{191, 180},
                                   P{223, 180}, P{255, 180}, P{287, 180}, P{319, 180}));
  // All non-negative: steps of 16.8 and 29.1 pixels, rounded (145.5 - 1 up).
  EXPECT_THAT(
      view_ticks(compute_view_layout(2.0f, 12.0f)),
      testing::ElementsAre(P{28, 0}, P{28, 150}, P{28, 133}, P{28, 117}, P{28, 100}, P{28, 83},
                           P{28, 66}, P{28, 49}, P{28, 33}, P{28, 16}, P{29, 166}, P{28, 168},
                           P{57, 168}, P{86, 168}, P{115, 168}, P{145, 168}, P{174, 168},
                           P{203, 168}, P{232, 168}, P{261, 168}, P{290, 168}, P{319, 168}));
  // All negative: eleven ticks right of the axis, ten above the horizontal one.
  EXPECT_THAT(
      view_ticks(compute_view_layout(-12.0f, -2.0f)),
      testing::ElementsAre(P{289, 20}, P{291, 199}, P{291, 181}, P{291, 163}, P{291, 145},
                           P{291, 127}, P{291, 109}, P{291, 91}, P{291, 73}, P{291, 55}, P{291, 37},
                           P{291, 19}, P{0, 19}, P{28, 19}, P{57, 19}, P{86, 19}, P{115, 19},
                           P{145, 19}, P{174, 19}, P{203, 19}, P{232, 19}, P{261, 19}, P{290, 19}));
}

TEST(ViewScale, EndsAndZeroLandWhereTheAxesAre) {
  struct Case {
    float low, high, value;
    int x, y;
  };
  // In the mixed case each side of zero has its own scale: the negative side is divided by low,
  // the positive side by high. A value equal to high gives x = 320, one past the last column,
  // because the clamping is left to view_point. Halves round up: 174.5 becomes 175 and 83.5
  // becomes 84.
  const Case cases[] = {
      // Mixed, worked example: low, zero, high, then inside each part.
      {-1.0f, 9.0f, -1.0f, 0, 199},     {-1.0f, 9.0f, 0.0f, 31, 179},
      {-1.0f, 9.0f, -0.0f, 31, 179},    {-1.0f, 9.0f, 9.0f, 320, 0},
      {-1.0f, 9.0f, 3.0f, 127, 119},   // 31 + 289 / 3; 179 * 6 / 9
      {-1.0f, 9.0f, -0.25f, 23, 184},  // 31 * 0.75; 179 + 20 * 0.25
      {2.0f, 12.0f, 2.0f, 29, 167},     {2.0f, 12.0f, 12.0f, 320, 0},
      {2.0f, 12.0f, 7.0f, 175, 84},  // 29 + 145.5; 167 / 2
      {-12.0f, -2.0f, -12.0f, 0, 199},  {-12.0f, -2.0f, -2.0f, 290, 20},
      {-12.0f, -2.0f, -7.0f, 145, 110},  // 290 / 2; 20 + 89.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " " << c.high << " " << c.value);
    const ViewLayout l = compute_view_layout(c.low, c.high);
    EXPECT_EQ(view_scale_x(l, c.value), c.x);
    EXPECT_EQ(view_scale_y(l, c.value), c.y);
  }
}

// Distance in whole pixels (the larger of the two offsets) from a pixel to
// the nearest pixel of the perfect-fit line, taken one pixel per column as
// the line is wider than high in every layout.
int pixels_from_fit_line(const ViewLayout& l, int x, int y) {
  // Starts above any offset possible on a 320 x 200 screen, so the first column tried replaces it.
  int best = 1000;
  for (int lx = l.left; lx <= l.right; ++lx) {
    // t runs from 0 at the left edge to 1 at the right one, and the row moves from bottom to top
    // with it. The division is done in double; between integers it would give 0 for all columns
    // but the last.
    const double t = static_cast<double>(lx - l.left) / (l.right - l.left);
    const int ly = static_cast<int>(std::lround(l.bottom + (l.top - l.bottom) * t));
    best = std::min(best, std::max(std::abs(lx - x), std::abs(ly - y)));
  }
  return best;
}

TEST(ViewScale, EqualObservedAndFittedLieOnThePerfectFitLine) {
  // The mixed case scales each side of zero on its own, and zero stands up
  // to about 0.8 pixel off the diagonal; with the rounding the point still
  // touches the line within one pixel, so its 3 x 3 square meets it.
  const float ranges[][2] = {{-1.0f, 9.0f},   {-0.56f, 9.44f}, {-5.04f, 4.96f},
                             {-9.52f, 0.48f}, {-3.0f, 0.0f},   {2.0f, 12.0f},
                             {0.0f, 1.0e-3f}, {-12.0f, -2.0f}, {-7.3f, -7.2f}};
  // The ranges cover all three layouts, several places of the axis, a high of exactly 0 and very
  // narrow ranges, where float rounding counts most.
  for (const auto& r : ranges) {
    const ViewLayout l = compute_view_layout(r[0], r[1]);
    // 401 evenly spaced values include both ends of the range, where the unclamped point may lie
    // one pixel outside the frame.
    for (int k = 0; k <= 400; ++k) {
      const float v = r[0] + (r[1] - r[0]) * static_cast<float>(k) / 400.0f;
      SCOPED_TRACE(testing::Message() << r[0] << ".." << r[1] << " at " << v);
      EXPECT_LE(pixels_from_fit_line(l, view_scale_x(l, v), view_scale_y(l, v)), 1);
    }
  }
}

TEST(ViewPoint, ClampKeepsTheMarkerOnTheScreen) {
  using P = ViewPixel;
  // The limits are 2..317 and 2..197, two pixels inside the frame, because the marker has a radius
  // of 2. The later lines show that the limits themselves and the pixels next to them are left as
  // they are.
  EXPECT_EQ(clamp_view_point({-5, 400}), (P{2, 197}));
  EXPECT_EQ(clamp_view_point({320, -3}), (P{317, 2}));
  EXPECT_EQ(clamp_view_point({2, 197}), (P{2, 197}));
  EXPECT_EQ(clamp_view_point({3, 196}), (P{3, 196}));
  EXPECT_EQ(clamp_view_point({316, 3}), (P{316, 3}));

  const ViewLayout l = compute_view_layout(-1.0f, 9.0f);
  // The ends of the range lie on the frame and are drawn on its edge.
  EXPECT_EQ(view_point(l, 9.0f, 9.0f), (P{317, 2}));
  EXPECT_EQ(view_point(l, -1.0f, -1.0f), (P{2, 197}));
  EXPECT_EQ(view_point(l, 9.0f, -1.0f), (P{317, 197}));
  // Far outside, and infinite: the edge, never a wrapped integer.
  EXPECT_EQ(view_point(l, 1.0e30f, -1.0e30f), (P{317, 197}));
  // Rows grow downwards, so an infinite fitted value goes to the top edge and a negative infinite
  // one to the bottom. The limit has to take effect before the conversion to int, as converting a
  // float outside the range of int is undefined.
  EXPECT_EQ(view_point(l, -kInf, kInf), (P{2, 2}));
  EXPECT_EQ(view_point(l, kInf, -kInf), (P{317, 197}));
}

TEST(ViewPoint, DegenerateScalesPutThePointOnTheAxis) {
  using P = ViewPixel;
  struct Case {
    float low, high, observed, fitted;
    P point;
  };
  // When a quotient is not a number, as with 0 / 0, that coordinate falls back to the axis. The
  // coordinates are handled separately: with low -1 and high 0, the pair (0, -0.5) keeps x = 287
  // but scales y to 19 + 180 * 0.5 = 109. In the last case only x falls back; y is 179 because 1
  // divided by infinity is 0.
  const Case cases[] = {
      {5.0f, 5.0f, 5.0f, 5.0f, {29, 167}},      // all equal, non-negative
      {0.0f, 0.0f, 0.0f, 0.0f, {29, 167}},      // all zero
      {-5.0f, -5.0f, -5.0f, -5.0f, {290, 20}},  // all equal, negative
      {-1.0f, 0.0f, 0.0f, 0.0f, {287, 19}},     // mixed, high exactly 0
      {-1.0f, 0.0f, -0.0f, -0.0f, {287, 19}},
      {-1.0f, 0.0f, 0.0f, -0.5f, {287, 109}},  // only one side has no extent
      {-1.0f, 0.0f, -1.0f, 0.0f, {2, 19}},
      {-1.0f, 9.0f, kNaN, kNaN, {31, 179}},  // not a number
      {-1.0f, kInf, kInf, 1.0f, {31, 179}},  // infinite over infinite
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.low << " " << c.high << " " << c.observed << " " << c.fitted);
    EXPECT_EQ(view_point(compute_view_layout(c.low, c.high), c.observed, c.fitted), c.point);
  }
}

TEST(ViewPlot, PlansEveryPointInOrder) {
  const std::vector<float> observed = {-1.0f, 0.0f, 3.0f, 9.0f};
  const std::vector<float> fitted = {-0.25f, 0.0f, 3.0f, 9.0f};
  const ViewPlot plot = plan_view_plot(observed, fitted);
  EXPECT_EQ(plot.layout.b, 1);
  EXPECT_EQ(plot.layout.low, -1.0f);
  EXPECT_EQ(plot.layout.high, 9.0f);
  // The points keep the order of the input and pair values of equal index, already clamped: (-1,
  // -0.25) scales to (0, 184) and is moved to (2, 184), and (9, 9) goes from (320, 0) to (317, 2).
  EXPECT_THAT(plot.points, testing::ElementsAre(ViewPixel{2, 184}, ViewPixel{31, 179},
                                                ViewPixel{127, 119}, ViewPixel{317, 2}));
  EXPECT_EQ(plot.texts.size(), 14u);
  EXPECT_EQ(plot.lines.size(), 3u);
  // Ten ticks for each axis in this layout, counting those at the frame.
  EXPECT_EQ(plot.ticks.size(), 20u);
}

}  // namespace
}  // namespace tram
