#include "atlas/catalogue.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

#include "common/number_format.h"

namespace tram {

namespace {

using V = CurveValues;

// ---- the pieces of an entry, named as the graphs list them ----

// A text printed at a row and column, then a line end.
PlanText text(int row, int column, const char* s) {
  return {row, column, {std::string(s)}};
}
// Texts that share a row, printed in one line from left to right.
PlanText texts(int row, std::initializer_list<std::pair<int, const char*>> at) {
  PlanText t{row, at.begin()->first, {}};
  for (const auto& [column, s] : at) {
    if (!t.items.empty()) t.items.emplace_back(Tab{column});
    t.items.emplace_back(std::string(s));
  }
  return t;
}
// A text on the row where the last line end left the cursor.
PlanText next_row(int column, const char* s) {
  return {std::nullopt, column, {std::string(s)}};
}
PlanText empty_line() {
  return {std::nullopt, std::nullopt, {}};
}

Figure line(int x1, int y1, int x2, int y2) {
  return Line{{{x1, y1}, {x2, y2}}};
}
Figure tick(int x, int y) {
  return Dot{{x, y}};
}
// Dotted lines: one pixel every 4 along a pixel row or column.
Figure row_guide(int y, int x1, int x2) {
  return Guide{{GuideLine::kRow, y, x1, x2, 4}};
}
Figure column_guide(int x, int y1, int y2) {
  return Guide{{GuideLine::kColumn, x, y1, y2, 4}};
}
// The two axis lines crossing at (80, 184), then the graph's own figures.
std::vector<Figure> axes(std::initializer_list<Figure> more) {
  std::vector<Figure> f = {line(80, 24, 80, 184), line(80, 184, 260, 184)};
  f.insert(f.end(), more);
  return f;
}

Pass column_pass(int x1, int x2, CurveFunction f, bool skip_zero = false) {
  return {Pass::kColumn, x1, x2, {f}, skip_zero};
}
// Several pixels in each column, one per function, in their order.
Pass column_pass(int x1, int x2, std::initializer_list<CurveFunction> f) {
  return {Pass::kColumn, x1, x2, f, false};
}
Pass row_pass(int y1, int y2, CurveFunction g, bool skip_zero = false) {
  return {Pass::kRow, y1, y2, {g}, skip_zero};
}
Pass fine_pass(int k1, int k2, CurveFunction f) {
  return {Pass::kFine, k1, k2, {f}, false};
}
constexpr bool kSkipZero = true;

float ln(float x) {
  return std::log(x);
}

struct Entry {
  const char* caption;
  int background;
  int palette;
  bool switches_to_graphics = false;
  std::vector<PlanText> texts;  // after the caption
  std::vector<Figure> figures;
  Point origin;
  std::vector<Curve> curves;
};

EquationGraph make_graph(Entry e) {
  EquationGraph g;
  g.caption = e.caption;
  g.background = e.background;
  g.palette = e.palette;
  g.switches_to_graphics = e.switches_to_graphics;
  g.plan.texts.push_back(text(2, 1, e.caption));
  g.plan.texts.insert(g.plan.texts.end(), e.texts.begin(), e.texts.end());
  g.plan.figures = std::move(e.figures);
  g.origin = e.origin;
  g.curves = std::move(e.curves);
  return g;
}

// The catalogue. Texts give the row they are printed on; where a line end
// on row 25 follows, they are seen one row higher (-> row).
std::vector<EquationGraph> make_catalogue() {
  const float e = std::exp(1.0f);
  std::vector<Entry> entries = {
      // Graph 1. The asymptotes X = b/a and Y = 1/a.
      {.caption = "1/Y = a-b/X     b>0",
       .background = 1,
       .palette = 1,
       .switches_to_graphics = true,
       .texts = {text(23, 7, "1/a"),  // -> row 22
                 texts(25, {{10, "b/a"}, {28, "X"}}),
                 text(6, 8, "Y")},  // after row 25: seen where printed
       .figures =
           axes({tick(79, 174), tick(90, 185), column_guide(90, 24, 184), row_guide(174, 80, 260)}),
       .origin = {80, 184},
       .curves = {{{.a = 0.1f, .b = 1},
                   {row_pass(24, 173, [](const V& v, float Y) { return 1 / (v.a - v.b / Y); }),
                    column_pass(91, 260,
                                [](const V& v, float X) { return 1 / (v.a - v.b / X); })}}}},

      // Graph 2. Both passes step over the axes, where they would divide by 0.
      {.caption = "1/Y = a-b/X     b<0",
       .background = 4,
       .palette = 1,
       .texts = {text(6, 8, "1/a"),    // -> row 5
                 text(25, 11, "b/a"),  // the bottom row
                 text(3, 13, "Y"),     // after row 25: seen where printed
                 text(7, 14, "0"), text(8, 28, "X")},
       .figures = {line(80, 44, 260, 44), line(100, 24, 100, 184), column_guide(90, 24, 184),
                   row_guide(34, 80, 260)},
       .origin = {100, 44},
       .curves = {{{.a = 0.1f, .b = -1},
                   {row_pass(
                        35, 184, [](const V& v, float Y) { return 1 / (1 / Y - v.a); }, kSkipZero),
                    column_pass(
                        91, 260, [](const V& v, float X) { return 1 / (1 / X + v.a); },
                        kSkipZero)}}}},

      // Graph 3. Y = a e = 80 at X = 1/b = 120.
      {.caption = "ln(Y) = ln(a)+bX     b>0",
       .background = 0,
       .palette = 0,
       .texts = {text(14, 8, "ae"),  // -> row 13
                 texts(25, {{10, "0"}, {25, "1/b"}, {31, "X"}}),
                 text(6, 8, "Y"),  // after row 25: seen where printed
                 text(20, 9, "a")},
       .figures = axes({tick(79, 104), tick(79, 154), tick(200, 185), row_guide(104, 80, 200),
                        column_guide(200, 104, 184)}),
       .origin = {80, 184},
       .curves = {{{.a = 80 / e, .b = 1.0f / 120},
                   {column_pass(80, 260,
                                [](const V& v, float X) { return std::exp(v.b * X) * v.a; })}}}},

      // Graph 4. Y = a/e = 54 at X = -1/b = 60.
      {.caption = "ln(Y) = ln(a)+bX     b<0",
       .background = 1,
       .palette = 1,
       .texts = {text(18, 8, "a/e"),  // -> row 17
                 texts(25, {{10, "0"}, {17, "1/b"}, {31, "X"}}),
                 text(10, 8, "Y"),  // after row 25: seen where printed
                 text(5, 9, "a")},
       .figures = axes({tick(79, 130), tick(79, 39), tick(140, 185), row_guide(130, 80, 140),
                        column_guide(140, 130, 184)}),
       .origin = {80, 184},
       .curves = {{{.a = e * 54, .b = -1.0f / 60},
                   {column_pass(80, 260,
                                [](const V& v, float X) { return std::exp(v.b * X) * v.a; }),
                    row_pass(38, 176, [](const V& v, float Y) { return ln(Y / v.a) / v.b; })}}}},

      // Graph 5. All three cases pass through X = c, Y = a; the line is b = 1.
      {.caption = "ln(Y) = ln(a)+b*ln(X/c)   a,b,c,X>0",
       .background = 0,
       .palette = 1,
       .texts = {texts(6, {{8, "Y"}, {28, "b = 1"}}),  // -> row 5
                 text(7, 20, "b>1"),                   // -> row 6
                 text(14, 31, "0<b<1"),                // -> row 13
                 text(18, 9, "a"),                     // -> row 17
                 texts(25, {{9, "0"}, {18, "c"}, {31, "X"}})},
       .figures = axes({tick(79, 130), tick(140, 185), row_guide(130, 80, 140),
                        column_guide(140, 130, 184), line(80, 184, 220, 57)}),
       .origin = {80, 184},
       .curves =
           {// b = 1/2
            {{.a = 54, .c = 60},
             {column_pass(80, 220, [](const V& v, float X) { return std::sqrt(X / v.c) * v.a; })}},
            // b = 2
            {{.a = 54, .c = 60},
             {column_pass(80, 170, [](const V& v, float X) { return v.a * X * X / 3600; }),
              row_pass(50, 184, [](const V& v, float Y) { return std::sqrt(Y / v.a) * v.c; })}}}},

      // Graph 6. One column pass sets the three cases' pixels column by column.
      {.caption = "ln(Y) = ln(a)+b*ln(X/c)  a,c,X>0   b<0",
       .background = 4,
       .palette = 1,
       .texts = {empty_line(),           // nothing visible
                 text(5, 12, "-1<b<0"),  // -> row 4
                 text(6, 8, "Y"),        // -> row 5
                 text(9, 14, "b=-1"),    // -> row 8
                 text(12, 17, "b<-1"),   // -> row 11
                 text(18, 9, "a"),       // -> row 17
                 texts(25, {{9, "0"}, {18, "c"}, {31, "X"}})},
       .figures = axes(
           {tick(79, 130), tick(140, 185), row_guide(130, 80, 140), column_guide(140, 130, 184)}),
       .origin = {80, 184},
       .curves =
           {{{.a = 54, .c = 60},
             {column_pass(130, 260,
                          {[](const V& v, float X) { return v.a / std::sqrt(X / v.c); },
                           [](const V& v, float X) { return (v.a / X) * v.c; },
                           [](const V& v, float X) { return (v.a / (X * X)) * 3600; }}),
              row_pass(34, 140, [](const V& v, float Y) { return (v.a / (Y * Y)) * v.a * v.c; }),
              row_pass(64, 140, [](const V& v, float Y) { return (v.a / Y) * v.c; }),
              row_pass(84, 140, [](const V& v, float Y) { return std::sqrt(v.a / Y) * v.c; })}}}},

      // Graph 7. Nothing on row 25: no text moves. Y = 0 at X = 8.
      {.caption = "Y = a+b*log(X)    b>0",
       .background = 0,
       .palette = 0,
       .texts = {text(6, 8, "Y"), text(17, 9, "0"), text(19, 27, "X")},
       .figures = {line(80, 24, 80, 184), line(80, 130, 260, 130)},
       .origin = {80, 130},
       .curves = {{[] {
                     V v;
                     v.a = -50 / (ln(60) - ln(8) - 1);
                     v.b = -v.a / ln(8);
                     return v;
                   }(),
                   {column_pass(88, 260, [](const V& v, float X) { return ln(X) * v.b + v.a; }),
                    row_pass(65, 184,
                             [](const V& v, float Y) { return std::exp((Y - v.a) / v.b); })}}}},

      // Graph 8. Nothing on row 25. Y = 0 at X = 20; b = -m.
      {.caption = "Y = a+b*log(X)    b<0",
       .background = 1,
       .palette = 1,
       .texts = {text(6, 8, "Y"), text(17, 9, "0"), text(16, 27, "X")},
       .figures = {line(80, 24, 80, 184), line(80, 130, 260, 130)},
       .origin = {80, 130},
       .curves = {{[] {
                     V v;
                     v.a = 60 / (ln(50) - ln(20) + 1);
                     v.m = v.a / ln(20);
                     return v;
                   }(),
                   {column_pass(82, 260, [](const V& v, float X) { return v.a - ln(X) * v.m; }),
                    row_pass(50, 140,
                             [](const V& v, float Y) { return std::exp((v.a - Y) / v.m); })}}}},

      // Graph 9. The asymptote Y = a. The row pass stops short of ln(Y/a) = 0.
      {.caption = "ln(Y) = ln(a)+b/X    b>0",
       .background = 5,
       .palette = 1,
       .texts = {text(6, 8, "Y"),   // -> row 5
                 text(23, 9, "a"),  // -> row 22
                 texts(25, {{10, "0"}, {27, "X"}})},
       .figures = axes({row_guide(174, 80, 260), tick(79, 174)}),
       .origin = {80, 184},
       .curves = {{{.a = 10, .b = 15},
                   {column_pass(90, 260,
                                [](const V& v, float X) { return std::exp(v.b / X) * v.a; }),
                    row_pass(24, 170, [](const V& v, float Y) { return v.b / ln(Y / v.a); })}}}},

      // Graph 10. The asymptote Y = a.
      {.caption = "ln(Y) = ln(a)+b/X    b<0",
       .background = 0,
       .palette = 0,
       .texts = {text(6, 8, "Y"),   // -> row 5
                 text(14, 9, "a"),  // -> row 13
                 texts(25, {{10, "0"}, {27, "X"}})},
       .figures = axes({row_guide(104, 80, 260), tick(79, 104)}),
       .origin = {80, 184},
       .curves = {{{.a = 80, .b = -15},
                   {column_pass(81, 260,
                                [](const V& v, float X) { return std::exp(v.b / X) * v.a; }),
                    row_pass(115, 183, [](const V& v, float Y) { return v.b / ln(Y / v.a); })}}}},

      // Graph 11. The asymptote Y = 1/a = 80. Drawn with the exponent -k X, so
      // that it rises from near 0 on the left towards 1/a on the right.
      {.caption = "1/Y = a+b*exp(X/c)    a,b,c>0",
       .background = 1,
       .palette = 1,
       .texts = {text(6, 16, "Y"),     // -> row 5
                 text(14, 15, "1/a"),  // -> row 13
                 texts(25, {{18, "0"}, {27, "X"}})},
       .figures = {line(140, 24, 140, 184), line(80, 184, 260, 184), row_guide(104, 140, 260),
                   tick(139, 104)},
       .origin = {140, 184},
       .curves = {{{.a = 0.0125f, .b = 0.0875f, .k = 0.1f},
                   {column_pass(
                        80, 260,
                        [](const V& v, float X) { return 1 / (std::exp(-X * v.k) * v.b + v.a); }),
                    row_pass(115, 183,
                             [](const V& v, float Y) {
                               return -ln((1 / Y - v.a) / v.b) / v.k;
                             })}}}},

      // Graph 12. The caption has 40 characters: it fills row 2.
      {.caption = "Y = a+b*X+c*x^2  (and other polynomials)",
       .background = 0,
       .palette = 0,
       .texts = {texts(6, {{8, "Y"}, {22, "a,b,c>0"}}),  // -> row 5
                 text(23, 9, "a"),                       // -> row 22
                 texts(25, {{10, "0"}, {27, "X"}}),
                 text(20, 26, "a,b>0, c<0")},  // after row 25: seen where printed
       .figures = axes({tick(79, 174)}),
       .origin = {80, 184},
       .curves = {{{.a = 10, .b = 0.1f, .c = 0.01f},
                   {column_pass(80, 188,
                                [](const V& v, float X) { return v.b * X + v.c * X * X + v.a; }),
                    row_pass(44, 174,
                             [](const V& v, float Y) {
                               return ((-v.b + std::sqrt(v.b * v.b - (v.a - Y) * v.c * 4)) / v.c) *
                                      0.5f;
                             })}},
                  {{.a = 10, .b = 2, .c = -0.01f},
                   {column_pass(
                       80, 260,
                       [](const V& v, float X) { return v.b * X + v.c * X * X + v.a; })}}}},

      // Graph 13. Two curves, each traced at a third of a pixel for X = 1..180.
      {.caption = "ln(Y) = ln(a)+b*ln(X)+c*X",
       .background = 1,
       .palette = 1,
       .texts = {texts(6, {{8, "Y"}, {22, "a,c>0 b<0"}}),  // -> row 5
                 text(22, 26, "a,b>0 c<0"),                // -> row 21
                 texts(25, {{10, "0"}, {27, "X"}})},
       .figures = axes({}),
       .origin = {80, 184},
       .curves = {{{.a = 20, .b = -0.3f, .c = 0.02f},
                   {fine_pass(243, 780,
                              [](const V& v, float X) {
                                return std::pow(X, v.b) * std::exp(v.c * X) * v.a;
                              })}},
                  {{.a = 2, .b = 1.6f, .c = -0.05f},
                   {fine_pass(243, 780,
                              [](const V& v, float X) {
                                return std::pow(X, v.b) * std::exp(v.c * X) * v.a;
                              })}}}},

      // Graph 14. No solid vertical axis: a guide line at X = d stands for it.
      // The level 1/(a+1), the asymptote Y = 1/a = 150.
      {.caption = "ln((1/Y)-a) = -c*ln(b)*(X-d)     c>0 b>1",
       .background = 4,
       .palette = 1,
       .texts = {text(6, 10, "1/a"),       // -> row 5
                 text(10, 10, "Y"),        // -> row 9
                 text(20, 17, "1/(a+1)"),  // -> row 19
                 texts(25, {{13, "d"}, {27, "X"}})},
       .figures = {column_guide(100, 24, 184), row_guide(149, 80, 120), line(40, 184, 260, 184),
                   row_guide(34, 100, 260), tick(99, 34)},
       .origin = {100, 184},
       .curves = {{{.a = 1.0f / 150, .b = 1.1f, .c = 0.5f, .s = 80},
                   {column_pass(40, 260,
                                [](const V& v, float X) {
                                  return 1 / (std::pow(v.b, -v.c * (X + v.s)) + v.a);
                                })}}}},

      // Graph 15. A hump of height 100 at X = ln 2/b.
      {.caption = "Y = (a/(a-b))*(exp(-a*X)-exp(-b*X))",
       .background = 1,
       .palette = 1,
       .texts = {next_row(25, "nonlinearizable"),  // row 3 -> row 2
                 text(6, 8, "Y"),                  // -> row 5
                 texts(25, {{10, "0"}, {27, "X"}}),
                 text(8, 18, "a>b>0")},  // after row 25: seen where printed
       .figures = axes({}),
       .origin = {80, 184},
       .curves = {{{.a = 0.05f, .b = 0.025f},
                   {fine_pass(240, 780,
                              [](const V& v, float X) {
                                return (std::exp(-v.a * X) - std::exp(-v.b * X)) * -400;
                              })}}}},
  };
  std::vector<EquationGraph> graphs;
  for (Entry& entry : entries)
    graphs.push_back(make_graph(std::move(entry)));
  return graphs;
}

}  // namespace

const std::vector<EquationGraph>& equation_graphs() {
  static const std::vector<EquationGraph> graphs = make_catalogue();
  return graphs;
}

const EquationGraph& equation_graph(int n) {
  return equation_graphs().at(static_cast<std::size_t>(n - 1));
}

std::vector<Point> trace_curves(const EquationGraph& graph) {
  std::vector<Point> pixels;
  const int x0 = graph.origin.x;
  const int y0 = graph.origin.y;
  for (const Curve& curve : graph.curves) {
    const CurveValues& v = curve.values;
    for (const Pass& pass : curve.passes) {
      for (int i = pass.from; i <= pass.to; ++i) {
        switch (pass.kind) {
          case Pass::kColumn: {
            const float X = static_cast<float>(i - x0);
            if (pass.skip_zero && X == 0.0f) continue;
            for (const CurveFunction f : pass.functions)
              pixels.push_back({i, round_to_int(static_cast<float>(y0) - f(v, X))});
            break;
          }
          case Pass::kRow: {
            const float Y = static_cast<float>(y0 - i);
            if (pass.skip_zero && Y == 0.0f) continue;
            for (const CurveFunction g : pass.functions)
              pixels.push_back({round_to_int(static_cast<float>(x0) + g(v, Y)), i});
            break;
          }
          case Pass::kFine: {
            const float X = static_cast<float>(i - 3 * x0) / 3;
            for (const CurveFunction f : pass.functions) {
              pixels.push_back({round_to_int(static_cast<float>(i) / 3),
                                round_to_int(static_cast<float>(y0) - f(v, X))});
            }
            break;
          }
        }
      }
    }
  }
  return pixels;
}

PlotPlan graph_plan(int n) {
  const EquationGraph& graph = equation_graph(n);
  PlotPlan plan = graph.plan;
  for (const Point& p : trace_curves(graph))
    plan.figures.emplace_back(Dot{p});
  return plan;
}

void draw_graph(Console& console, int n) {
  const EquationGraph& graph = equation_graph(n);
  console.clear_screen();
  if (graph.switches_to_graphics) console.graphics_mode();
  console.graphics_colours(graph.background, graph.palette);
  draw_plan(console, graph_plan(n));
}

}  // namespace tram
