#pragma once
// A figure as plain data, in the units of the data: panels with their axes,
// and in each the shaded bands, reference lines, curves, data points and
// labels it shows. The host builds it; the picture module lays it out
// (margins, ticks, legend, all measured in the font it draws with) and
// draws it with cairo as SVG, PDF or PNG.
//
// What each thing looks like, so that a reader, a test and the next kind
// of plot agree on it:
// - the frame: a black rectangle round the plot area, tick marks outward,
//   light grey grid lines at the ticks;
// - curve k (its `style`, 0..4): a 2-unit line in kCurveColours[k] with
//   the dash pattern k (solid, dashed, dotted, dash-dot, long dash), so that
//   curves differ in grey print as well as in colour;
// - a band: the area between `lower` and `upper`, filled with its style's
//   colour at kBandOpacity, under everything else;
// - data points: black filled discs of kMarkRadius, each drawn only when its
//   centre lies inside the frame;
// - a reference line: kReferenceColour, dashed, across the frame.
// Whatever has a legend text is listed right of the frame, with a sample
// of its line or fill.

#include <cstdint>
#include <string>
#include <vector>

namespace tram::picture {

enum class Format { kSvg, kPdf, kPng };

struct Rgb {
  std::uint8_t r, g, b;
};

inline constexpr int kStyleCount = 5;
// Colours apart for those who see colours poorly, and apart in lightness
// for a grey print.
inline constexpr Rgb kCurveColours[kStyleCount] = {{0x00, 0x5a, 0xb5},
                                                   {0xd5, 0x5e, 0x00},
                                                   {0x00, 0x8a, 0x60},
                                                   {0xa0, 0x3c, 0x9a},
                                                   {0x60, 0x60, 0x60}};
inline constexpr Rgb kMarkColour = {0x00, 0x00, 0x00};
inline constexpr Rgb kReferenceColour = {0x80, 0x80, 0x80};
inline constexpr Rgb kGridColour = {0xe4, 0xe4, 0xe4};
inline constexpr double kMarkRadius = 3.0;  // in the output's units (pixels, points)
inline constexpr double kBandOpacity = 0.22;

struct XY {
  double x = 0;
  double y = 0;
};

// A line through points in data units; a point whose x or y is not finite
// breaks it (the stretch where the curve is undefined).
struct Curve {
  std::vector<XY> points;
  int style = 0;
  std::string legend;  // empty: no legend entry
};

// The area between two lines over the same x values (an interval round a
// curve); a value that is not finite breaks it.
struct Band {
  std::vector<double> x;
  std::vector<double> lower;
  std::vector<double> upper;
  int style = 0;
  std::string legend;
};

struct Points {
  std::vector<XY> points;
};

// A straight line from one point to another, clipped to the frame: the
// line of a perfect fit, a zero line, an asymptote. Solid or dashed.
struct ReferenceLine {
  XY from;
  XY to;
  bool dashed = true;
  bool dark = false;  // the panel's own axes (the directory): black and solid
  std::string legend;
};

// A text whose left end of the baseline stands at `at` (data units);
// `size` in units of the panel's label size.
struct Label {
  XY at;
  std::string text;  // UTF-8
  double size = 1.0;
};

struct Axis {
  std::string title;  // UTF-8; empty: none
  double low = 0;     // the data value at the frame's left (bottom) edge
  double high = 1;    // at its right (top) edge
};

struct Panel {
  std::string title;  // UTF-8, above the frame; empty: none
  Axis x;
  Axis y;
  // A plot with scales: frame, ticks, tick labels, grid, axis titles. A
  // sketch (the directory's forms) has none of them and keeps x and y at
  // one scale.
  bool scales = true;
  std::vector<Band> bands;
  std::vector<ReferenceLine> lines;
  std::vector<Curve> curves;
  std::vector<Points> points;
  std::vector<Label> labels;
};

struct Figure {
  std::string title;  // UTF-8, above everything; empty: none
  int width = 800;    // pixels for PNG, points for SVG and PDF
  int height = 600;
  int columns = 1;  // panels in a grid, row by row
  std::vector<Panel> panels;
};

// The module's one entry point, looked up by this name: renders `figure`
// in `format` into `bytes`. On failure returns false with one line in
// `error`. Declared with C linkage so that its name is plain. The C++
// types pass as they are, so the program and the module must be built from
// the same figure.h: `stamp` is the program's TRAM_FIGURE_STAMP (the
// header's checksum, given by the build to both), and a module of another
// stamp refuses the figure before it reads it.
inline constexpr const char* kRenderSymbol = "tram_render_figure";
using RenderFunction = bool (*)(const char* stamp, const Figure* figure, Format format,
                                std::string* bytes, std::string* error);

}  // namespace tram::picture
