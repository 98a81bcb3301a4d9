#include "ranking/ranking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "analysis/double_columns.h"
#include "analysis/fit_analysis.h"
#include "atlas/catalogue.h"
#include "formula/compiled_formula.h"
#include "formula/expression.h"

namespace tram {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The single-precision evaluator's stand-in for an infinitely large value.
constexpr float kEvaluatorInfinity = 1E+38f;

// The transforms, '@' standing for the variable.
constexpr const char* kYTransforms[] = {"@", "ln(@)", "1/@", "sqrt(@)", "@^2"};
constexpr const char* kXTransforms[] = {"@", "ln(@)", "1/@", "sqrt(@)", "@^2", "exp(@)"};
constexpr std::size_t kXTransformCount = std::size(kXTransforms);

std::string applied(const char* transform, const std::string& name) {
  std::string out;
  for (const char* c = transform; *c; ++c) {
    if (*c == '@') {
      out += name;
    } else {
      out += *c;
    }
  }
  return out;
}

// "Y" or "X<k>" in any case: a name the expression language may read as
// the variable of that place.
bool reads_as_a_place(const std::string& name) {
  if (name.empty()) return false;
  const char first = static_cast<char>(name[0] & ~0x20);
  if (first == 'Y') return name.size() == 1;
  return first == 'X' && name.size() > 1 &&
         std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The shortest text of a number that the expression language reads back
// to the same single-precision constant, at most `digits` digits.
std::string constant_text(double value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*G", digits, value);
  return buf;
}

// Simple regression of v on u, in double: false when u does not vary.
bool line_fit(std::span<const double> u, std::span<const double> v, double& a, double& b) {
  const auto n = static_cast<double>(u.size());
  double su = 0.0;
  double sv = 0.0;
  for (std::size_t i = 0; i < u.size(); ++i) {
    su += u[i];
    sv += v[i];
  }
  const double mu = su / n;
  const double mv = sv / n;
  double suu = 0.0;
  double suv = 0.0;
  for (std::size_t i = 0; i < u.size(); ++i) {
    suu += (u[i] - mu) * (u[i] - mu);
    suv += (u[i] - mu) * (v[i] - mv);
  }
  if (!(suu > 0.0) || !std::isfinite(suu)) return false;
  b = suv / suu;
  a = mv - b * mu;
  return std::isfinite(a) && std::isfinite(b);
}

// The least of f over a grid, then golden-section steps between the grid
// points beside it (at most 60), until settled(lo, hi): the constant is
// written with a few digits, and once both ends of the bracket write the
// same text, every point between them does (the text is monotonic in the
// argument), so further steps could not change what is written. f gives
// +Infinity where it has no value.
template <typename F, typename Settled>
double search_minimum(const std::vector<double>& grid, F f, Settled settled) {
  std::size_t best = 0;
  double best_value = kInfinity;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const double v = f(grid[i]);
    if (v < best_value) {
      best_value = v;
      best = i;
    }
  }
  if (!std::isfinite(best_value)) return kNaN;
  double lo = grid[best == 0 ? 0 : best - 1];
  double hi = grid[best + 1 == grid.size() ? best : best + 1];
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double x1 = hi - ratio * (hi - lo);
  double x2 = lo + ratio * (hi - lo);
  double f1 = f(x1);
  double f2 = f(x2);
  for (int step = 0; step < 60 && !settled(lo, hi); ++step) {
    if (f1 < f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - ratio * (hi - lo);
      f1 = f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + ratio * (hi - lo);
      f2 = f(x2);
    }
  }
  const double x = (lo + hi) / 2.0;
  return f(x) <= best_value ? x : grid[best];
}

// A constant found by a search in one dimension, or why none was.
struct Searched {
  double value = kNaN;
  std::string failure;
};

// Graph 11, 1/Y = a + b*exp(X/c): c by a search over t = max|X|/c, the
// raw-unit sum of squares of the line of 1/Y on exp(tX/max|X|).
Searched search_c(const std::vector<double>& xs, const std::vector<double>& ys) {
  double span = 0.0;
  for (const double v : xs)
    span = std::max(span, std::fabs(v));
  if (span == 0.0) return {kNaN, "X is 0 at every point"};
  std::vector<double> v(ys.size());
  for (std::size_t i = 0; i < ys.size(); ++i)
    v[i] = 1.0 / ys[i];
  std::vector<double> u(xs.size());
  const auto sse = [&](double t) {
    for (std::size_t i = 0; i < xs.size(); ++i)
      u[i] = std::exp(t * xs[i] / span);
    double a = 0.0;
    double b = 0.0;
    if (!line_fit(u, v, a, b)) return kInfinity;
    double sum = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const double e = ys[i] - 1.0 / (a + b * u[i]);
      sum += e * e;
    }
    return std::isfinite(sum) ? sum : kInfinity;
  };
  // exp stays within single precision (e^40 is about 2E+17) at every X.
  std::vector<double> grid;
  for (const double t : {40.0, 27.0, 18.0, 12.0, 8.0, 5.0, 3.0, 2.0, 1.0, 0.5, 0.25})
    grid.push_back(-t);
  for (const double t : {0.25, 0.5, 1.0, 2.0, 3.0, 5.0, 8.0, 12.0, 18.0, 27.0, 40.0})
    grid.push_back(t);
  // c as written: its sign and 4 digits.
  const auto written = [span](double t) {
    const double c = span / t;
    return (c > 0.0 ? "" : "-") + constant_text(std::fabs(c), 4);
  };
  const double t = search_minimum(grid, sse, [&](double lo, double hi) {
    return (lo > 0.0) == (hi > 0.0) && written(lo) == written(hi);
  });
  if (!std::isfinite(t) || t == 0.0) return {kNaN, "no value of c gives a fit in Y's units"};
  return {span / t, {}};
}

// Graph 14, ln(1/Y - a) = A + B*X: a below the least 1/Y by a search over
// the logarithm of its distance from it.
Searched search_a(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::vector<double> v(ys.size());
  for (std::size_t i = 0; i < ys.size(); ++i)
    v[i] = 1.0 / ys[i];
  const auto [low, high] = std::minmax_element(v.begin(), v.end());
  const double least = *low;
  const double spread = *high - *low;
  if (!(spread > 0.0)) return {kNaN, "1/Y does not vary"};
  std::vector<double> w(v.size());
  const auto sse = [&](double g) {
    const double a = least - spread * std::exp(g);
    for (std::size_t i = 0; i < v.size(); ++i)
      w[i] = std::log(v[i] - a);
    double p = 0.0;
    double q = 0.0;
    if (!line_fit(xs, w, p, q)) return kInfinity;
    double sum = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const double e = ys[i] - 1.0 / (a + std::exp(p + q * xs[i]));
      sum += e * e;
    }
    return std::isfinite(sum) ? sum : kInfinity;
  };
  std::vector<double> grid;
  for (double g = -9.0; g <= 4.0; g += 0.5)
    grid.push_back(g);
  // a as written: its sign and 7 digits.
  const auto written = [&](double g) {
    const double a = least - spread * std::exp(g);
    return (a > 0.0 ? "-" : a < 0.0 ? "+" : "0") + constant_text(std::fabs(a), 7);
  };
  const double g =
      search_minimum(grid, sse, [&](double lo, double hi) { return written(lo) == written(hi); });
  if (!std::isfinite(g)) return {kNaN, "no value of a gives a fit in Y's units"};
  return {least - spread * std::exp(g), {}};
}

// A directory form as a cell of the candidates: of a pair of graphs, the
// first when the fit's first term has a positive factor.
struct FormSpec {
  CandidateForm form;
  int graph_if_positive = 0;
  int graph_if_negative = 0;
};

class Ranker {
 public:
  Ranker(const RankingData& data, const RankingOptions& options)
      : data_(data), options_(options), n_(data.independent_count()) {
    for (const auto& point : data.points) {
      if (point.size() != static_cast<std::size_t>(n_) + 1)
        throw std::invalid_argument("a data point has not one value for each variable and Y");
    }
    if (data.points.empty()) throw std::invalid_argument("there are no data points to rank on");
    names_.variables = data.variables;
    names_.dependent = data.dependent;
    work_.independent_count = n_;
    if (data.double_points.size() == data.points.size()) {
      work_.points = data.double_points;
    } else {
      for (const auto& point : data.points)
        work_.points.emplace_back(point.begin(), point.end());
    }
    work_.places = data.places;
    work_.variables = data.variables;
    work_.variables.push_back(data.dependent);
    for (int k = 0; k <= n_; ++k)
      quoted_.push_back(quoted_name(k));
  }

  Ranking run() {
    if (n_ == 1) {
      one_variable();
    } else {
      several_variables();
    }
    order();
    return std::move(out_);
  }

 private:
  // ---------------------------------------------------------------------
  // Names and forms

  // A name as an expression writes it: in backquotes where it is not a
  // word, or where it could be read as the variable of another place.
  std::string quoted_name(int k) const {
    const std::string& name =
        k < n_ ? data_.variables[static_cast<std::size_t>(k)] : data_.dependent;
    bool plain = is_expression_word(name);
    if (plain && reads_as_a_place(name)) {
      const std::string own = k < n_ ? "X" + std::to_string(k + 1) : "Y";
      std::string upper = name;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      plain = upper == own || (n_ == 1 && k == 0 && upper == "X");
    }
    return plain ? name : "`" + name + "`";
  }
  const std::string& y() const { return quoted_.back(); }
  const std::string& x(int k) const { return quoted_[static_cast<std::size_t>(k)]; }

  // "ln(Y) = a + b*X^2", "Y = a + b1*X1 + b2*ln(X2)".
  static std::string generic_name(const std::string& dependent,
                                  const std::vector<std::string>& terms) {
    std::string out = dependent + " = a";
    for (std::size_t k = 0; k < terms.size(); ++k) {
      const std::string& t = terms[k];
      out += " + b" + (terms.size() > 1 ? std::to_string(k + 1) : std::string()) +
             (t.rfind("1/", 0) == 0 ? t.substr(1) : "*" + t);
    }
    return out;
  }

  static FormSpec generic(const std::string& dependent, std::vector<std::string> terms) {
    FormSpec s;
    s.form.name = generic_name(dependent, terms);
    s.form.terms = std::move(terms);
    s.form.dependent = dependent;
    return s;
  }

  static std::string graph_name(int graph) {
    return "graph " + std::to_string(graph) + ": " + equation_graph(graph).caption;
  }

  // ---------------------------------------------------------------------
  // Columns

  struct Column {
    std::string formula;
    std::vector<float> values;
    std::string refusal;  // empty: defined at every point
  };

  const Column& column(const std::string& expression, ExpressionRole role) {
    const auto key = std::make_pair(static_cast<int>(role), expression);
    auto found = columns_.find(key);
    if (found != columns_.end()) return found->second;
    Column c;
    const CompiledExpression compiled = compile_expression(expression, names_, role);
    if (compiled.error) {
      c.refusal = expression + " cannot be written as a column: " + describe(*compiled.error);
      return columns_.emplace(key, std::move(c)).first->second;
    }
    c.formula = compiled.formula;
    const CompiledFormula single(c.formula, n_);
    c.values.resize(data_.points.size());
    for (std::size_t i = 0; i < data_.points.size(); ++i) {
      const EvaluationResult r = single.evaluate(data_.points[i]);
      const bool defined =
          r.flag == kFlagNone && std::isfinite(r.value) && std::fabs(r.value) < kEvaluatorInfinity;
      if (!defined) {
        c.refusal = expression + " is undefined at " + place(i) + ": " + why(c.formula, i, r);
        c.values.clear();
        break;
      }
      c.values[i] = r.value;
    }
    return columns_.emplace(key, std::move(c)).first->second;
  }

  std::string place(std::size_t i) const {
    const std::string where =
        i < data_.places.size() ? data_.places[i] : "point " + std::to_string(i + 1);
    return where + " (" + point_text(work_, work_.points[i]) + ")";
  }

  // Why a column has no value at point i: the double reading's reason.
  std::string why(const std::string& formula, std::size_t i, const EvaluationResult& single) const {
    const DoubleResult d = DoubleFormula(formula, n_).evaluate(work_.points[i]);
    if (!d.ok()) return std::string(d.why);
    return single.flag == kFlagNone ? "beyond the single-precision range"
                                    : "undefined in single precision";
  }

  // ---------------------------------------------------------------------
  // One candidate fitted and judged

  // The candidate, or none (skipped, or fitted before). Counts the fit.
  const RankedCandidate* fit(const FormSpec& spec) {
    const CandidateForm& form = spec.form;
    std::string key = form.dependent;
    for (const std::string& t : form.terms)
      key += "|" + t;
    if (!seen_.insert(key).second) return nullptr;

    const auto skip = [&](const std::string& reason) -> const RankedCandidate* {
      out_.skipped.push_back({form.name, reason});
      return nullptr;
    };
    const std::size_t points = data_.points.size();
    const int nv = static_cast<int>(form.terms.size()) + 1;
    RankedCandidate c;
    for (int k = 1; k <= nv; ++k) {
      const bool dependent = k == nv;
      const Column& col = column_of(form, k);
      if (!col.refusal.empty()) return skip(col.refusal);
      if (dependent) {
        c.dependent_formula = col.formula;
      } else {
        c.term_formulas.push_back(col.formula);
      }
    }
    c.parameter_count = nv + form.searched_constants;
    if (points <= static_cast<std::size_t>(c.parameter_count)) {
      return skip(std::to_string(points) + " points are too few for " +
                  std::to_string(c.parameter_count) + " parameters");
    }

    const std::vector<std::vector<float>> columns = single_columns(form);
    const FitInput input{columns, static_cast<int>(points), nv, false};
    c.fit = fit_least_squares(input);
    ++out_.fits;
    if (c.fit.status != FitStatus::kSolved && c.fit.status != FitStatus::kRAboveOne) {
      return skip(c.fit.status == FitStatus::kZeroPivot ? "the suite's fit fails with a zero pivot"
                                                        : "the suite's fit has no solution");
    }

    set_work(c, form);
    const FitAnalysis a = analyse_fit(work_, input, c.fit, double_columns(), false);
    if (!a.columns.ok()) return skip(a.columns.refusal->message);
    if (!a.has_second_opinion()) return skip("there is no double-precision solution");

    c.raw = raw_figures(a.raw, c.parameter_count);
    if (!a.coefficient_digits.each.empty()) c.coefficient_digits = a.coefficient_digits.least;
    c.warnings = a.diagnoses;
    if (!a.raw.unsolved.empty()) {
      c.warnings.push_back(
          {"no_raw_prediction",
           "Y has no value at " + std::to_string(a.raw.unsolved.size()) + " of the " +
               std::to_string(points) + " points (" + a.raw.unsolved.front() + ")",
           "the form does not describe these points; the ranking puts it below every form that "
           "predicts them all"});
    }

    c.form = form;
    if (spec.graph_if_positive != 0) {
      c.form.graph =
          c.fit.coefficients.at(1) > 0.0f ? spec.graph_if_positive : spec.graph_if_negative;
      c.form.name = graph_name(c.form.graph);
    }
    RawEquationInput e;
    e.term_formulas = c.term_formulas;
    e.dependent_formula = c.dependent_formula;
    e.variables = data_.variables;
    e.dependent = data_.dependent;
    e.coefficients = starting_values(c);
    c.equation = raw_equation(e);
    out_.candidates.push_back(std::move(c));
    return &out_.candidates.back();
  }

  // Column k (1..NV) of a form: its terms, then the dependent column.
  const Column& column_of(const CandidateForm& form, int k) {
    const auto nv = form.terms.size() + 1;
    const auto sk = static_cast<std::size_t>(k);
    return sk == nv ? column(form.dependent, ExpressionRole::kDependent)
                    : column(form.terms[sk - 1], ExpressionRole::kTerm);
  }

  // The suite's columns of a form whose columns are all defined: the
  // intercept's ones, the terms, the dependent column.
  std::vector<std::vector<float>> single_columns(const CandidateForm& form) {
    const std::size_t nv = form.terms.size() + 1;
    std::vector<std::vector<float>> out(nv + 1);
    out[0].assign(data_.points.size(), 1.0f);
    for (std::size_t k = 1; k <= nv; ++k)
      out[k] = column_of(form, static_cast<int>(k)).values;
    return out;
  }

  // The data as read with the candidate's formulas and labels.
  void set_work(const RankedCandidate& c, const CandidateForm& form) {
    work_.formulas = c.term_formulas;
    work_.formulas.push_back(c.dependent_formula);
    work_.labels = form.terms;
    work_.labels.push_back(form.dependent);
  }

  // The columns of work_'s formulas in double, each read once for all
  // the candidates.
  DoubleColumns double_columns() {
    std::vector<const DoubleColumn*> wide;
    for (const std::string& f : work_.formulas) {
      auto found = double_columns_.find(f);
      if (found == double_columns_.end())
        found = double_columns_.emplace(f, double_column(work_, DoubleFormula(f, n_))).first;
      wide.push_back(&found->second);
    }
    return assemble_columns(work_, wide);
  }

  static RawUnitFigures raw_figures(const RawGoodness& raw, int parameters) {
    RawUnitFigures f;
    f.residual_standard_deviation = raw.residual_standard_deviation;
    f.r_squared = raw.r_squared;
    f.predicted = raw.solved;
    const double sse = raw.residual_sum_of_squares;
    const double k = raw.solved;
    const double p = parameters + 1;  // and the variance
    if (k - p - 1.0 <= 0.0) {
      f.aicc = kNaN;
    } else if (sse == 0.0) {
      f.aicc = -kInfinity;
    } else {
      f.aicc = k * std::log(sse / k) + 2.0 * p + 2.0 * p * (p + 1.0) / (k - p - 1.0);
    }
    return f;
  }

  // ---------------------------------------------------------------------
  // The candidates

  void one_variable() {
    const std::string& Y = y();
    const std::string& X = x(0);
    // The two searches run beside the other fits: they read the data
    // alone, and each is what its form's fit waits for.
    const std::vector<double> xs = column_of(0);
    const std::vector<double> ys = column_of(1);
    std::future<Searched> c =
        std::async(std::launch::async, search_c, std::cref(xs), std::cref(ys));
    std::future<Searched> a =
        std::async(std::launch::async, search_a, std::cref(xs), std::cref(ys));
    // The directory's forms first, so that a grid cell that is one of
    // them is fitted under its graph.
    const auto directory = [&](const char* y_transform, std::vector<const char*> x_transforms,
                               int positive, int negative) {
      std::vector<std::string> terms;
      for (const char* t : x_transforms)
        terms.push_back(applied(t, X));
      FormSpec s = generic(applied(y_transform, Y), std::move(terms));
      s.graph_if_positive = positive;
      s.graph_if_negative = negative;
      // Named by its graph once the fit gives the sign.
      s.form.name = positive == negative
                        ? graph_name(positive)
                        : s.form.name + " (graphs " + std::to_string(std::min(positive, negative)) +
                              " and " + std::to_string(std::max(positive, negative)) + ")";
      fit(s);
    };
    directory("1/@", {"1/@"}, 2, 1);
    directory("ln(@)", {"@"}, 3, 4);
    directory("ln(@)", {"ln(@)"}, 5, 6);
    directory("@", {"ln(@)"}, 7, 8);
    directory("ln(@)", {"1/@"}, 9, 10);
    graph_11(c.get());
    directory("@", {"@", "@^2"}, 12, 12);
    directory("ln(@)", {"ln(@)", "@"}, 13, 13);
    graph_14(a.get());
    out_.skipped.push_back({graph_name(15),
                            "the directory's own nonlinearizable form: no "
                            "transformation of Y and X makes it linear"});
    for (const char* yt : kYTransforms)
      for (const char* xt : kXTransforms)
        fit(generic(applied(yt, Y), {applied(xt, X)}));
    // "and other polynomials": graph 12's, named by its degree.
    FormSpec cubic = generic(Y, {X, applied("@^2", X), applied("@^3", X)});
    cubic.form.graph = 12;
    cubic.form.name = graph_name(12) + " (degree 3)";
    fit(cubic);
  }

  std::vector<double> column_of(int v) const {
    std::vector<double> out;
    for (const auto& p : work_.points)
      out.push_back(p[static_cast<std::size_t>(v)]);
    return out;
  }

  // 1/Y = a + b*exp(X/c), c searched (search_c).
  void graph_11(const Searched& c) {
    FormSpec s;
    s.form.name = graph_name(11);
    s.form.dependent = applied("1/@", y());
    s.form.searched_constants = 1;
    s.graph_if_positive = s.graph_if_negative = 11;
    const Column& inverse = column(s.form.dependent, ExpressionRole::kDependent);
    if (!inverse.refusal.empty()) {
      out_.skipped.push_back({s.form.name, inverse.refusal});
      return;
    }
    if (!c.failure.empty()) {
      out_.skipped.push_back({s.form.name, c.failure});
      return;
    }
    const std::string text = constant_text(std::fabs(c.value), 4);
    s.form.terms = {c.value > 0.0 ? "exp(" + x(0) + "/" + text + ")"
                                  : "exp(-" + x(0) + "/" + text + ")"};
    fit(s);
  }

  // ln(1/Y - a) = A + B*X, a searched (search_a).
  void graph_14(const Searched& a) {
    FormSpec s;
    s.form.name = graph_name(14);
    s.form.terms = {x(0)};
    s.form.searched_constants = 1;
    s.graph_if_positive = s.graph_if_negative = 14;
    const Column& inverse = column(applied("1/@", y()), ExpressionRole::kDependent);
    if (!inverse.refusal.empty()) {
      out_.skipped.push_back({s.form.name, inverse.refusal});
      return;
    }
    if (!a.failure.empty()) {
      out_.skipped.push_back({s.form.name, a.failure});
      return;
    }
    const std::string text = constant_text(std::fabs(a.value), 7);
    const std::string inverse_y = applied("1/@", y());
    s.form.dependent = a.value > 0.0   ? "ln(" + inverse_y + " - " + text + ")"
                       : a.value < 0.0 ? "ln(" + inverse_y + " + " + text + ")"
                                       : "ln(" + inverse_y + ")";
    fit(s);
  }

  // Every Y transform by a transform per variable: all combinations, or
  // one variable at a time.
  void several_variables() {
    std::size_t combinations = std::size(kYTransforms);
    for (int k = 0; k < n_ && combinations <= options_.exhaustive_limit; ++k)
      combinations *= kXTransformCount;
    out_.greedy = combinations > options_.exhaustive_limit;
    for (const char* yt : kYTransforms) {
      const std::string dependent = applied(yt, y());
      std::vector<std::size_t> choice(static_cast<std::size_t>(n_), 0);
      const auto spec = [&](const std::vector<std::size_t>& ch) {
        std::vector<std::string> terms;
        for (int k = 0; k < n_; ++k)
          terms.push_back(applied(kXTransforms[ch[static_cast<std::size_t>(k)]], x(k)));
        return generic(dependent, std::move(terms));
      };
      if (!out_.greedy) {
        // Counting through the choices, the last variable fastest.
        while (true) {
          fit(spec(choice));
          int k = n_ - 1;
          while (k >= 0 && ++choice[static_cast<std::size_t>(k)] == kXTransformCount)
            choice[static_cast<std::size_t>(k--)] = 0;
          if (k < 0) break;
        }
        continue;
      }
      std::map<std::vector<std::size_t>, double> scores;
      const auto score = [&](const std::vector<std::size_t>& ch) {
        const auto found = scores.find(ch);
        if (found != scores.end()) return found->second;
        const RankedCandidate* c = fit(spec(ch));
        double s = kInfinity;
        if (c && c->raw.predicted == static_cast<int>(data_.points.size()) &&
            std::isfinite(c->raw.residual_standard_deviation))
          s = c->raw.residual_standard_deviation;
        return scores[ch] = s;
      };
      double best = score(choice);
      for (int round = 0; round < 3; ++round) {
        bool changed = false;
        for (int k = 0; k < n_; ++k) {
          std::vector<std::size_t> trial = choice;
          for (std::size_t t = 0; t < kXTransformCount; ++t) {
            trial[static_cast<std::size_t>(k)] = t;
            const double s = score(trial);
            if (s < best) {
              best = s;
              choice = trial;
              changed = true;
            }
          }
        }
        if (!changed) break;
      }
    }
  }

  // ---------------------------------------------------------------------
  // The order

  void order() {
    std::vector<RankedCandidate>& c = out_.candidates;
    const int all = static_cast<int>(data_.points.size());
    const auto complete = [all](const RankedCandidate& r) { return r.raw.predicted == all; };
    const auto deviation = [](const RankedCandidate& r) {
      const double d = r.raw.residual_standard_deviation;
      return std::isnan(d) ? kInfinity : d;
    };
    const auto aicc = [](const RankedCandidate& r) {
      return std::isnan(r.raw.aicc) ? kInfinity : r.raw.aicc;
    };
    std::stable_sort(c.begin(), c.end(), [&](const RankedCandidate& a, const RankedCandidate& b) {
      if (complete(a) != complete(b)) return complete(a);
      return deviation(a) < deviation(b);
    });
    // Runs of deviations within the noise of their first: AICc, then
    // fewer parameters, decides among them.
    for (std::size_t i = 0; i < c.size();) {
      std::size_t j = i + 1;
      const int freedom = std::max(1, c[i].raw.predicted - c[i].parameter_count);
      const double band = std::max(options_.tie_tolerance, 1.0 / std::sqrt(2.0 * freedom));
      const double limit = deviation(c[i]) * (1.0 + band);
      while (j < c.size() && complete(c[j]) == complete(c[i]) && deviation(c[j]) <= limit)
        ++j;
      std::stable_sort(c.begin() + static_cast<std::ptrdiff_t>(i),
                       c.begin() + static_cast<std::ptrdiff_t>(j),
                       [&](const RankedCandidate& a, const RankedCandidate& b) {
                         if (aicc(a) != aicc(b)) return aicc(a) < aicc(b);
                         return a.parameter_count < b.parameter_count;
                       });
      i = j;
    }
    for (std::size_t i = 0; i < c.size(); ++i)
      c[i].rank = static_cast<int>(i) + 1;
  }

  const RankingData& data_;
  RankingOptions options_;
  int n_;
  ExpressionNames names_;
  DataSet work_;                     // the data as read; the formulas of the candidate at hand
  std::vector<std::string> quoted_;  // X(1)..X(n), Y as expressions write them
  std::map<std::pair<int, std::string>, Column> columns_;
  std::map<std::string, DoubleColumn> double_columns_;  // by formula
  std::set<std::string> seen_;
  Ranking out_;
};

}  // namespace

Ranking rank_forms(const RankingData& data, const RankingOptions& options) {
  return Ranker(data, options).run();
}

std::vector<double> starting_values(const RankedCandidate& candidate) {
  return std::vector<double>(candidate.fit.coefficients.begin(), candidate.fit.coefficients.end());
}

RawModel::RawModel(const RankedCandidate& candidate, int independent_count)
    : independent_count_(independent_count),
      dependent_(candidate.dependent_formula, independent_count) {
  for (const std::string& t : candidate.term_formulas)
    terms_.emplace_back(t, independent_count);
}

DoubleResult RawModel::operator()(std::span<const double> parameters,
                                  std::span<const double> x) const {
  if (parameters.size() != parameter_count() ||
      x.size() != static_cast<std::size_t>(independent_count_))
    throw std::invalid_argument("the model needs one value for each parameter and variable");
  std::vector<double> variables(x.begin(), x.end());
  variables.push_back(0.0);  // Y's place: no term reads it
  double w = parameters[0];
  for (std::size_t k = 0; k < terms_.size(); ++k) {
    const DoubleResult t = terms_[k].evaluate(variables);
    if (!t.ok()) return t;
    w += parameters[k + 1] * t.value;
  }
  return dependent_.solve(w, variables);
}

}  // namespace tram
