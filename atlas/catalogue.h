#pragma once
// The catalogue of equation forms: fifteen fixed graphs, each a typical
// curve of one form in raw X-Y coordinates, captioned with the form's
// linear equation and labelled at its characteristic points. One table
// holds the graphs, one routine draws any of them.
//
// A curve value X lies X pixels right of the graph's origin, a value Y Y
// pixels above it. Curves are traced in single precision and every pixel
// coordinate a formula gives is rounded to the nearest whole number.

#include <string>
#include <vector>

#include "common/console.h"
#include "common/geometry.h"
#include "common/plot_plan.h"

namespace tram {

inline constexpr int kGraphCount = 15;

// The parameter values of a curve, by the names the graphs give them.
struct CurveValues {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float k = 0.0f;  // graph 11's rate
  float m = 0.0f;  // graph 8's magnitude of b
  float s = 0.0f;  // graph 14's shift
};

// Y of X for a column or fine pass; X of Y for a row pass.
using CurveFunction = float (*)(const CurveValues&, float);

// One way of tracing a curve:
// - column pass over x = from..to: X = x - x0, the pixel (x, y0 - f(X)) for
//   each function in turn;
// - row pass over y = from..to: Y = y0 - y, the pixel (x0 + g(Y), y);
// - fine pass over k = from..to: X = (k - 3 x0)/3, the pixel
//   (k/3, y0 - f(X)), which traces the curve at a third of a pixel in X.
struct Pass {
  enum Kind { kColumn, kRow, kFine };
  Kind kind = kColumn;
  int from = 0;
  int to = 0;
  std::vector<CurveFunction> functions;
  // The step whose X (or Y) is 0 sets no pixel: the formula divides by it.
  bool skip_zero = false;
};

// A curve: values, then the passes that trace it with them, in order.
struct Curve {
  CurveValues values;
  std::vector<Pass> passes;
};

struct EquationGraph {
  std::string caption;  // also the first text, printed on row 2
  int background = 0;
  int palette = 1;
  bool switches_to_graphics = false;  // the first graph leaves the text screen
  // The texts in printing order (rows as printed: a line end on row 25
  // scrolls the texts printed before it up one row), then the lines, ticks
  // and guide lines in drawing order.
  PlotPlan plan;
  Point origin;  // where the axes cross: X = 0, Y = 0
  std::vector<Curve> curves;
};

// The catalogue, graph n at [n - 1].
const std::vector<EquationGraph>& equation_graphs();
const EquationGraph& equation_graph(int n);  // n = 1..15

// The pixels of the graph's curves, in the order they are set.
std::vector<Point> trace_curves(const EquationGraph& graph);

// Everything graph n shows: its texts, its lines, ticks and guide lines,
// then its curve pixels.
PlotPlan graph_plan(int n);

// Draws graph n on the graphics screen: clears it (the first graph switches
// to graphics mode), sets the graph's colours and draws its plan. Reads no
// key.
void draw_graph(Console& console, int n);

}  // namespace tram
