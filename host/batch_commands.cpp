/*
 * Runs the two batch commands, one that fits a project by least squares and one that predicts its
 * dependent variable for given rows. Each command parses its options, answers a help request
 * before any project is prepared, then prepares the project, fits it and prints in the chosen
 * format. The fit command gathers the fit and its double-precision analysis into one report, which
 * the text, JSON and CSV writers read without changing it. The predict command reads and checks
 * its rows before it fits, then predicts each row just before writing it. Text and CSV send
 * warnings to the error stream, while JSON carries them in the document.
 */
#include "host/batch_commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "common/name_match.h"
#include "common/number_format.h"
#include "host/batch_fit.h"
#include "host/batch_report.h"
#include "host/demo_project.h"
#include "host/fit_report.h"
#include "host/fit_summary.h"
#include "host/forward_evaluator.h"
#include "host/predict_rows.h"
#include "host/project.h"
#include "platform/program.h"

namespace tram {

// The exit status described here is the value run_fit_command returns: 0 when the report is
// usable, otherwise 1. That function never returns 2 itself. A change to either the text or the
// return value needs the other changed too.
const char* const kFitUsage =
    "usage: tramblex fit [PROJECT] [--zero-intercept] [--format text|json|csv] [--fitted]\n"
    "                    [--residuals]\n"
    "Fits the transformed columns of PROJECT (without one, the demo) by least squares, as\n"
    "TRAMREGR does, with no console and nothing written, and judges the fit by a second\n"
    "opinion in double precision from the project's own numbers. Prints the outcome, the\n"
    "coefficients with their standard errors, t and p values and correct digits, R, the\n"
    "statistics of the fit, the second opinion, the goodness in Y's own units and, on\n"
    "standard error (in JSON: \"warnings\"), each way the fit may mislead with its cure.\n"
    "Exit status: 0 the coefficients are usable (solved, or R above 1 by rounding only),\n"
    "1 no usable fit, 2 a bad project.\n";

// The sources of rows listed here are the ones read_rows counts, and it accepts exactly one of
// them. Status 1 is returned by run_predict_command when the intervals find the fit unusable,
// before anything is written to the output stream.
const char* const kPredictUsage =
    "usage: tramblex predict [PROJECT] (--at NAME=VALUE ... | --csv FILE | -)\n"
    "                        [--zero-intercept] [--level P] [--mean] [--format text|json|csv]\n"
    "Fits PROJECT (without one, the demo) as tramblex fit does and predicts Y in the\n"
    "untransformed variables as TRAMFORE does: one row out for each row in, with a word\n"
    "(\"undefined\", \"not determinable\", \"too complex\") where Y cannot be found.\n"
    "Beside Y, the median of Y under the model, each row has the confidence interval of\n"
    "the mean and the prediction interval of a new observation in Y's units, \"none\" (CSV:\n"
    "empty) for an end with no Y, and \"extrapolated\" outside the data's range; warnings\n"
    "go to standard error. The rows: --at gives one, each independent variable once by\n"
    "its name; --csv FILE (or - for standard input) a CSV file whose header names them.\n"
    "Exit status: 0 predicted (warnings or not), 1 no usable fit, 2 a bad project or input.\n";

namespace {

const OptionHelp kZeroInterceptOption{"--zero-intercept", "",
                                      "a fit through the origin (default: with an intercept)"};

// ---------------------------------------------------------------------------
// tramblex fit

constexpr const char* kInterceptLabel = "(intercept)";

// The fit of the session with what the analysis in double says of it.
struct FitReport {
  // Both references point at objects the caller owns, so the Prepared and the SessionFit must
  // outlive the report. In run_fit_command they are locals declared before it.
  const Prepared& p;
  const SessionFit& f;
  FitAnalysis a;
  Accuracy accuracy;
  // Decides the exit status and is printed as "usable". It is not the same as having coefficients:
  // has_solution can be true while this is false, and the coefficients are then still printed.
  bool usable;
  bool fitted;           // --fitted
  bool residuals;        // --residuals
  std::string equation;  // in Y's own units, "" with none
};

// The accuracy and the usable flag are both computed from the analysis before it is moved into the
// result. Moving it earlier would leave them reading an emptied object. The equation needs only
// the data and the fit, so it can be made in the return statement.
FitReport fit_report(const Prepared& p, const SessionFit& f, bool fitted, bool residuals) {
  const DataSet data = analysis_data(p.project);
  FitAnalysis a = analyse_block_fit(data, p.session.block, f.fit, f.zero_intercept);
  const Accuracy accuracy = fit_accuracy(f.fit, a);
  const bool usable = usable_fit(f.fit, a);
  return {p,      f,      std::move(a), accuracy,
          usable, fitted, residuals,    plain_equation(data, f.fit, f.zero_intercept)};
}

// R above one counts as a solution because the fit still has coefficients to show. Whether they
// can be relied on is a separate question, answered by the usable flag. For the other outcomes the
// writers print no coefficients and no R.
bool has_solution(const SessionFit& f) {
  return f.fit.status == FitStatus::kSolved || f.fit.status == FitStatus::kRAboveOne;
}

// One coefficient under its two numberings: j is its position in the fit and finds its statistics
// and digits, while column names the regressor and is what the JSON and CSV reports print. Mixing
// them up shifts everything by one when there is an intercept.
struct Coefficient {
  int j;       // 1-based, as the fit lays them out
  int column;  // of transformed_data; 0 the intercept's column of ones
  std::string label;
  float value;
};

// Column 0 has no entry in the project's columns, so it gets the fixed intercept label. The others
// are 1-based: column 3 reads columns[2]. The column must be no greater than the number of
// columns, since nothing here checks it.
std::string column_label(const Prepared& p, int column) {
  return column == 0 ? kInterceptLabel
                     : utf8(p.project.columns[static_cast<std::size_t>(column) - 1].label);
}

// The suite's coefficients: none without a solution.
std::vector<Coefficient> coefficients(const Prepared& p, const SessionFit& f) {
  std::vector<Coefficient> out;
  if (!has_solution(f)) return out;
  for (int j = 1; j <= static_cast<int>(f.fit.coefficients.size()); ++j) {
    // With an intercept the first coefficient belongs to the column of ones, so positions 1, 2, 3
    // become columns 0, 1, 2. Through the origin there is no such column, and positions 1, 2 are
    // columns 1, 2.
    const int column = f.zero_intercept ? j : j - 1;
    out.push_back(
        {j, column, column_label(p, column), f.fit.coefficients[static_cast<std::size_t>(j) - 1]});
  }
  return out;
}

// The statistics of coefficient j, or nullptr when there are none.
const CoefficientStatistics* statistics_of(const FitAnalysis& a, int j) {
  // Position 1 is element 0. A position of 0 would wrap to the largest size_t and fail the bound
  // check below, giving nullptr. The pointer returned points into the analysis, so it is valid
  // only as long as that object lives and its vector is unchanged.
  const auto k = static_cast<std::size_t>(j) - 1;
  return a.has_second_opinion() && k < a.statistics.coefficients.size()
             ? &a.statistics.coefficients[k]
             : nullptr;
}

// Digits are reported only beside a fit they can judge: never beside an R
// that is no number, nor for columns that are dependent.
bool digits_shown(const FitReport& r) {
  return r.accuracy.status == AccuracyStatus::kCompared;
}

// The reported digits of coefficient j, or none.
std::optional<double> digits_of(const FitReport& r, int j) {
  const auto k = static_cast<std::size_t>(j) - 1;
  if (!digits_shown(r) || k >= r.a.coefficient_digits.each.size()) return std::nullopt;
  return reported_digits(r.a.coefficient_digits.each[k]);
}

// One decimal, so 6.84 gives "6.8". The JSON report writes this text without quotes as a number,
// so it must stay a plain decimal with no unit or words added.
std::string digits_text(double digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", digits);
  return buf;
}

// A double in a text report, to `digits` significant digits.
std::string general(double x, int digits) {
  // The special values are named here because printf's own spelling of them can differ between
  // platforms and can put a sign on a NaN. The sign of an infinity is kept.
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Inf" : "Inf";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*g", digits, x);
  return buf;
}

// A p value as R prints it: below the double's epsilon it is "< 2.2e-16".
std::string p_text(double p, int digits) {
  // The isfinite test lets a NaN fall through to general(), which prints "NaN". A p of exactly 0,
  // which a very large t or F can give by underflow, is shown as below the limit and not as zero.
  if (std::isfinite(p) && p < 2.220446e-16) return "< 2.2e-16";
  return general(p, digits);
}

// An absent value becomes JSON null. The result is JSON text ready to be placed after a key, so
// callers must not quote it.
std::string optional_number(const std::optional<double>& x) {
  return x ? json_number(*x) : std::string("null");
}

// "about 6 digits (6.8)", or why there is no figure.
std::string accuracy_text(const Accuracy& a) {
  switch (a.status) {
    case AccuracyStatus::kCompared: {
      // The cast truncates, so the whole number never claims a digit that is not there, while the
      // figure in brackets is rounded. With 6.96 the text is "about 6 digits (7.0)", and with 1.5
      // it is "about 1 digit (1.5)".
      const int whole = static_cast<int>(a.digits);
      std::string text = "about " + std::to_string(whole) + (whole == 1 ? " digit" : " digits") +
                         " (" + digits_text(a.digits) + ")";
      if (a.digits < kFewDigits) {
        text += ": few digits of the coefficients are right (the warnings say why)";
      }
      return text;
    }
    case AccuracyStatus::kNoFit:
      return "none (no fit to check)";
    case AccuracyStatus::kNotFinite:
      return "not known (a value of the columns, or R, is not a finite number)";
    case AccuracyStatus::kRankDeficient:
      return "none (the columns are linearly dependent)";
  }
  // Reached only if the status is none of the cases above, so the function returns a text for any
  // value.
  return "not known";
}

// The outcome word alone would make R above one look like a failure. The addition appears only
// when the fit was also judged usable, so the text agrees with the exit status.
std::string outcome_text(const FitReport& r) {
  std::string text = outcome_word(r.f.fit.status);
  if (r.f.fit.status == FitStatus::kRAboveOne && r.usable)
    text += " (rounding only: the coefficients are usable)";
  return text;
}

// The name of Y in the project, for the raw units.
std::string y_name(const Prepared& p) {
  return utf8(p.project.dependent);
}

// The last of the project's columns is taken as the transformed dependent variable, so the list
// must not be empty and its order matters. This label goes with fitted values and coefficients,
// whereas y_name goes with figures in the untransformed units.
std::string dependent_label(const Prepared& p) {
  return utf8(p.project.columns.back().label);
}

// Each diagnosis in two lines on standard error: what happened, what to do.
void print_warnings(const FitAnalysis& a, std::ostream& err) {
  for (const Diagnosis& d : a.diagnoses) {
    err << "tramblex fit: warning (" << d.code << "): " << d.message << "\n"
        << "tramblex fit:   what to do: " << d.cure << "\n";
  }
}

// Needs an analysis with a second opinion; fit_text returns before calling it when there is none.
// The residual degrees of freedom appear twice, once beside the standard error and once as the
// denominator of F.
void statistics_text(const FitReport& r, std::ostream& out) {
  const FitStatistics& s = r.a.statistics;
  out << "residual standard error: " << general(s.residual_standard_error, 4) << " on "
      << s.degrees_of_freedom << " degrees of freedom\n"
      << "multiple R-squared: " << general(s.r_squared, 4)
      << ",  adjusted R-squared: " << general(s.adjusted_r_squared, 4) << "\n"
      << "F-statistic: " << general(s.f_statistic, 4) << " on " << s.f_numerator_df << " and "
      << s.degrees_of_freedom << " DF,  p-value: " << p_text(s.f_p_value, 4) << "\n";
  if (!s.centred) out << "(through the origin: R-squared and F are uncentred, about 0)\n";
}

void second_opinion_text(const FitReport& r, std::ostream& out) {
  const FitAnalysis& a = r.a;
  std::string values;
  for (const double b : a.fit.coefficients)
    values += (values.empty() ? "" : "  ") + general(b, 10);
  std::vector<std::vector<std::string>> rows = {
      {"coefficients:", values},
      {"R:", general(a.fit.r, 10)},
      {"rank:", std::to_string(a.fit.rank) + " of " + std::to_string(a.fit.m)},
  };
  // Digits come from comparing the two fits, so the row is left out when that comparison was not
  // made. The worst coefficient is held as a position and must go through regressor_column before
  // column_label can name it.
  if (digits_shown(r)) {
    rows.push_back({"coefficient digits:",
                    digits_text(reported_digits(a.coefficient_digits.least)) + " (the least: " +
                        column_label(r.p, a.fit.regressor_column(a.coefficient_digits.worst)) +
                        ")"});
  }
  // The worst point is 1-based and 0 means that there is none. The extra test keeps the report
  // from naming a point 0.
  if (digits_shown(r) && a.fitted_digits.worst > 0) {
    rows.push_back({"fitted-value digits:", digits_text(reported_digits(a.fitted_digits.least)) +
                                                " (the least: point " +
                                                std::to_string(a.fitted_digits.worst) + ")"});
  }
  rows.push_back({"condition number:", general(a.fit.condition, 3)});
  out << "second opinion (double precision, the project's own numbers):\n" << text_table(rows);
}

void raw_units_text(const FitReport& r, std::ostream& out) {
  const RawGoodness& g = r.a.raw;
  out << "in the units of " << y_name(r.p) << " (" << g.solved << " of " << g.points.size()
      << " points with a Y):\n";
  std::string largest = general(g.max_abs_error, 4);
  // Point numbers start at 1, so 0 here means that no point has the largest error and the bracket
  // is left out.
  if (g.max_error_point > 0) largest += " (point " + std::to_string(g.max_error_point) + ")";
  std::vector<std::vector<std::string>> rows = {
      {"residual standard deviation:", general(g.residual_standard_deviation, 4)},
      {"mean absolute error:", general(g.mean_absolute_error, 4)},
      {"largest error:", largest},
      {"R-squared:", general(g.r_squared, 4)},
  };
  for (const std::string& why : g.unsolved)
    rows.push_back({"no Y:", why});
  out << text_table(rows);
}

void residuals_text(const FitReport& r, std::ostream& out) {
  out << "residuals: " << y_name(r.p) << " observed, predicted and their difference; then "
      << dependent_label(r.p) << " observed, fitted and theirs:\n";
  std::vector<std::vector<std::string>> rows = {
      {"point", y_name(r.p), "predicted", "residual", dependent_label(r.p), "fitted", "residual"}};
  // The rows of the table number points from 1 while the vector starts at 0. A point whose Y could
  // not be predicted shows "none" and a blank residual, but its transformed figures are printed
  // all the same, as they do not depend on solving for Y.
  for (std::size_t i = 0; i < r.a.raw.points.size(); ++i) {
    const RawPoint& x = r.a.raw.points[i];
    rows.push_back({std::to_string(i + 1), general(x.observed, 7),
                    x.predicted ? general(*x.predicted, 7) : "none",
                    x.predicted ? general(x.residual, 7) : "", general(x.transformed_observed, 7),
                    general(x.transformed_fitted, 7), general(x.transformed_residual, 7)});
  }
  out << text_table(rows);
}

// Writes the report from the general to the particular. The head and the coefficients come from
// the suite's own fit, and everything after the "second opinion" line comes from the analysis in
// double, so the first part can be printed when the second cannot.
void fit_text(const FitReport& r, std::ostream& out) {
  const SessionFit& f = r.f;
  const std::string dependent = dependent_label(r.p);
  std::vector<std::vector<std::string>> head = {
      {"project:", r.p.project.name},
      {"outcome:", outcome_text(r)},
      {"intercept:", f.zero_intercept ? "no (through the origin)" : "yes"},
      {"points:", std::to_string(r.p.project.point_count())},
      {"R:", has_solution(f) ? format_number_bare(f.fit.correlation_r) : std::string("none")},
      {"accuracy:", accuracy_text(r.accuracy)},
  };
  out << text_table(head, 0);
  const std::vector<Coefficient> cs = coefficients(r.p, f);
  if (cs.empty()) {
    out << "coefficients of " << dependent << ": none\n";
  } else {
    out << "coefficients of " << dependent << ":\n";
    std::vector<std::vector<std::string>> rows = {
        {"", "value", "std. error", "t value", "Pr(>|t|)"}};
    // The heading and the rows test the same condition, digits_shown, so each row has as many
    // cells as the heading. Blank cells stand in where a coefficient has no statistics or no
    // digits, which keeps the later columns in their places.
    if (digits_shown(r)) rows.front().push_back("digits");
    for (const Coefficient& c : cs) {
      std::vector<std::string> row = {c.label, format_number_bare(c.value)};
      if (const CoefficientStatistics* s = statistics_of(r.a, c.j)) {
        row.insert(row.end(),
                   {general(s->standard_error, 4), general(s->t_value, 4), p_text(s->p_value, 3)});
      } else {
        row.insert(row.end(), {"", "", ""});
      }
      if (digits_shown(r)) {
        const std::optional<double> digits = digits_of(r, c.j);
        row.push_back(digits ? digits_text(*digits) : "");
      }
      rows.push_back(row);
    }
    out << text_table(rows);
  }
  if (!r.equation.empty()) out << "equation: " << r.equation << "\n";
  if (r.fitted && !cs.empty()) {
    out << "fitted values of " << dependent << ":\n";
    std::vector<std::vector<std::string>> rows = {{"point", "fitted"}};
    for (std::size_t i = 0; i < f.fit.fitted_values.size(); ++i)
      rows.push_back({std::to_string(i + 1), format_number_bare(f.fit.fitted_values[i])});
    out << text_table(rows);
  }
  // The statistics, the raw units and the residuals all rest on the second opinion, so the text
  // report ends here without one. That holds even when --residuals was given.
  if (!r.a.has_second_opinion()) {
    out << "second opinion: none" << (r.a.diagnoses.empty() ? "" : " (the warning says why)")
        << "\n";
    return;
  }
  out << "\n";
  statistics_text(r, out);
  out << "\n";
  second_opinion_text(r, out);
  out << "\n";
  raw_units_text(r, out);
  if (!r.residuals) return;
  out << "\n";
  residuals_text(r, out);
}

// JSON objects, one member a line.
class JsonObject {
 public:
  // The indent is that of the line on which the object starts, and members stand two blanks
  // further in. With an indent of two blanks, members begin at column four and the closing brace
  // at column two. The stream is held by reference and must outlive the object.
  JsonObject(std::ostream& out, const std::string& indent) : out_(out), indent_(indent) {}
  // The name is quoted here but the value is written as it stands, so it must already be valid
  // JSON text: a number, null, true, a quoted string or a nested object. The separator is written
  // before each member, so no comma trails after the last one.
  void member(const std::string& name, const std::string& value) {
    out_ << (first_ ? "{\n" : ",\n") << indent_ << "  " << json_string(name) << ": " << value;
    first_ = false;
  }
  // An object without members closes as "{}" on one line. Calling this is the caller's duty, since
  // there is no destructor to do it, and no member may follow.
  void close() { out_ << (first_ ? "{" : "\n" + indent_) << "}"; }

 private:
  std::ostream& out_;
  std::string indent_;
  bool first_ = true;
};

// Works for the suite's single-precision values and the analysis's doubles alike. Values stay on
// one line, and an empty vector gives "[]".
template <typename Real>
std::string json_array(const std::vector<Real>& values) {
  std::string out = "[";
  for (std::size_t k = 0; k < values.size(); ++k)
    out += (k == 0 ? "" : ", ") + json_number(values[k]);
  return out + "]";
}

std::string statistics_json(const FitAnalysis& a) {
  // The member is still present in the report, with null as its value, so the report's keys do not
  // depend on the outcome of the fit.
  if (!a.has_second_opinion()) return "null";
  const FitStatistics& s = a.statistics;
  std::ostringstream out;
  JsonObject o(out, "  ");
  o.member("residual_standard_error", json_number(s.residual_standard_error));
  o.member("degrees_of_freedom", std::to_string(s.degrees_of_freedom));
  o.member("r_squared", json_number(s.r_squared));
  o.member("adjusted_r_squared", json_number(s.adjusted_r_squared));
  o.member("centred", s.centred ? "true" : "false");
  o.member("f_statistic", json_number(s.f_statistic));
  o.member("f_degrees_of_freedom", "[" + std::to_string(s.f_numerator_df) + ", " +
                                       std::to_string(s.degrees_of_freedom) + "]");
  o.member("f_p_value", json_number(s.f_p_value));
  o.close();
  return out.str();
}

std::string second_opinion_json(const FitReport& r) {
  const FitAnalysis& a = r.a;
  if (!a.has_second_opinion()) return "null";
  // Without a comparison of digits, the four members about digits are null, while the
  // coefficients, R, rank and condition number are still given. The fitted-value members also need
  // a worst point above 0.
  const bool shown = digits_shown(r);
  const Digits& cd = a.coefficient_digits;
  const Digits& fd = a.fitted_digits;
  std::ostringstream out;
  JsonObject o(out, "  ");
  o.member("coefficients", json_array(a.fit.coefficients));
  o.member("r", json_number(a.fit.r));
  o.member("r_squared", json_number(a.fit.r_squared));
  o.member("rank", std::to_string(a.fit.rank));
  o.member("coefficient_digits", shown ? digits_text(reported_digits(cd.least)) : "null");
  // Gives a column number, not a position in the coefficient array just above. It is the numbering
  // of the "column" key in the report's list of coefficients, where 0 is the intercept.
  o.member("worst_coefficient", shown ? std::to_string(a.fit.regressor_column(cd.worst)) : "null");
  o.member("fitted_digits",
           shown && fd.worst > 0 ? digits_text(reported_digits(fd.least)) : "null");
  o.member("worst_fitted_point", shown && fd.worst > 0 ? std::to_string(fd.worst) : "null");
  o.member("condition_number", json_number(a.fit.condition));
  o.close();
  return out.str();
}

std::string raw_units_json(const FitReport& r) {
  if (!r.a.has_second_opinion()) return "null";
  const RawGoodness& g = r.a.raw;
  std::ostringstream out;
  JsonObject o(out, "  ");
  o.member("variable", json_string(y_name(r.p)));
  o.member("points_with_y", std::to_string(g.solved));
  o.member("residual_standard_deviation", json_number(g.residual_standard_deviation));
  o.member("mean_absolute_error", json_number(g.mean_absolute_error));
  o.member("max_abs_error", json_number(g.max_abs_error));
  // Points are numbered from 1, and 0 for "no such point" becomes null so that a reader does not
  // take it for an index.
  o.member("max_error_point", g.max_error_point > 0 ? std::to_string(g.max_error_point) : "null");
  o.member("r_squared", json_number(g.r_squared));
  std::string unsolved = "[";
  for (std::size_t k = 0; k < g.unsolved.size(); ++k)
    unsolved += (k == 0 ? "" : ", ") + json_string(g.unsolved[k]);
  o.member("no_y", unsolved + "]");
  o.close();
  return out.str();
}

// Builds the document from the outside in: each nested list or object is first made as a string
// and then handed to member() as a finished value. Warnings are part of the document, which is why
// run_fit_command does not print them on the error stream for this format.
void fit_json(const FitReport& r, std::ostream& out) {
  const SessionFit& f = r.f;
  const bool compared = r.accuracy.status == AccuracyStatus::kCompared;
  JsonObject report(out, "");
  report.member("project", json_string(r.p.project.name));
  report.member("outcome", json_string(outcome_word(f.fit.status)));
  report.member("usable", r.usable ? "true" : "false");
  report.member("intercept", f.zero_intercept ? "false" : "true");
  report.member("point_count", std::to_string(r.p.project.point_count()));
  report.member("dependent", json_string(dependent_label(r.p)));
  std::string cs_text = "[";
  const std::vector<Coefficient> cs = coefficients(r.p, f);
  for (std::size_t k = 0; k < cs.size(); ++k) {
    const Coefficient& c = cs[k];
    const CoefficientStatistics* s = statistics_of(r.a, c.j);
    // Takes a pointer to the member wanted, so that one null test covers the standard error, the t
    // value and the p value.
    const auto stat = [&](double CoefficientStatistics::*field) {
      return s != nullptr ? json_number(s->*field) : std::string("null");
    };
    cs_text += std::string(k == 0 ? "\n" : ",\n") + "    {\"column\": " + std::to_string(c.column) +
               ", \"label\": " + json_string(c.label) + ", \"value\": " + json_number(c.value) +
               ", \"standard_error\": " + stat(&CoefficientStatistics::standard_error) +
               ", \"t_value\": " + stat(&CoefficientStatistics::t_value) +
               ", \"p_value\": " + stat(&CoefficientStatistics::p_value) +
               ", \"digits\": " + optional_number(digits_of(r, c.j)) + "}";
  }
  // Each entry begins with a line break, so a list with entries puts its closing bracket on a line
  // of its own, and an empty list closes at once as "[]". The warnings and the residuals follow
  // the same pattern.
  report.member("coefficients", cs_text + (cs.empty() ? "" : "\n  ") + "]");
  report.member("equation", r.equation.empty() ? "null" : json_string(r.equation));
  report.member("r", has_solution(f) ? json_number(f.fit.correlation_r) : "null");
  report.member("accuracy_check", json_string(accuracy_word(r.accuracy.status)));
  report.member("accuracy_digits", compared ? digits_text(r.accuracy.digits) : "null");
  report.member("condition_number",
                r.a.has_second_opinion() ? json_number(r.a.fit.condition) : "null");
  report.member("statistics", statistics_json(r.a));
  report.member("second_opinion", second_opinion_json(r));
  report.member("raw_units", raw_units_json(r));
  std::string warnings = "[";
  for (std::size_t k = 0; k < r.a.diagnoses.size(); ++k) {
    const Diagnosis& d = r.a.diagnoses[k];
    warnings += std::string(k == 0 ? "\n" : ",\n") + "    {\"code\": " + json_string(d.code) +
                ", \"message\": " + json_string(d.message) + ", \"cure\": " + json_string(d.cure) +
                "}";
  }
  report.member("warnings", warnings + (r.a.diagnoses.empty() ? "" : "\n  ") + "]");
  // Asked for without a solution, the list is present but empty. Without --fitted the key is
  // absent, so a reader can tell the two apart.
  if (r.fitted) {
    report.member("fitted_values",
                  has_solution(f) ? json_array(f.fit.fitted_values) : std::string("[]"));
  }
  if (r.residuals) {
    std::string rows = "[";
    const std::vector<RawPoint>& points = r.a.raw.points;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const RawPoint& x = points[i];
      // When a point has no predicted Y, "predicted" and "residual" are null and "why" holds the
      // reason. Otherwise "why" is null.
      rows += std::string(i == 0 ? "\n" : ",\n") + "    {\"point\": " + std::to_string(i + 1) +
              ", \"observed\": " + json_number(x.observed) +
              ", \"predicted\": " + optional_number(x.predicted) +
              ", \"residual\": " + (x.predicted ? json_number(x.residual) : "null") +
              ", \"transformed_observed\": " + json_number(x.transformed_observed) +
              ", \"transformed_fitted\": " + json_number(x.transformed_fitted) +
              ", \"transformed_residual\": " + json_number(x.transformed_residual) +
              ", \"why\": " + (x.predicted ? "null" : json_string(x.why)) + "}";
    }
    report.member("residuals", rows + (points.empty() ? "" : "\n  ") + "]");
  }
  report.close();
  out << "\n";
}

// Writes one long table of four columns, so figures of different kinds share a layout. The index
// depends on the field: a column number for coefficients, a point number from 1 for fitted values
// and residuals, and a running number for warnings, whose cure has the same number.
void fit_csv(const FitReport& r, std::ostream& out) {
  const SessionFit& f = r.f;
  const FitAnalysis& a = r.a;
  const auto row = [&out](const std::string& field, const std::string& index,
                          const std::string& label, const std::string& value) {
    // Only the label and the value are quoted when needed. The field and the index go out as they
    // stand, so callers must pass fixed words and plain numbers there, without commas or quotes.
    out << field << ',' << index << ',' << csv_field(label) << ',' << csv_field(value) << "\n";
  };
  // An empty field where a figure has no finite value.
  const auto number = [](double x) { return std::isfinite(x) ? exact(x) : std::string(); };
  out << "field,index,label,value\n";
  row("project", "", "", r.p.project.name);
  row("outcome", "", "", outcome_word(f.fit.status));
  row("usable", "", "", r.usable ? "true" : "false");
  row("intercept", "", "", f.zero_intercept ? "false" : "true");
  row("point_count", "", "", std::to_string(r.p.project.point_count()));
  row("dependent", "", "", dependent_label(r.p));
  // A figure that does not apply has no row at all here, where JSON writes null. A reader must
  // look rows up by their field and label and not by their position.
  if (has_solution(f)) row("r", "", "", exact(f.fit.correlation_r));
  row("accuracy_check", "", "", accuracy_word(r.accuracy.status));
  if (r.accuracy.status == AccuracyStatus::kCompared)
    row("accuracy_digits", "", "", digits_text(r.accuracy.digits));
  if (a.has_second_opinion()) row("condition_number", "", "", number(a.fit.condition));
  for (const Coefficient& c : coefficients(r.p, f)) {
    const std::string index = std::to_string(c.column);
    row("coefficient", index, c.label, exact(c.value));
    if (const CoefficientStatistics* s = statistics_of(a, c.j)) {
      row("standard_error", index, c.label, number(s->standard_error));
      row("t_value", index, c.label, number(s->t_value));
      row("p_value", index, c.label, number(s->p_value));
    }
    if (const std::optional<double> digits = digits_of(r, c.j))
      row("digits", index, c.label, digits_text(*digits));
  }
  if (a.has_second_opinion()) {
    const FitStatistics& s = a.statistics;
    row("statistics", "", "residual_standard_error", number(s.residual_standard_error));
    row("statistics", "", "degrees_of_freedom", std::to_string(s.degrees_of_freedom));
    row("statistics", "", "r_squared", number(s.r_squared));
    row("statistics", "", "adjusted_r_squared", number(s.adjusted_r_squared));
    row("statistics", "", "centred", s.centred ? "true" : "false");
    row("statistics", "", "f_statistic", number(s.f_statistic));
    row("statistics", "", "f_numerator_df", std::to_string(s.f_numerator_df));
    row("statistics", "", "f_p_value", number(s.f_p_value));
    // Positions run from 1 to m and the coefficient is element j - 1, but the index printed is the
    // column number. A second-opinion row can thus be matched with the "coefficient" row of the
    // same index.
    for (int j = 1; j <= a.fit.m; ++j) {
      const int column = a.fit.regressor_column(j);
      row("second_opinion", std::to_string(column), column_label(r.p, column),
          number(a.fit.coefficients[static_cast<std::size_t>(j) - 1]));
    }
    row("second_opinion", "", "r", number(a.fit.r));
    row("second_opinion", "", "rank", std::to_string(a.fit.rank));
    if (digits_shown(r))
      row("second_opinion", "", "coefficient_digits",
          digits_text(reported_digits(a.coefficient_digits.least)));
    if (digits_shown(r) && a.fitted_digits.worst > 0)
      row("second_opinion", "", "fitted_digits",
          digits_text(reported_digits(a.fitted_digits.least)));
    row("second_opinion", "", "condition_number", number(a.fit.condition));
    const RawGoodness& g = a.raw;
    row("raw_units", "", "residual_standard_deviation", number(g.residual_standard_deviation));
    row("raw_units", "", "mean_absolute_error", number(g.mean_absolute_error));
    row("raw_units", "", "max_abs_error", number(g.max_abs_error));
    row("raw_units", "", "r_squared", number(g.r_squared));
  }
  for (std::size_t k = 0; k < a.diagnoses.size(); ++k) {
    const Diagnosis& d = a.diagnoses[k];
    row("warning", std::to_string(k + 1), d.code, d.message);
    row("cure", std::to_string(k + 1), d.code, d.cure);
  }
  if (r.fitted && has_solution(f)) {
    for (std::size_t i = 0; i < f.fit.fitted_values.size(); ++i)
      row("fitted", std::to_string(i + 1), "", exact(f.fit.fitted_values[i]));
  }
  if (r.residuals) {
    for (std::size_t i = 0; i < a.raw.points.size(); ++i) {
      const RawPoint& x = a.raw.points[i];
      const std::string index = std::to_string(i + 1);
      row("residual", index, "observed", number(x.observed));
      row("residual", index, "predicted", x.predicted ? number(*x.predicted) : "");
      row("residual", index, "residual", x.predicted ? number(x.residual) : "");
      row("residual", index, "transformed_observed", number(x.transformed_observed));
      row("residual", index, "transformed_fitted", number(x.transformed_fitted));
      row("residual", index, "transformed_residual", number(x.transformed_residual));
    }
  }
}

// ---------------------------------------------------------------------------
// tramblex predict

constexpr const char* kStandardInput = "-";

// The one row that --at NAME=VALUE gives: each variable once, in single
// precision for TRAMFORE's chain and in double for the intervals.
void at_row(const std::vector<std::string>& at, const std::vector<std::string>& names,
            const std::string& dependent, CsvValues& rows) {
  // One slot for each variable, in the order of the project's names. An empty slot means not given
  // yet, which serves both the test for a repeated name and the later test for a missing one. The
  // --at options may therefore come in any order.
  std::vector<std::optional<std::string>> texts(names.size());
  for (const std::string& given : at) {
    const AtAssignment a = split_at(given, names, dependent);
    std::optional<std::string>& text = texts[a.variable];
    if (text) bad("--at gives " + shown(names[a.variable]) + " twice");
    at_value(given, a.value);  // checked as every number that comes in
    text = a.value;
  }
  for (std::size_t v = 0; v < names.size(); ++v) {
    if (!texts[v]) bad("--at " + shown(names[v]) + "=VALUE is missing: give every variable");
    // The text already passed at_value, so the parse has a value here. It is parsed again because
    // the double must not come through a float: 0.1 as a single is about 0.1000000015, which would
    // shift the intervals slightly.
    const double value = *parse_whole_number(*texts[v]);
    rows.values.push_back(static_cast<float>(value));
    rows.doubles.push_back(value);
  }
  rows.lines = {0};
}

// Gathers the rows from exactly one source into the same CsvValues, so the code that predicts need
// not know where they came from. The names fix the order of the values in each row. With any fault
// this relies on bad() not returning.
CsvValues read_rows(const CommonOptions& options, bool from_standard_input,
                    const std::vector<std::string>& names, const std::string& dependent) {
  std::vector<std::string> at;
  std::optional<std::string> csv;
  for (const auto& [name, value] : options.given) {
    if (name == "--at") at.push_back(value);
    if (name == "--csv") {
      if (csv) bad("--csv is given twice");
      csv = value;
    }
  }
  // All the --at options together count as one source, so "--at a=1 --at b=2" gives 1, while
  // adding --csv gives 2 and is refused. None at all is refused as well; standard input is not
  // read unless "-" asks for it.
  const int sources = (at.empty() ? 0 : 1) + (csv ? 1 : 0) + (from_standard_input ? 1 : 0);
  if (sources == 0) {
    bad("no values to predict at: give --at NAME=VALUE, --csv FILE or - for standard input");
  }
  if (sources > 1) bad("give the values one way: --at, --csv FILE or -, not more than one");
  CsvValues rows;
  rows.width = names.size();
  if (!at.empty()) {
    at_row(at, names, dependent, rows);
    return rows;
  }
  const std::string source = csv ? shown(*csv, 200) : std::string("standard input");
  // Both a file and standard input are read whole under the same size limit, so an endless stream
  // is refused and does not fill the memory.
  const FileText text =
      csv ? read_bounded_file(*csv, kMaxInputFileSize) : read_standard_input(kMaxInputFileSize);
  if (!text) bad(source + ": " + text.fault);
  return read_csv_values(text.text, source, names);
}

// --level: the level of both intervals, in (0, 1).
double interval_level(const CommonOptions& options) {
  std::optional<double> level;
  for (const auto& [name, value] : options.given) {
    if (name != "--level") continue;
    if (level) bad("--level is given twice");
    level = parse_whole_number(value);
    // The test is written as "not inside" so that a NaN, for which each comparison is false, is
    // refused too. The ends 0 and 1 are also refused.
    if (!level || !(*level > 0.0 && *level < 1.0)) {
      bad("--level is a number between 0 and 1, as 0.95, not \"" + shown(value) + "\"");
    }
  }
  return level.value_or(kDefaultLevel);
}

// What predict computes for each row, once for the whole run.
struct RowTools {
  Predictor& y;
  const PositiveRootNote& root;
  RowIntervals& intervals;
};

// One row's Y, its intervals (nullptr: the fit has no second opinion) and
// its notes; reused from row to row.
struct PredictedRow {
  Prediction y;
  const PredictionIntervals* intervals = nullptr;
  std::vector<RowNote> notes;
};

// The single-precision row feeds the prediction and the double-precision row feeds the intervals,
// both from the same index. The result overwrites the last row's, so a caller must finish with a
// row before asking for the next.
void predict_row(RowTools& tools, const CsvValues& rows, std::size_t r, PredictedRow& out) {
  const std::span<const float> x = rows.row(r);
  const std::span<const double> exact_x = rows.double_row(r);
  out.y = tools.y(x);
  out.intervals = tools.intervals(exact_x);
  // The record is reused from row to row, and both sources of notes append to the list. Without
  // this, each row would repeat the notes of the rows before it.
  out.notes.clear();
  // missing_word gives nullptr when Y was found, otherwise the word to print. Without a Y there is
  // no root to remark on, so that note is skipped, but the intervals may still add notes of their
  // own.
  const bool has_y = missing_word(out.y) == nullptr;
  if (has_y) {
    if (std::string note = tools.root(x, out.y.y); !note.empty())
      out.notes.push_back({kPositiveRootCode, std::move(note)});
  }
  if (out.intervals != nullptr) tools.intervals.notes(exact_x, *out.intervals, has_y, out.notes);
}

// Text and CSV: the fit's warnings on standard error, as tramblex fit
// prints them.
void fit_warnings_text(const RowIntervals& intervals, std::ostream& err) {
  for (const FitWarning& w : intervals.warnings()) {
    err << "tramblex predict: warning (" << w.code << "): " << w.message << "\n";
    if (!w.cure.empty()) err << "tramblex predict:   what to do: " << w.cure << "\n";
  }
}

// Where a row was given, for a note: "x.csv line 3", "the row of --at".
std::string row_place(const CsvValues& rows, std::size_t r, const std::string& source) {
  return rows.lines[r] == 0 ? std::string("the row of --at")
                            : source + " line " + std::to_string(rows.lines[r]);
}

// The rows' notes on standard error in a text or CSV report, one line each
// naming the row; gathered and written a block at a time (and at the end),
// since many rows may have one.
class RowNotes {
 public:
  // Keeps references to the rows, the source name and the stream, so all three must outlive this
  // object. Passing a temporary string as the source would leave a dangling reference.
  RowNotes(const CsvValues& rows, const std::string& source, std::ostream& err)
      : rows_(rows), source_(source), err_(err) {}
  // A copy would hold the same pending lines, and both destructors would write them, so copying is
  // ruled out.
  RowNotes(const RowNotes&) = delete;
  RowNotes& operator=(const RowNotes&) = delete;
  ~RowNotes() { err_ << lines_; }

  void add(const PredictedRow& row, std::size_t r) {
    if (row.notes.empty()) return;
    const std::string place = row_place(rows_, r, source_);
    for (const RowNote& n : row.notes)
      lines_.append("tramblex predict: ").append(place).append(": ").append(n.message) += '\n';
    // Whole rows are added before the size is tested, so a block may pass 65536 bytes but never
    // splits a line. What is left below the limit is written by the destructor.
    if (lines_.size() >= kBlock) {
      err_ << lines_;
      lines_.clear();
    }
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  const CsvValues& rows_;
  const std::string& source_;
  std::ostream& err_;
  std::string lines_;
};

// The ends of a row's two intervals in Y's units, in the order reported:
// confidence low, high, prediction low, high (none without intervals).
std::array<std::optional<double>, 4> interval_ends(const PredictedRow& row) {
  if (row.intervals == nullptr) return {};
  const PredictionIntervals& p = *row.intervals;
  return {p.raw_confidence.low.value, p.raw_confidence.high.value, p.raw_prediction.low.value,
          p.raw_prediction.high.value};
}

std::optional<double> smeared_mean(const PredictedRow& row) {
  return row.intervals == nullptr ? std::nullopt : row.intervals->smeared_mean;
}

bool extrapolated(const PredictedRow& row) {
  return row.intervals != nullptr && row.intervals->extrapolated;
}

// A double of the analysis in the text report: as the console prints a
// single where it can, with 7 significant digits elsewhere.
std::string text_number(const std::optional<double>& x) {
  if (!x) return "none";
  const double a = std::fabs(*x);
  // Zero is tested apart because it lies below the smallest normal single. A value such as 1E-40
  // would lose digits as a single, and 1E+50 would not fit in one, so both are printed from the
  // double: 1E-40 as "1.000000E-40".
  if (a == 0.0 ||
      (a >= std::numeric_limits<float>::min() && a <= std::numeric_limits<float>::max()))
    return format_number_bare(static_cast<float>(*x));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6E", *x);
  return buf;
}

// A number of the CSV report appended to its line: the shortest text that
// reads back to the same value; nothing for none.
template <typename Real>
void append_csv_number(std::string& line, Real x) {
  if (!std::isfinite(x)) {
    line += exact(x);
    return;
  }
  char buf[48];
  // to_chars picks the shortest text for the type it is given, so the single 0.1f is written
  // "0.1". Converting it to double first would give "0.10000000149011612".
  line.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

// As a non-template, this overload wins over the template for an optional. An absent value adds
// nothing, which leaves an empty field between the commas that the caller writes.
void append_csv_number(std::string& line, const std::optional<double>& x) {
  if (x) append_csv_number(line, *x);
}

// The widest number the text report prints ("-1.234567E+38"), and the
// widest word of Y.
constexpr std::size_t kNumberWidth = 13;
// Room for "not determinable", which has 16 characters.
constexpr std::size_t kYWidth = 16;

void predict_text(const std::vector<std::string>& names, const std::string& dependent,
                  const CsvValues& rows, RowTools& tools, const std::string& source,
                  std::ostream& out, std::ostream& err) {
  // The inputs' columns as wide as their widest entry; the columns after
  // them as wide as their widest possible entry, so that each row is
  // predicted as it is printed.
  const bool mean = tools.intervals.mean();
  const std::string level = level_percent(tools.intervals.level());
  std::vector<std::string> heads = names;
  // One width for each column, filled in the same order as the headings. Names are UTF-8, so their
  // width is counted in characters and not in bytes.
  std::vector<std::size_t> width;
  for (const std::string& name : names)
    width.push_back(characters(name));
  // A first pass over the inputs only, with no predictions made. It is needed because the heading
  // and the first row are printed before later rows are reached, so a longer number further down
  // could not widen the column any more.
  for (std::size_t r = 0; r < rows.rows(); ++r) {
    for (std::size_t v = 0; v < names.size(); ++v)
      width[v] = std::max(width[v], format_number_bare(rows.row(r)[v]).size());
  }
  heads.push_back(dependent);
  width.push_back(std::max(characters(dependent), kYWidth));
  // These headings follow the order in which the cells are filled below: the mean if asked for,
  // then the confidence ends, then the prediction ends. A column added in one place needs adding
  // in the other.
  std::vector<std::string> after;
  if (mean) after.push_back("smearing mean");
  for (const char* end : {"low", "high"})
    after.push_back("CI " + level + " " + end);
  for (const char* end : {"low", "high"})
    after.push_back("PI " + level + " " + end);
  for (const std::string& head : after) {
    heads.push_back(head);
    width.push_back(std::max(characters(head), kNumberWidth));
  }
  // Cells two blanks apart, the last one unpadded.
  std::vector<std::string> cells(heads.size());
  const auto line = [&](const std::string& last) {
    for (std::size_t c = 0; c + 1 < cells.size(); ++c)
      out << cells[c] << std::string(width[c] - characters(cells[c]) + 2, ' ');
    out << cells.back() << last << "\n";
  };
  cells = heads;
  line("");
  PredictedRow row;
  RowNotes notes(rows, source, err);
  for (std::size_t r = 0; r < rows.rows(); ++r) {
    // Runs through the cells of one row from left to right. Each cell is assigned anew, so nothing
    // of the row before remains, provided the number of cells filled equals the number of
    // headings.
    std::size_t c = 0;
    for (const float x : rows.row(r))
      cells[c++] = format_number_bare(x);
    predict_row(tools, rows, r, row);
    notes.add(row, r);
    const char* word = missing_word(row.y);
    cells[c++] = word != nullptr ? std::string(word) : format_number_bare(row.y.y);
    if (mean) cells[c++] = text_number(smeared_mean(row));
    for (const std::optional<double>& end : interval_ends(row))
      cells[c++] = text_number(end);
    // The mark stands after the last column, with no heading of its own, so it needs no width and
    // leaves other rows without trailing blanks.
    line(extrapolated(row) ? "  extrapolated" : "");
  }
}

void predict_json(const Prepared& p, const std::vector<std::string>& names,
                  const std::string& dependent, const CsvValues& rows, RowTools& tools,
                  std::ostream& out) {
  out << "{\n"
      << "  \"project\": " << json_string(p.project.name) << ",\n"
      << "  \"dependent\": " << json_string(dependent) << ",\n"
      << "  \"variables\": [";
  for (std::size_t v = 0; v < names.size(); ++v)
    out << (v == 0 ? "" : ", ") << json_string(names[v]);
  out << "],\n  \"level\": " << json_number(tools.intervals.level()) << ",\n  \"warnings\": [";
  const std::vector<FitWarning> warnings = tools.intervals.warnings();
  for (std::size_t k = 0; k < warnings.size(); ++k) {
    const FitWarning& w = warnings[k];
    out << (k == 0 ? "\n" : ",\n") << "    {\"code\": " << json_string(w.code)
        << ", \"message\": " << json_string(w.message);
    if (!w.cure.empty()) out << ", \"cure\": " << json_string(w.cure);
    out << "}";
  }
  out << (warnings.empty() ? "" : "\n  ") << "],\n  \"predictions\": [";
  // Each row built in one line: the names quoted once, the numbers as CSV
  // writes them (JSON has no text for a number that is not finite: null).
  std::vector<std::string> keys;
  for (std::size_t v = 0; v < names.size(); ++v)
    keys.push_back((v == 0 ? "" : ", ") + json_string(names[v]) + ": ");
  // Takes an optional of either precision. An absent value and one that is not finite both become
  // null, since the CSV text for the latter would not be valid JSON.
  const auto number = [](std::string& line, const auto& x) {
    if (x && std::isfinite(*x)) {
      append_csv_number(line, *x);
    } else {
      line += "null";
    }
  };
  PredictedRow row;
  std::string line;
  for (std::size_t r = 0; r < rows.rows(); ++r) {
    line.assign(r == 0 ? "\n" : ",\n").append("    {\"at\": {");
    for (std::size_t v = 0; v < names.size(); ++v) {
      line += keys[v];
      number(line, std::optional<float>(rows.row(r)[v]));
    }
    predict_row(tools, rows, r, row);
    const char* missing = missing_word(row.y);
    line += "}, \"y\": ";
    // Y stays a number or null here and the word goes into "flag", so a reader never meets text
    // where a number is expected. In CSV the word takes Y's own field.
    number(line, missing == nullptr ? std::optional<float>(row.y.y) : std::nullopt);
    line.append(", \"flag\": ").append(missing == nullptr ? "null" : json_string(missing));
    if (tools.intervals.mean()) {
      line += ", \"mean\": ";
      number(line, smeared_mean(row));
    }
    const auto ends = interval_ends(row);
    for (std::size_t e = 0; e < ends.size(); ++e) {
      // The four ends become two arrays. For ends 1, 2, 0.5 and none, e = 0 opens the confidence
      // array, e = 2 closes it and opens the other, and the rest write a comma: "confidence": [1,
      // 2], "prediction": [0.5, null. The last bracket is written after the loop.
      line += e == 0 ? ", \"confidence\": [" : e == 2 ? "], \"prediction\": [" : ", ";
      number(line, ends[e]);
    }
    line.append("], \"extrapolated\": ")
        .append(extrapolated(row) ? "true" : "false")
        .append(", \"warnings\": [");
    for (std::size_t k = 0; k < row.notes.size(); ++k) {
      line.append(k == 0 ? "" : ", ")
          .append("{\"code\": ")
          .append(json_string(row.notes[k].code))
          .append(", \"message\": ")
          .append(json_string(row.notes[k].message))
          .append("}");
    }
    line += "]}";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  out << (rows.rows() == 0 ? "" : "\n  ") << "]\n}\n";
}

void predict_csv(const std::vector<std::string>& names, const std::string& dependent,
                 const CsvValues& rows, RowTools& tools, const std::string& source,
                 std::ostream& out, std::ostream& err) {
  const bool mean = tools.intervals.mean();
  for (const std::string& name : names)
    out << csv_field(name) << ',';
  // The mean column is in the heading under the same condition as in the rows below. If the two
  // tests differed, the later fields would stand under the wrong names.
  out << csv_field(dependent) << (mean ? ",mean" : "")
      << ",confidence_low,confidence_high,prediction_low,prediction_high,extrapolated\n";
  PredictedRow row;
  RowNotes notes(rows, source, err);
  std::string line;
  for (std::size_t r = 0; r < rows.rows(); ++r) {
    line.clear();
    for (const float x : rows.row(r)) {
      append_csv_number(line, x);
      line += ',';
    }
    predict_row(tools, rows, r, row);
    notes.add(row, r);
    // A Y that cannot be found is written as its word in Y's field, so that column may hold text.
    // A missing interval end is left empty instead.
    if (const char* word = missing_word(row.y)) {
      line += word;
    } else {
      append_csv_number(line, row.y.y);
    }
    if (mean) {
      line += ',';
      append_csv_number(line, smeared_mean(row));
    }
    for (const std::optional<double>& end : interval_ends(row)) {
      line += ',';
      append_csv_number(line, end);
    }
    line += extrapolated(row) ? ",true\n" : ",false\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

}  // namespace

// Checks one value and returns it in single precision. First the text must be a number as a whole,
// then single_input_fault may name a reason to refuse it. The whole option is passed along only
// for the message. at_row calls this for the checks and drops the result.
float at_value(const std::string& given, const std::string& text) {
  const std::optional<double> number = parse_whole_number(text);
  if (!number) bad("--at " + shown(given) + ": \"" + shown(text) + "\" is not a number");
  if (const char* why = single_input_fault(*number)) {
    bad("--at " + shown(given) + ": " + shown(text) + " " + why);
  }
  return static_cast<float>(*number);
}

AtAssignment split_at(const std::string& given, const std::vector<std::string>& names,
                      const std::string& dependent) {
  // A name may hold "=" itself: the longest name that the text begins
  // with, followed by "=", is the one meant; names match as they do in an
  // expression.
  NameMatch match;
  std::size_t eq = std::string::npos;
  // Goes from the last "=" to the first, so longer names are tried first. With variables "a" and
  // "a=b", the text "a=b=3" matches "a=b" and the value is "3". With "a" alone, the second step
  // matches it and the value is "b=3", which at_value then refuses. An "=" at the very start is
  // never tried, as the name would be empty.
  for (std::size_t e = given.rfind('='); e != std::string::npos && e > 0;
       e = given.rfind('=', e - 1)) {
    match = match_name(names, std::string_view(given).substr(0, e));
    // An ambiguous match stops the search as well. Going on to a shorter name could silently pick
    // another variable than the one meant.
    if (match.found() || match.ambiguous()) {
      eq = e;
      break;
    }
  }
  if (match.ambiguous()) {
    bad("--at " + shown(given) + ": \"" + shown(given.substr(0, eq)) + "\" matches both " +
        shown(names[match.index]) + " and " + shown(names[match.other]) +
        ": write it as the name is written");
  }
  if (!match.found()) {
    std::string listed;
    for (std::size_t v = 0; v < names.size(); ++v)
      listed += (v == 0 ? "" : ", ") + names[v];
    // Nothing matched, so the text up to the first "=" is taken as the name for the message. The
    // dependent variable is tried separately, as giving a value for it is a different mistake from
    // misspelling a name and gets its own message.
    eq = given.find('=');
    if (eq == std::string::npos) bad("--at needs NAME=VALUE, not \"" + shown(given) + "\"");
    const std::string name = given.substr(0, eq);
    if (match_name(std::span(&dependent, 1), name).found())
      bad("--at " + shown(given) + ": " + shown(name) +
          " is the dependent variable, the one predicted");
    bad("--at " + shown(given) + ": there is no variable \"" + shown(name) +
        "\"; the variables are " + shown(listed, 200));
  }
  // Only a found match reaches this line, so the index is valid and eq is the "=" that ended the
  // name. The value may be empty, as in "x=", and is left for at_value to judge.
  return {match.index, given.substr(eq + 1)};
}

int run_fit_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandLine c =
      parse_command("fit", args, {"--zero-intercept", "--fitted", "--residuals"}, {});
  const std::vector<OptionHelp> options = {
      kZeroInterceptOption,
      kFormatOption,
      {"--fitted", "", "the fitted value of each point as well"},
      {"--residuals", "",
       "each point's Y observed, predicted and the residual, raw and transformed"},
      kHelpOption,
      kVersionOption,
  };
  // Help is answered before the project is prepared, so it does not depend on the project argument
  // naming a good one.
  if (answered_help(c, kFitUsage, options, out)) return 0;
  const Prepared p = prepare(project_argument(c.options, 1));
  const SessionFit f = fit_session(p.session, c.flags.count("--zero-intercept") > 0);
  const FitReport r =
      fit_report(p, f, c.flags.count("--fitted") > 0, c.flags.count("--residuals") > 0);
  // The JSON branch prints no warnings because fit_json has already put them in the document.
  // Adding print_warnings there would report them twice.
  switch (c.format) {
    case Format::kText:
      fit_text(r, out);
      print_warnings(r.a, err);
      break;
    case Format::kJson:
      fit_json(r, out);
      break;
    case Format::kCsv:
      fit_csv(r, out);
      print_warnings(r.a, err);
      break;
  }
  // The report is printed in full even for a fit that is not usable, so a script must look at the
  // status and not at whether there was output.
  return r.usable ? 0 : 1;
}

int run_predict_command(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
  const CommandLine c =
      parse_command("predict", args, {"--zero-intercept", "--mean"}, {"--at", "--csv", "--level"});
  const std::vector<OptionHelp> options = {
      {"--at", "NAME=VALUE", "the value of an independent variable (one row; each once)"},
      {"--csv", "FILE", "rows from a CSV file whose header names the variables"},
      {"-", "", "rows as CSV from standard input"},
      kZeroInterceptOption,
      {"--level", "P", "the level of the confidence and prediction intervals (default 0.95)"},
      {"--mean", "", "the smearing estimate of the mean of Y as well (Y is its median)"},
      kFormatOption,
      kHelpOption,
      kVersionOption,
  };
  if (answered_help(c, kPredictUsage, options, out)) return 0;
  // [PROJECT] [-]: "-" alone reads the rows for the demo.
  std::vector<std::string> arguments = c.options.arguments;
  const auto dash = std::find(arguments.begin(), arguments.end(), kStandardInput);
  const bool from_standard_input = dash != arguments.end();
  // Only the first "-" is taken out. project_argument must not see it, or it would count as a
  // project name, while a second "-" stays among the arguments.
  if (from_standard_input) arguments.erase(dash);
  CommonOptions positional = c.options;
  positional.arguments = arguments;
  // Read before the project is prepared and the rows are read, so a bad level is reported without
  // that work being done.
  const double level = interval_level(c.options);
  const Prepared p = prepare(project_argument(positional, 1));

  // Names are converted to UTF-8 once and keep the project's order. That order fixes the place of
  // each value in a row, so it must not change between reading, predicting and printing.
  std::vector<std::string> names;
  for (const std::string& name : p.project.variables)
    names.push_back(utf8(name));
  const std::string dependent = utf8(p.project.dependent);
  // Every row is read before the fit, so that a bad one leaves no output.
  const CsvValues rows = read_rows(c.options, from_standard_input, names, dependent);

  const SessionFit f = fit_session(p.session, c.flags.count("--zero-intercept") > 0);
  RowIntervals intervals(p.project, p.session, f, level, c.flags.count("--mean") > 0);
  // Tested before any writer starts, so a failed fit leaves the output stream empty and gives
  // status 1 with one line on the error stream.
  if (!intervals.usable()) {
    err << "tramblex predict: " << shown(p.project.name, 200) << ": the fit failed ("
        << outcome_word(f.fit.status) << "): there is nothing to predict with\n";
    return 1;
  }
  // Each row is predicted as it is printed: the rows were all checked.
  Predictor y(p.session, f);
  const PositiveRootNote root(p.session);
  RowTools tools{y, root, intervals};
  // Used only to name a row's place in the notes. read_rows has refused a second --csv, so the
  // loop finds at most one. With --at the text stays "standard input", but row_place does not use
  // it for such a row.
  std::string source = "standard input";
  for (const auto& [name, value] : c.options.given) {
    if (name == "--csv") source = shown(value, 200);
  }
  if (c.format != Format::kJson) fit_warnings_text(intervals, err);
  switch (c.format) {
    case Format::kText:
      predict_text(names, dependent, rows, tools, source, out, err);
      break;
    case Format::kJson:
      predict_json(p, names, dependent, rows, tools, out);
      break;
    case Format::kCsv:
      predict_csv(names, dependent, rows, tools, source, out, err);
      break;
  }
  // Rows without a Y do not change the status. A caller that needs each Y must look for the words
  // in text and CSV, or the "flag" in JSON.
  return 0;
}

}  // namespace tram
