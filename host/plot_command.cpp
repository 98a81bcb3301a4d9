#include "host/plot_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "analysis/fit_analysis.h"
#include "atlas/catalogue.h"
#include "common/cp437.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "common/message_text.h"
#include "common/name_match.h"
#include "common/number_format.h"
#include "common/output_paths.h"
#include "host/batch_commands.h"
#include "host/batch_fit.h"
#include "host/demo_project.h"
#include "host/forward_evaluator.h"
#include "host/project.h"
#include "host/rank_command.h"
#include "picture/picture_module.h"
#include "picture/scales.h"
#include "platform/headless_front_end.h"
#include "platform/program.h"

namespace tram {

const char* const kPlotUsage =
    "usage: tramblex plot [PROJECT] --out FILE\n"
    "                     [--kind curves|fit|residuals|directory|data] [--x NAME]\n"
    "                     [--at NAME=V ...] [--band confidence|prediction|none]\n"
    "                     [--level P] [--units raw|transformed] [--zero-intercept]\n"
    "                     [--size WxH] [--title TEXT]\n"
    "Draws a picture of PROJECT (without one, the demo) for a report: SVG, PDF or PNG,\n"
    "by the extension of FILE. The kinds:\n"
    "  curves     Y against one X (--x, default the first) in raw units: the fitted\n"
    "             equation as curves, the other variables held at --at values (several\n"
    "             values give a curve each, up to five; default their data's median),\n"
    "             with the data points; --band shades the confidence interval of the\n"
    "             curve or the prediction interval of a new point (at --level, 0.95)\n"
    "  fit        fitted against observed transformed Y, with the line of a perfect fit\n"
    "  residuals  the residuals against the fitted values and against --x, in Y's\n"
    "             units or the transformed ones (--units), with the zero line\n"
    "  directory  the fifteen forms of the equation directory with their linear forms\n"
    "  data       the data points in raw units, Y against --x; of one variable, with\n"
    "             the best form of the ranking (tramblex rank) over them\n"
    "Exit status: 0 written, 1 the fit failed, 2 a bad project, option or picture.\n";

namespace {

namespace fs = std::filesystem;
using picture::XY;

[[noreturn]] void bad(const std::string& message) {
  throw std::invalid_argument(message);
}

std::string shown(const std::string& text, std::size_t limit = 40) {
  return one_line(cut_text(text, limit));
}

enum class Kind { kCurves, kFit, kResiduals, kDirectory, kData };
enum class BandKind { kNone, kConfidence, kPrediction };

struct PlotOptions {
  std::optional<std::string> project;
  fs::path out;
  picture::Format format = picture::Format::kSvg;
  Kind kind = Kind::kCurves;
  std::optional<std::string> x;
  std::vector<std::string> at;
  BandKind band = BandKind::kNone;
  double level = 0.95;
  bool transformed_units = false;  // residuals: the transformed units, not Y's
  bool zero_intercept = false;
  std::optional<std::pair<int, int>> size;
  std::optional<std::string> title;
};

constexpr int kMostCurves = 5;  // as many as the curve plot draws
constexpr int kCurveSamples = 1201;

std::pair<int, int> parse_size(const std::string& text) {
  const std::size_t x = text.find_first_of("xX");
  const auto side = [&](const std::string& t) { return read_whole_number(t, 16, 20000); };
  const std::optional<int> w = x == std::string::npos ? std::nullopt : side(text.substr(0, x));
  const std::optional<int> h = x == std::string::npos ? std::nullopt : side(text.substr(x + 1));
  if (!w || !h) bad("--size is WIDTHxHEIGHT, each 16 to 20000, not \"" + shown(text) + "\"");
  return {*w, *h};
}

// An interval's level: a number strictly between 0 and 1, as 0.95.
double parse_level(const std::string& text) {
  double level = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, level);
  if (ec != std::errc() || at != end || !(level > 0 && level < 1))
    bad("--level is a number between 0 and 1, as 0.95, not \"" + shown(text) + "\"");
  return level;
}

PlotOptions parse(const std::vector<std::string>& args, CommonOptions& common) {
  std::vector<std::string> rest;
  PlotOptions o;
  for (const std::string& a : args) {
    if (a == "--zero-intercept") {
      o.zero_intercept = true;
    } else if (a.rfind("--zero-intercept=", 0) == 0) {
      bad("--zero-intercept takes no value");
    } else {
      rest.push_back(a);
    }
  }
  common = parse_common_options(
      rest, {"--out", "--kind", "--x", "--at", "--band", "--level", "--units", "--size", "--title"},
      OptionScope{"tramblex plot", {}});
  if (common.help || common.version) return o;
  std::map<std::string, int> seen;
  for (const auto& [name, value] : common.given) {
    if (name != "--at" && seen[name]++) bad(name + " is given twice");
    if (name == "--out") {
      if (value.empty()) bad("--out needs a file");
      o.out = value;
    } else if (name == "--kind") {
      static const std::map<std::string, Kind> kinds = {{"curves", Kind::kCurves},
                                                        {"fit", Kind::kFit},
                                                        {"residuals", Kind::kResiduals},
                                                        {"directory", Kind::kDirectory},
                                                        {"data", Kind::kData}};
      const auto k = kinds.find(value);
      if (k == kinds.end())
        bad("--kind is curves, fit, residuals, directory or data, not \"" + shown(value) + "\"");
      o.kind = k->second;
    } else if (name == "--band") {
      static const std::map<std::string, BandKind> bands = {{"confidence", BandKind::kConfidence},
                                                            {"prediction", BandKind::kPrediction},
                                                            {"none", BandKind::kNone}};
      const auto b = bands.find(value);
      if (b == bands.end())
        bad("--band is confidence, prediction or none, not \"" + shown(value) + "\"");
      o.band = b->second;
    } else if (name == "--level") {
      o.level = parse_level(value);
    } else if (name == "--units") {
      if (value != "raw" && value != "transformed")
        bad("--units is raw or transformed, not \"" + shown(value) + "\"");
      o.transformed_units = value == "transformed";
    } else if (name == "--x") {
      o.x = value;
    } else if (name == "--at") {
      o.at.push_back(value);
    } else if (name == "--size") {
      o.size = parse_size(value);
    } else if (name == "--title") {
      o.title = value;
    }
  }
  if (common.arguments.size() > 1)
    bad("unexpected argument \"" + shown(common.arguments[1]) + "\"");
  if (!common.arguments.empty()) o.project = common.arguments[0];
  if (o.out.empty()) bad("--out FILE is needed: the picture's file, .svg, .pdf or .png");
  const auto format = picture::format_of(o.out);
  if (!format) {
    bad("--out " + shown(o.out.string(), 200) +
        ": the format comes from the extension, .svg, .pdf or .png");
  }
  o.format = *format;
  if (o.kind != Kind::kCurves && !o.at.empty()) bad("--at is for --kind curves");
  if (o.kind != Kind::kCurves && seen.count("--band")) bad("--band is for --kind curves");
  if (o.band == BandKind::kNone && seen.count("--level"))
    bad("--level is for --band confidence or prediction");
  if (o.kind != Kind::kResiduals && seen.count("--units")) bad("--units is for --kind residuals");
  if ((o.kind == Kind::kFit || o.kind == Kind::kDirectory) && o.x)
    bad("--x is for --kind curves, residuals and data");
  return o;
}

// ---------------------------------------------------------------------------
// Ranges

struct Extent {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void take(double v) {
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  bool empty() const { return low > high; }
};

picture::Range frame_range(const Extent& e) {
  if (e.empty()) return {0, 1};
  return picture::padded(picture::drawable_range(e.low, e.high), 0.05);
}

// ---------------------------------------------------------------------------
// The kinds

struct Names {
  std::vector<std::string> variables;  // UTF-8
  std::string dependent;
};

Names names_of(const Project& project) {
  Names n;
  for (const std::string& v : project.variables)
    n.variables.push_back(cp437_to_utf8(v));
  n.dependent = cp437_to_utf8(project.dependent);
  return n;
}

std::size_t abscissa_of(const PlotOptions& o, const Names& n) {
  if (n.variables.empty()) bad("the project has no independent variable to plot Y against");
  if (!o.x) return 0;
  const NameMatch m = match_name(n.variables, *o.x);
  if (m.ambiguous())
    bad("--x " + shown(*o.x) + " matches both " + shown(n.variables[m.index]) + " and " +
        shown(n.variables[m.other]));
  if (!m.found()) {
    if (match_name(std::span(&n.dependent, 1), *o.x).found())
      bad("--x " + shown(*o.x) + " is the dependent variable, Y itself");
    bad("--x: there is no variable \"" + shown(*o.x) + "\"");
  }
  return m.index;
}

// The data points, Y against variable `a`, in raw units.
picture::Points data_points(const Project& project, std::size_t a) {
  picture::Points points;
  for (const std::vector<float>& p : project.points)
    points.points.push_back({p[a], p.back()});
  return points;
}

picture::Panel data_panel(const Project& project, const Names& n, std::size_t a) {
  picture::Panel panel;
  panel.x.title = n.variables[a];
  panel.y.title = n.dependent;
  panel.points.push_back(data_points(project, a));
  Extent xs, ys;
  for (const XY& p : panel.points[0].points) {
    xs.take(p.x);
    ys.take(p.y);
  }
  const picture::Range xr = frame_range(xs);
  const picture::Range yr = frame_range(ys);
  panel.x.low = xr.low;
  panel.x.high = xr.high;
  panel.y.low = yr.low;
  panel.y.high = yr.high;
  return panel;
}

// In linear time: a sort of each column took a tenth of a plot of many
// variables.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  const std::size_t m = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
  if (v.size() % 2) return v[m];
  // The lower middle: the largest of those below the upper one.
  return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m)) + v[m]) / 2;
}

// The held values of each variable but the abscissa: one curve each, up
// to five; a variable given once (or not at all: its data's median) holds
// that value for every curve.
std::vector<std::vector<float>> held_values(const PlotOptions& o, const Project& project,
                                            const Names& n, std::size_t a) {
  std::vector<std::vector<float>> given(n.variables.size());
  for (const std::string& at : o.at) {
    const AtAssignment as = split_at(at, n.variables, n.dependent);
    if (as.variable == a)
      bad("--at " + shown(at) + ": " + shown(n.variables[a]) + " runs along the axis");
    // Several values, one a curve: --at T=1,2,3 or --at T=1 --at T=2.
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = as.value.find(',', from);
      given[as.variable].push_back(at_value(at, as.value.substr(from, comma - from)));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  std::size_t curves = 1;
  for (const auto& g : given)
    curves = std::max(curves, g.size());
  if (curves > kMostCurves) bad("--at: at most five curves, one for each value");
  for (std::size_t v = 0; v < given.size(); ++v) {
    if (v == a) continue;
    if (given[v].empty()) {
      std::vector<double> column;
      for (const std::vector<float>& p : project.points)
        column.push_back(p[v]);
      given[v].push_back(static_cast<float>(median(column)));
    }
    if (given[v].size() != 1 && given[v].size() != curves) {
      bad("--at " + shown(n.variables[v]) + " has " + std::to_string(given[v].size()) +
          " values and another variable " + std::to_string(curves) +
          ": give one value, or one for each curve");
    }
  }
  return given;
}

// Y's range for a panel of data and curves: the data's, widened by the
// curves, which a curve running far off (towards an asymptote) widens by
// at most the data's own span on each side; then, between two steps, a
// curve that jumps from beyond one side of the frame to beyond the other
// is broken (across an asymptote, not along the curve).
void fit_y_range(picture::Panel& panel, const Extent& curve_ys) {
  Extent ys;
  for (const XY& p : panel.points[0].points)
    ys.take(p.y);
  if (!ys.empty() && !curve_ys.empty()) {
    const picture::Range d = picture::drawable_range(ys.low, ys.high);
    const double span = d.high - d.low;
    ys.take(std::max(curve_ys.low, d.low - span));
    ys.take(std::min(curve_ys.high, d.high + span));
  } else if (ys.empty()) {
    ys = curve_ys;
  }
  const picture::Range yr = frame_range(ys);
  panel.y.low = yr.low;
  panel.y.high = yr.high;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (picture::Curve& curve : panel.curves) {
    for (std::size_t i = 1; i < curve.points.size(); ++i) {
      double& y0 = curve.points[i - 1].y;
      double& y1 = curve.points[i].y;
      const bool across = (y0 > yr.high && y1 < yr.low) || (y0 < yr.low && y1 > yr.high);
      if (across) y1 = nan;
    }
  }
}

// The data with the best form of the ranking over them, in Y's units
// (its equation in the panel's title); without a form, the title says so.
// Of one independent variable only: a ranking of several is a search that
// takes seconds to minutes (19 variables and 32,767 points: 39 s), and its
// best form against one of them, the others held, does not run through
// the points.
picture::Panel data_panel_with_best(const Project& project, const Names& n, std::size_t a) {
  picture::Panel panel = data_panel(project, n, a);
  if (n.variables.size() != 1) return panel;
  Ranking ranking;
  try {
    ranking = rank_forms(ranking_data(project));
  } catch (const std::invalid_argument&) {
  }
  if (ranking.candidates.empty()) {
    panel.title = "no form of the equation directory or the grid fits these data";
    return panel;
  }
  const RankedCandidate& best = ranking.candidates.front();
  const RawModel model(best, project.independent_count());
  const std::vector<double> parameters = starting_values(best);
  std::vector<double> x(1);
  picture::Curve curve;
  Extent curve_ys;
  for (int i = 0; i < kCurveSamples; ++i) {
    x[a] = panel.x.low + (panel.x.high - panel.x.low) * i / (kCurveSamples - 1);
    const DoubleResult y = model(parameters, x);
    const bool found = y.ok() && std::isfinite(y.value);
    curve.points.push_back({x[a], found ? y.value : std::numeric_limits<double>::quiet_NaN()});
    if (found) curve_ys.take(y.value);
  }
  panel.curves.push_back(std::move(curve));
  fit_y_range(panel, curve_ys);
  const std::string equation = best.equation.text.empty() ? best.form.name : best.equation.text;
  panel.title = "the ranking's best form: " + equation;
  return panel;
}

// The fit's double-precision analysis, which the bands and the residuals
// read: the predictor of intervals keeps references into both.
struct Analysed {
  DataSet data;
  FitAnalysis analysis;
};

// "95%", "99.9%".
std::string percent(double level) {
  std::ostringstream text;
  text.precision(6);
  text << level * 100 << "%";
  return text.str();
}

// The curves of the fitted equation through TRAMFORE's chain: Y at fine
// steps of X across the frame, a break where Y cannot be found (or is the
// evaluator's stand-in for an infinite value), and a break where Y jumps
// from beyond one side of the frame to beyond the other between two steps
// (across an asymptote, not along the curve).
//
// With a band, the interval round each curve in Y's units, from the
// double-precision fit: broken where an end has no Y and where the curve
// is broken, and filled in the curve's colour.
picture::Panel curves_panel(const PlotOptions& o, const Project& project, const Session& session,
                            const SessionFit& fit, const Names& n, const Analysed* analysed) {
  const std::size_t a = abscissa_of(o, n);
  picture::Panel panel = data_panel(project, n, a);
  const std::vector<std::vector<float>> held = held_values(o, project, n, a);
  std::size_t curves = 1;
  for (const auto& h : held)
    curves = std::max(curves, h.size());
  Predictor predict(session, fit);
  std::vector<float> x(n.variables.size());
  Extent curve_ys;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::optional<IntervalPredictor> intervals;
  if (analysed)
    intervals.emplace(analysed->data, analysed->analysis.columns, analysed->analysis.fit);
  std::vector<double> row(n.variables.size());
  bool banded = false;  // somewhere both ends
  std::string no_band;  // why an end has no Y, the first reason given
  for (std::size_t c = 0; c < curves; ++c) {
    picture::Curve curve;
    curve.style = static_cast<int>(c);
    picture::Band band;
    band.style = curve.style;
    for (std::size_t v = 0; v < held.size(); ++v) {
      if (v == a) continue;
      const float value = held[v].size() == 1 ? held[v][0] : held[v][c];
      x[v] = value;
      curve.legend +=
          (curve.legend.empty() ? "" : ", ") + n.variables[v] + " = " + format_number_bare(value);
    }
    for (int i = 0; i < kCurveSamples; ++i) {
      const double t = panel.x.low + (panel.x.high - panel.x.low) * i / (kCurveSamples - 1);
      x[a] = static_cast<float>(t);
      const Prediction y = predict(x);
      const bool found = y.flag == kFlagNone && std::isfinite(y.y) && std::abs(y.y) < 1e37f;
      curve.points.push_back({static_cast<double>(x[a]), found ? y.y : nan});
      if (found) curve_ys.take(y.y);
      if (!intervals) continue;
      std::copy(x.begin(), x.end(), row.begin());
      const PredictionIntervals p = (*intervals)(row, o.level, false);
      const RawInterval& r = o.band == BandKind::kConfidence ? p.raw_confidence : p.raw_prediction;
      const bool both = found && p.terms.ok() && r.low.value && r.high.value &&
                        std::isfinite(*r.low.value) && std::isfinite(*r.high.value);
      banded = banded || both;
      if (no_band.empty()) no_band = !r.low.value ? r.low.why : r.high.value ? "" : r.high.why;
      band.x.push_back(x[a]);
      band.lower.push_back(both ? *r.low.value : nan);
      band.upper.push_back(both ? *r.high.value : nan);
      if (both) {
        curve_ys.take(*r.low.value);
        curve_ys.take(*r.high.value);
      }
    }
    panel.curves.push_back(std::move(curve));
    if (intervals) panel.bands.push_back(std::move(band));
  }
  if (!panel.bands.empty()) {
    // A band with no width anywhere still says that there is none, and why.
    std::string& legend = panel.bands[0].legend;
    legend = percent(o.level) +
             (o.band == BandKind::kConfidence ? " confidence band" : " prediction band");
    if (!banded) {
      const bool no_freedom = analysed->analysis.statistics.degrees_of_freedom <= 0;
      legend = "no band: " + (no_freedom        ? std::string("no degrees of freedom")
                              : no_band.empty() ? std::string("no Y at its ends")
                                                : no_band);
    }
  }
  fit_y_range(panel, curve_ys);
  for (std::size_t c = 0; c < panel.bands.size(); ++c) {
    picture::Band& band = panel.bands[c];
    for (std::size_t i = 0; i < band.x.size(); ++i) {
      if (std::isnan(panel.curves[c].points[i].y)) band.lower[i] = band.upper[i] = nan;
    }
  }
  // A legend only where something is held.
  if (n.variables.size() == 1) panel.curves[0].legend.clear();
  return panel;
}

// Fitted against observed transformed Y, on one scale, with the line on
// which the points of a perfect fit lie.
picture::Panel fit_panel(const Project& project, const Session& session, const SessionFit& fit) {
  picture::Panel panel;
  const std::string label = cp437_to_utf8(project.columns.back().label);
  panel.x.title = "observed " + label;
  panel.y.title = "fitted " + label;
  const std::vector<float>& observed =
      session.block.transformed_data.at(static_cast<std::size_t>(session.block.variable_count));
  picture::Points points;
  Extent all;
  for (std::size_t i = 0; i < fit.fit.fitted_values.size() && i < observed.size(); ++i) {
    points.points.push_back({observed[i], fit.fit.fitted_values[i]});
    all.take(observed[i]);
    all.take(fit.fit.fitted_values[i]);
  }
  const picture::Range r = frame_range(all);
  panel.x.low = panel.y.low = r.low;
  panel.x.high = panel.y.high = r.high;
  panel.lines.push_back({{r.low, r.low}, {r.high, r.high}, true, false, "a perfect fit"});
  panel.points.push_back(std::move(points));
  return panel;
}

// The residuals against the fitted values and against X(a), both on the
// residuals' one scale, with the zero line: in Y's units, Y observed less
// Y predicted through the double-precision fit (a point whose Y has no
// solution has none), or in the transformed units, the dependent column
// less the linear predictor.
std::vector<picture::Panel> residual_panels(const PlotOptions& o, const Project& project,
                                            const Names& n, const Analysed& analysed) {
  const std::size_t a = abscissa_of(o, n);
  const std::string label =
      o.transformed_units ? cp437_to_utf8(project.columns.back().label) : n.dependent;
  const std::vector<RawPoint>& points = analysed.analysis.raw.points;
  picture::Points against_fitted, against_x;
  Extent fitted, xs, residuals;
  residuals.take(0);
  int without = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const RawPoint& p = points[i];
    const bool has = o.transformed_units || p.predicted.has_value();
    const double f = o.transformed_units ? p.transformed_fitted : p.predicted.value_or(0);
    const double e = o.transformed_units ? p.transformed_residual : p.residual;
    const double x = analysed.data.points[i][a];
    if (!has || !std::isfinite(f) || !std::isfinite(e)) {
      ++without;
      continue;
    }
    against_fitted.points.push_back({f, e});
    against_x.points.push_back({x, e});
    fitted.take(f);
    xs.take(x);
    residuals.take(e);
  }
  const picture::Range yr = frame_range(residuals);
  std::vector<picture::Panel> panels(2);
  panels[0].title = "against the fitted values";
  if (without > 0) {
    panels[0].title += " (" + std::to_string(without) +
                       (without == 1 ? " point has no fitted Y)" : " points have no fitted Y)");
  }
  panels[0].x = {"fitted " + label, frame_range(fitted).low, frame_range(fitted).high};
  panels[0].points.push_back(std::move(against_fitted));
  panels[1].title = "against " + n.variables[a];
  panels[1].x = {n.variables[a], frame_range(xs).low, frame_range(xs).high};
  panels[1].points.push_back(std::move(against_x));
  for (picture::Panel& panel : panels) {
    panel.y = {"residual " + label, yr.low, yr.high};
    panel.lines.push_back({{panel.x.low, 0}, {panel.x.high, 0}, false, false, ""});
  }
  return panels;
}

}  // namespace

// ---------------------------------------------------------------------------
// The directory

namespace {

// The directory's graphs are drawn on the console's screen, x right and y
// down from the top left: a panel takes x as it is and -y for its y, so
// that up is up.
constexpr double kSketchLeft = 28;
constexpr double kSketchRight = 292;
constexpr double kSketchTop = 6;  // below the caption's row, which the panel's title takes
constexpr double kSketchBottom = 200;
constexpr double kSubPixel = 0.25;  // the curves' step, in screen pixels

XY screen_xy(double x, double y) {
  return {x, -y};
}

// The traces of a graph's passes, at a quarter of a pixel where the
// directory steps one pixel (a fine pass a third): a line each.
std::vector<picture::Curve> graph_curves(const EquationGraph& g) {
  std::vector<picture::Curve> out;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double x0 = g.origin.x;
  const double y0 = g.origin.y;
  for (const Curve& curve : g.curves) {
    for (const Pass& pass : curve.passes) {
      for (const CurveFunction f : pass.functions) {
        picture::Curve line;
        const double step = pass.kind == Pass::kFine ? kSubPixel * 3 : kSubPixel;
        for (double t = pass.from; t <= pass.to + 1e-9; t += step) {
          XY p;
          if (pass.kind == Pass::kColumn) {
            const auto X = static_cast<float>(t - x0);
            p = (pass.skip_zero && X == 0) ? XY{nan, nan} : screen_xy(t, y0 - f(curve.values, X));
          } else if (pass.kind == Pass::kRow) {
            const auto Y = static_cast<float>(y0 - t);
            p = (pass.skip_zero && Y == 0) ? XY{nan, nan} : screen_xy(x0 + f(curve.values, Y), t);
          } else {
            const auto X = static_cast<float>((t - 3 * x0) / 3);
            p = screen_xy(t / 3, y0 - f(curve.values, X));
          }
          line.points.push_back(p);
        }
        out.push_back(std::move(line));
      }
    }
  }
  return out;
}

// The texts as the directory shows them (after the bottom row's scroll),
// from the screen the graph is drawn on: each run of characters with at
// most one blank inside, but the caption's, which is the panel's title.
std::vector<picture::Label> graph_labels(const Screen& screen, const std::string& caption) {
  std::vector<picture::Label> out;
  for (int row = 1; row <= kRows; ++row) {
    std::string text;  // the console's characters
    for (const Cell& cell : screen.cells[static_cast<std::size_t>(row - 1)])
      text += cell.ch == 0 ? ' ' : static_cast<char>(cell.ch);
    if (text.rfind(caption, 0) == 0) continue;
    std::size_t c = 0;
    while (c < text.size()) {
      if (text[c] == ' ') {
        ++c;
        continue;
      }
      std::size_t end = c;
      while (end < text.size() &&
             !(text[end] == ' ' && (end + 1 >= text.size() || text[end + 1] == ' ')))
        ++end;
      // Cell (row, column) covers x = 8(column-1).., y = 8(row-1)..8 row-1.
      out.push_back({screen_xy(8.0 * static_cast<double>(c), 8.0 * row - 1.5),
                     cp437_to_utf8(text.substr(c, end - c)), 1.0});
      c = end;
    }
  }
  return out;
}

// The graph's lines, dotted guides and ticks (a tick is a pixel beside a
// line: drawn as a short mark away from it).
void graph_figures(const PlotPlan& plan, picture::Panel& panel) {
  std::vector<Segment> lines;
  for (const Figure& f : plan.figures)
    if (const auto* l = std::get_if<Line>(&f)) lines.push_back(l->segment);
  for (const Figure& f : plan.figures) {
    if (const auto* l = std::get_if<Line>(&f)) {
      const Segment& s = l->segment;
      panel.lines.push_back(
          {screen_xy(s.from.x, s.from.y), screen_xy(s.to.x, s.to.y), false, true, ""});
    } else if (const auto* g = std::get_if<Guide>(&f)) {
      const GuideLine& d = g->guide;
      if (d.direction == GuideLine::kRow) {
        panel.lines.push_back({screen_xy(d.from, d.at), screen_xy(d.to, d.at), true, false, ""});
      } else {
        panel.lines.push_back({screen_xy(d.at, d.from), screen_xy(d.at, d.to), true, false, ""});
      }
    } else if (const auto* dot = std::get_if<Dot>(&f)) {
      const Point p = dot->at;
      // Left of a vertical line, or below a horizontal one.
      bool left = p.x < 100;
      for (const Segment& s : lines) {
        if (s.from.x == s.to.x && s.from.x == p.x + 1) left = true;
        if (s.from.y == s.to.y && s.from.y == p.y - 1) left = false;
      }
      if (left) {
        panel.lines.push_back({screen_xy(p.x - 3, p.y), screen_xy(p.x + 1, p.y), false, true, ""});
      } else {
        panel.lines.push_back({screen_xy(p.x, p.y - 1), screen_xy(p.x, p.y + 3), false, true, ""});
      }
    }
  }
}

}  // namespace

picture::Figure directory_figure() {
  picture::Figure figure;
  figure.columns = 3;
  HeadlessFrontEnd front_end({});
  Console console(front_end);
  console.standard_setup();
  for (int n = 1; n <= kGraphCount; ++n) {
    const EquationGraph& g = equation_graph(n);
    draw_graph(console, n);
    picture::Panel panel;
    panel.scales = false;
    panel.title = std::to_string(n) + ".  " + cp437_to_utf8(g.caption);
    panel.x = {"", kSketchLeft, kSketchRight};
    panel.y = {"", -kSketchBottom, -kSketchTop};
    graph_figures(g.plan, panel);
    panel.curves = graph_curves(g);
    panel.labels = graph_labels(console.screen(), g.caption);
    figure.panels.push_back(std::move(panel));
  }
  return figure;
}

namespace {

// What leaves no picture to draw although the command is right: the fit
// failed, or its double-precision check has no solution (status 1).
class NothingToPlot : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The figures of one project: the session prepared once, the fit and its
// analysis made when a kind first needs them.
class Plotter {
 public:
  Plotter(const Project& project, bool zero_intercept)
      : project_(project),
        session_(prepare_session(project, forward_evaluator(project.independent_count()))),
        names_(names_of(project)),
        zero_intercept_(zero_intercept) {}

  picture::Figure figure(const PlotOptions& o) {
    picture::Figure figure;
    figure.title = cp437_to_utf8(project_.title);
    switch (o.kind) {
      case Kind::kDirectory:
        figure = directory_figure();
        figure.width = 900;
        figure.height = 1200;
        figure.title = "The equation directory: fifteen forms and their linear equations";
        break;
      case Kind::kData:
        figure.panels.push_back(data_panel_with_best(project_, names_, abscissa_of(o, names_)));
        break;
      case Kind::kFit:
        figure.panels.push_back(fit_panel(project_, session_, fit()));
        break;
      case Kind::kCurves:
        figure.panels.push_back(curves_panel(o, project_, session_, fit(), names_,
                                             o.band == BandKind::kNone ? nullptr : &analysed()));
        break;
      case Kind::kResiduals:
        figure.panels = residual_panels(o, project_, names_, analysed());
        figure.columns = 2;
        figure.width = 1000;
        figure.height = 500;
        break;
    }
    if (o.title) figure.title = *o.title;
    if (o.size) std::tie(figure.width, figure.height) = *o.size;
    return figure;
  }

 private:
  const SessionFit& fit() {
    if (!fit_) {
      fit_ = fit_session(session_, zero_intercept_);
      if (!fit_->solved()) {
        throw NothingToPlot(shown(project_.name, 200) + ": the fit failed (" +
                            outcome_word(fit_->fit.status) + "): there is no fit to plot");
      }
    }
    return *fit_;
  }

  const Analysed& analysed() {
    if (!analysed_) {
      const SessionFit& f = fit();
      analysed_ = std::make_unique<Analysed>();
      analysed_->data = analysis_data(project_);
      const SharedBlock& b = session_.block;
      const FitInput input{b.transformed_data, b.point_count, b.variable_count, zero_intercept_};
      analysed_->analysis = analyse_fit(analysed_->data, input, f.fit);
      const FitAnalysis& a = analysed_->analysis;
      if (!a.has_second_opinion()) {
        throw NothingToPlot(shown(project_.name, 200) +
                            ": the fit has no double-precision solution" +
                            (a.columns.refusal ? " (" + a.columns.refusal->message + ")" : "") +
                            ": there are no intervals or residuals to plot");
      }
    }
    return *analysed_;
  }

  const Project& project_;
  Session session_;
  Names names_;
  bool zero_intercept_;
  std::optional<SessionFit> fit_;
  std::unique_ptr<Analysed> analysed_;
};

void write_picture(const fs::path& file, const picture::Figure& figure, picture::Format format) {
  const std::string bytes = picture::render_figure(figure, format);
  try {
    write_file_atomically(file, bytes);
  } catch (const std::exception& e) {
    throw PlatformError(e.what());
  }
}

}  // namespace

int run_plot_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommonOptions common;
  const PlotOptions o = parse(args, common);
  const std::vector<OptionHelp> help = {
      {"--out", "FILE", "the picture's file: .svg, .pdf or .png"},
      {"--kind", "curves|fit|residuals|directory|data", "what it shows (default curves)"},
      {"--x", "NAME", "the variable along the axis (curves, residuals, data; default the first)"},
      {"--at", "NAME=V[,V...]",
       "curves: the value of another variable, one curve for each value (up to five)"},
      {"--band", "confidence|prediction|none",
       "curves: the interval of the curve, or of a new point, shaded (default none)"},
      {"--level", "P", "the band's level (default 0.95)"},
      {"--units", "raw|transformed",
       "residuals: in Y's units or the transformed ones (default raw)"},
      {"--zero-intercept", "", "a fit through the origin (default: with an intercept)"},
      {"--size", "WxH",
       "pixels for PNG, points for SVG and PDF (default 800x600; residuals 1000x500, directory "
       "900x1200)"},
      {"--title", "TEXT", "the title (default the project's)"},
      {"--help", "", "show this help and exit"},
      {"--version", "", "show the version and exit"},
  };
  if (common.help) {
    out << kPlotUsage << "\noptions:\n" << describe_options(help);
    return 0;
  }
  if (common.version) {
    out << version_text("tramblex") << "\n";
    return 0;
  }

  const Project project = o.project ? load_project(*o.project) : demo_project();
  std::vector<NamedFile> inputs;
  if (!project.file.empty()) inputs.push_back({"the project file", project.file});
  if (!project.data_file.empty()) inputs.push_back({"its data file", project.data_file});
  check_output_files({{"--out", o.out}}, inputs);

  picture::Figure figure;
  try {
    figure = Plotter(project, o.zero_intercept).figure(o);
  } catch (const NothingToPlot& e) {
    err << one_line(std::string("tramblex plot: ") + e.what()) << "\n";
    return 1;
  }
  write_picture(o.out, figure, o.format);
  out << one_line("wrote " + o.out.string()) << "\n";
  return 0;
}

std::vector<fs::path> write_fit_pictures(const Project& project, bool zero_intercept,
                                         const fs::path& folder) {
  struct Picture {
    const char* name;
    Kind kind;
    BandKind band;
  };
  static const Picture pictures[] = {{"curves", Kind::kCurves, BandKind::kConfidence},
                                     {"fit", Kind::kFit, BandKind::kNone},
                                     {"residuals", Kind::kResiduals, BandKind::kNone},
                                     {"data", Kind::kData, BandKind::kNone}};
  std::vector<NamedFile> inputs;
  if (!project.file.empty()) inputs.push_back({"the project file", project.file});
  if (!project.data_file.empty()) inputs.push_back({"its data file", project.data_file});
  Plotter plotter(project, zero_intercept);
  std::vector<fs::path> written;
  for (const Picture& p : pictures) {
    PlotOptions o;
    o.kind = p.kind;
    o.band = p.band;
    picture::Figure figure;
    try {
      figure = plotter.figure(o);
    } catch (const NothingToPlot& e) {
      throw std::runtime_error(e.what());
    }
    for (const auto& [extension, format] :
         {std::pair{".png", picture::Format::kPng}, std::pair{".svg", picture::Format::kSvg}}) {
      const fs::path file = folder / (std::string(kFitPicturePrefix) + p.name + extension);
      check_output_files({{"the picture", file}}, inputs);
      write_picture(file, figure, format);
      written.push_back(file);
    }
  }
  return written;
}

}  // namespace tram
