#pragma once
// The transformed-data plot without the console: the ranges of the
// observed and fitted values, the layout of axes, ticks and texts for the
// three sign cases, and the two-sided scaling of the points. The dialog
// draws what this computes. All arithmetic is single precision.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/plot_plan.h"

namespace tram {

// The common range of the observed and fitted values, within the starting
// bounds of plus and minus 100000.
struct ViewRanges {
  float low = 100000.0f;
  float high = -100000.0f;
  float pmin = 100000.0f;
  float pmax = -100000.0f;
};
ViewRanges compute_view_ranges(std::span<const float> observed, std::span<const float> fitted);

enum class ViewCase { kAllNegative, kAllNonNegative, kMixed };

struct ViewLayout {
  ViewCase kind = ViewCase::kMixed;
  float low = 0.0f;
  float high = 0.0f;
  float step = 0.0f;  // in the mixed case already multiplied by 1.12
  int b = 0;          // grid steps below zero
  int x0 = 0;         // vertical axis
  int y0 = 0;         // horizontal axis
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  int horizontal_ticks = 0;
  // Text positions (rows and columns from 1).
  int range_row = 0;  // "Y min = "; "Y max = " follows on the next line
  int range_column = 0;
  int label_row = 0;  // "Y", then the word predicted downwards
  int label_column = 0;
  int observed_row = 0;  // "Y observed"
  int observed_column = 0;
};
ViewLayout compute_view_layout(float low, float high);

// One print statement of the plot, ended by a line end. With a row the
// cursor moves there first; with a column it moves to that column of the
// (new or current) row. Without either it is printed where the cursor is.
struct ViewText {
  std::optional<int> row;
  std::optional<int> column;
  std::string text;
  std::optional<float> number;  // printed after the text in the standard format
};
// The range texts, then the axis labels, in the order they are printed.
std::vector<ViewText> view_texts(const ViewLayout& layout);

using ViewPixel = Point;
using ViewLine = Segment;

// The vertical axis, the horizontal axis and the perfect-fit line.
std::vector<ViewLine> view_lines(const ViewLayout& layout);
// The tick points, in the order they are set.
std::vector<ViewPixel> view_ticks(const ViewLayout& layout);

// The pixel of a value before the clamp. A value whose scale has no extent
// (high equal to low, or zero with high exactly 0 in the mixed case) or
// that is not a number lands on the axis.
int view_scale_x(const ViewLayout& layout, float observed);
int view_scale_y(const ViewLayout& layout, float fitted);
// Keeps the point and its marker on the screen: x in 2..317, y in 2..197.
ViewPixel clamp_view_point(ViewPixel p);
ViewPixel view_point(const ViewLayout& layout, float observed, float fitted);

// Everything the dialog draws, in its order.
struct ViewPlot {
  ViewLayout layout;
  std::vector<ViewText> texts;
  std::vector<ViewLine> lines;
  std::vector<ViewPixel> ticks;
  std::vector<ViewPixel> points;  // centres of the data-point markers
};
// observed and fitted hold the points 1..n in order (equal sizes).
ViewPlot plan_view_plot(std::span<const float> observed, std::span<const float> fitted);

// The picture as a plot plan: "Press any key to continue..." on row 25
// first (its line end scrolls nothing yet), then the texts, the lines, the
// ticks and the markers (a circle of radius 2 and a 3 x 3 square each).
PlotPlan view_plot_plan(const ViewPlot& plot);

}  // namespace tram
