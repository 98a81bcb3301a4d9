/*
 * Checks the arithmetic behind a plot's axes and lines: choosing a tick step, placing and
 * labelling the ticks, widening an empty range, and cutting lines at the frame. Each function is
 * called on plain numbers, and nothing is drawn.
 */
#include "picture/scales.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tram::picture {
namespace {

// The wanted step is the smallest whose multiples inside the range number at most `most`. In
// -119..2897 a step of 200 gives 15 ticks, 0 to 2800, so a limit of 14 moves on to 500.
TEST(PictureScales, StepsAreOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double low, high;
    int most;
    double step;
  };
  for (const Case& c : std::vector<Case>{
           {0, 10, 11, 1},         // 0, 1, ..., 10
           {0, 10, 10, 2},         // 11 ticks are one too many
           {-0.6, 12.6, 13, 1},    // 0..12
           {-0.6, 12.6, 12, 2},    // 0, 2, ..., 12
           {-119, 2897, 15, 200},  // 0..2800
           {-119, 2897, 14, 500},  // 250 is no such step: 0..2500
           {2.67, 3.33, 7, 0.1},   // 2.7..3.3
           {1e-7, 9e-7, 9, 1e-7},
           {-2e6, 3e6, 6, 1e6},
       }) {
    EXPECT_DOUBLE_EQ(finest_step(c.low, c.high, c.most), c.step) << c.low << ".." << c.high;
  }
  EXPECT_DOUBLE_EQ(coarser_step(0.1), 0.2);
  EXPECT_DOUBLE_EQ(coarser_step(2e5), 5e5);
  EXPECT_DOUBLE_EQ(coarser_step(5), 10);
}

TEST(PictureScales, TicksAreWholeMultiplesWithAnExactZero) {
  // Adding 0.1 repeatedly from -0.3 leaves a tiny remainder where 0 should be, and 0.3 / 0.1 is
  // just below 3 in doubles. The exact 0 and the seventh tick rule out both errors.
  const std::vector<double> t = ticks_at(-0.31, 0.3, 0.1);
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[3], 0.0);
  // -0.0 compares equal to 0.0, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(t[3]));
  EXPECT_DOUBLE_EQ(t.front(), -0.3);
  EXPECT_DOUBLE_EQ(t.back(), 0.3);
  EXPECT_EQ(ticks_at(0.01, 0.09, 0.1).size(), 0u);
}

TEST(PictureScales, LabelsHaveTheDigitsTheStepNeeds) {
  const std::string minus = "\u2212";
  struct Case {
    double value, step, low, high;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {0, 1, -5, 5, "0"},
           {150, 50, 0, 300, "150"},
           {0.25, 0.05, 0, 1, "0.25"},
           {0.3, 0.1, 0, 1, "0.3"},
           {-8, 2, -9, 5, minus + "8"},
           {2e6, 2e5, 0, 2.2e6, "2e6"},
           {1.4e6, 2e5, 0, 2.2e6, "1.4e6"},
           {2e-4, 1e-4, 0, 9e-4, "2e" + minus + "4"},
           {-2.5e7, 5e6, -3e7, 0, minus + "2.5e7"},
       }) {
    EXPECT_EQ(tick_label(c.value, c.step, c.low, c.high), c.text) << c.value;
  }
}

// A single value is widened by a tenth of its size on each side; for 0 that would still be empty,
// so it gets 1 instead.
TEST(PictureScales, AnEmptyRangeIsWidenedRoundItsValue) {
  EXPECT_DOUBLE_EQ(drawable_range(3, 3).low, 2.7);
  EXPECT_DOUBLE_EQ(drawable_range(3, 3).high, 3.3);
  EXPECT_DOUBLE_EQ(drawable_range(0, 0).low, -1);
  EXPECT_DOUBLE_EQ(drawable_range(-2, 5).high, 5);
}

TEST(PictureScales, LinesAreCutAtTheFrameAndBrokenWhereUndefined) {
  const Box box{0, 0, 10, 10};
  const auto s = clip_segment({-5, 5}, {5, 5}, box);
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->first.x, 0);
  EXPECT_DOUBLE_EQ(s->second.x, 5);
  // Its heights overlap the box, but it stays left of x = 0.
  EXPECT_FALSE(clip_segment({-5, -5}, {-1, 20}, box));
  // Far beyond what cairo's fixed point holds: cut to the frame all the same.
  const auto far = clip_segment({5, 5}, {5, 1e30}, box);
  ASSERT_TRUE(far);
  EXPECT_DOUBLE_EQ(far->second.y, 10);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In, out through the top and back, a break, in again.
  const auto runs =
      clip_polyline({{1, 5}, {2, 5}, {3, -5}, {4, 5}, {5, 5}, {6, nan}, {7, 5}, {8, 5}}, box);
  // The line leaves through the top at x = 2.5 and returns at x = 3.5, which separates the first
  // two runs; the NaN point separates the last two and belongs to neither.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].size(), 3u);  // (1,5) (2,5) and the crossing of the top
  EXPECT_DOUBLE_EQ(runs[0].back().y, 0);
  EXPECT_DOUBLE_EQ(runs[1].front().y, 0);  // from the top back in
  EXPECT_DOUBLE_EQ(runs[1].back().x, 5);
  EXPECT_EQ(runs[2].size(), 2u);
}

}  // namespace
}  // namespace tram::picture
