#pragma once
// A plot as plain data: the texts it prints and the figures it draws, in
// their order, drawn by one routine. The transformed-data plot, the curves
// of the equation and the graphs of the equation directory are such plans.

#include <optional>
#include <variant>
#include <vector>

#include "common/console.h"
#include "common/geometry.h"

namespace tram {

// One print statement, ended by a line end. With a row the cursor moves
// there first, with a column to that column (of the row it is on, without
// printing blanks); with neither the text goes where the last line end left
// the cursor, which a scroll may have moved. The items may move on with
// Tab or Zone as any print statement.
struct PlanText {
  std::optional<int> row;
  std::optional<int> column;
  PrintItems items;
};

// A single pixel: a tick beside an axis, or a point of a curve.
struct Dot {
  Point at;
  int colour = 3;
  bool operator==(const Dot&) const = default;
};
// A line in the drawing colour 3.
struct Line {
  Segment segment;
  bool operator==(const Line&) const = default;
};
// A dotted guide line in colour 3.
struct Guide {
  GuideLine guide;
  bool operator==(const Guide&) const = default;
};
using Figure = std::variant<Line, Dot, Guide, Mark>;

struct PlotPlan {
  std::vector<PlanText> texts;  // printed first, in order
  std::vector<Figure> figures;  // then drawn, in order
};

// Prints the texts, then draws the figures, on the console's screen as it
// is (mode and colours are the caller's).
void draw_plan(Console& console, const PlotPlan& plan);
void print_plan_text(Console& console, const PlanText& text);
void draw_figure(Console& console, const Figure& figure);

}  // namespace tram
