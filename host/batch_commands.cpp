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
#include "host/forward_evaluator.h"
#include "host/predict_rows.h"
#include "host/project.h"
#include "platform/program.h"

namespace tram {

const char* const kFitUsage =
    "usage: tramblex fit [PROJECT] [--zero-intercept] [--format text|json|csv] [--fitted]\n"
    "Fits the transformed columns of PROJECT (without one, the demo) by least squares, as\n"
    "TRAMREGR does, with no console and nothing written. Prints the outcome, the\n"
    "coefficients with their labels, R, the point count and the accuracy: the digits to\n"
    "which the fit agrees with a double-precision QR solution of the same problem.\n"
    "Exit status: 0 solved, 1 the fit failed (zero pivot, R above 1), 2 a bad project.\n";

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

struct Coefficient {
  int column;  // of transformed_data; 0 the intercept's column of ones
  std::string label;
  float value;
};

std::vector<Coefficient> coefficients(const Prepared& p, const SessionFit& f) {
  std::vector<Coefficient> out;
  for (int j = 1; j <= static_cast<int>(f.fit.coefficients.size()); ++j) {
    const int column = f.zero_intercept ? j : j - 1;
    const std::string label =
        column == 0 ? kInterceptLabel
                    : utf8(p.project.columns[static_cast<std::size_t>(column) - 1].label);
    out.push_back({column, label, f.fit.coefficients[static_cast<std::size_t>(j) - 1]});
  }
  return out;
}

bool has_solution(const SessionFit& f) {
  return f.fit.status == FitStatus::kSolved || f.fit.status == FitStatus::kRAboveOne;
}

std::string digits_text(double digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", digits);
  return buf;
}

// "about 6 digits (6.8)", or why there is no figure.
std::string accuracy_text(const FitAccuracy& a) {
  switch (a.status) {
    case AccuracyStatus::kCompared: {
      const double digits = reported_digits(a);
      const int whole = static_cast<int>(digits);
      std::string text = "about " + std::to_string(whole) + (whole == 1 ? " digit" : " digits") +
                         " (" + digits_text(digits) + ")";
      if (digits < kFewDigits) {
        text += ": the columns are badly conditioned, few digits of the coefficients are right";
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
  return "not known";
}

void fit_text(const Prepared& p, const SessionFit& f, bool fitted, std::ostream& out) {
  const std::string dependent = utf8(p.project.columns.back().label);
  std::vector<std::vector<std::string>> head = {
      {"project:", p.project.name},
      {"outcome:", outcome_word(f.fit.status)},
      {"intercept:", f.zero_intercept ? "no (through the origin)" : "yes"},
      {"points:", std::to_string(p.project.point_count())},
      {"R:", has_solution(f) ? format_number_bare(f.fit.correlation_r) : std::string("none")},
      {"accuracy:", accuracy_text(f.accuracy)},
  };
  out << text_table(head, 0);
  if (!has_solution(f)) {
    out << "coefficients of " << dependent << ": none\n";
    return;
  }
  out << "coefficients of " << dependent << ":\n";
  std::vector<std::vector<std::string>> rows;
  for (const Coefficient& c : coefficients(p, f))
    rows.push_back({c.label, format_number_bare(c.value)});
  out << text_table(rows);
  if (!fitted) return;
  out << "fitted values of " << dependent << ":\n";
  rows = {{"point", "fitted"}};
  for (std::size_t i = 0; i < f.fit.fitted_values.size(); ++i)
    rows.push_back({std::to_string(i + 1), format_number_bare(f.fit.fitted_values[i])});
  out << text_table(rows);
}

void fit_json(const Prepared& p, const SessionFit& f, bool fitted, std::ostream& out) {
  const bool compared = f.accuracy.status == AccuracyStatus::kCompared;
  out << "{\n"
      << "  \"project\": " << json_string(p.project.name) << ",\n"
      << "  \"outcome\": " << json_string(outcome_word(f.fit.status)) << ",\n"
      << "  \"intercept\": " << (f.zero_intercept ? "false" : "true") << ",\n"
      << "  \"point_count\": " << p.project.point_count() << ",\n"
      << "  \"dependent\": " << json_string(utf8(p.project.columns.back().label)) << ",\n"
      << "  \"coefficients\": [";
  const std::vector<Coefficient> cs =
      has_solution(f) ? coefficients(p, f) : std::vector<Coefficient>{};
  for (std::size_t j = 0; j < cs.size(); ++j) {
    out << (j == 0 ? "\n" : ",\n") << "    {\"column\": " << cs[j].column
        << ", \"label\": " << json_string(cs[j].label)
        << ", \"value\": " << json_number(cs[j].value) << "}";
  }
  out << (cs.empty() ? "" : "\n  ") << "],\n"
      << "  \"r\": " << (has_solution(f) ? json_number(f.fit.correlation_r) : "null") << ",\n"
      << "  \"accuracy_check\": " << json_string(accuracy_word(f.accuracy.status)) << ",\n"
      << "  \"accuracy_digits\": " << (compared ? digits_text(reported_digits(f.accuracy)) : "null")
      << ",\n"
      << "  \"condition_number\": "
      << (compared ? json_number(f.accuracy.condition) : std::string("null"));
  if (fitted) {
    out << ",\n  \"fitted_values\": [";
    if (has_solution(f)) {
      for (std::size_t i = 0; i < f.fit.fitted_values.size(); ++i)
        out << (i == 0 ? "" : ", ") << json_number(f.fit.fitted_values[i]);
    }
    out << "]";
  }
  out << "\n}\n";
}

void fit_csv(const Prepared& p, const SessionFit& f, bool fitted, std::ostream& out) {
  const bool compared = f.accuracy.status == AccuracyStatus::kCompared;
  const auto row = [&out](const std::string& field, const std::string& index,
                          const std::string& label, const std::string& value) {
    out << field << ',' << index << ',' << csv_field(label) << ',' << csv_field(value) << "\n";
  };
  out << "field,index,label,value\n";
  row("project", "", "", p.project.name);
  row("outcome", "", "", outcome_word(f.fit.status));
  row("intercept", "", "", f.zero_intercept ? "false" : "true");
  row("point_count", "", "", std::to_string(p.project.point_count()));
  row("dependent", "", "", utf8(p.project.columns.back().label));
  if (has_solution(f)) row("r", "", "", exact(f.fit.correlation_r));
  row("accuracy_check", "", "", accuracy_word(f.accuracy.status));
  if (compared) {
    row("accuracy_digits", "", "", digits_text(reported_digits(f.accuracy)));
    row("condition_number", "", "", exact(f.accuracy.condition));
  }
  if (!has_solution(f)) return;
  for (const Coefficient& c : coefficients(p, f))
    row("coefficient", std::to_string(c.column), c.label, exact(c.value));
  if (!fitted) return;
  for (std::size_t i = 0; i < f.fit.fitted_values.size(); ++i)
    row("fitted", std::to_string(i + 1), "", exact(f.fit.fitted_values[i]));
}

// ---------------------------------------------------------------------------
// tramblex predict

constexpr const char* kStandardInput = "-";

// The one row that --at NAME=VALUE gives: each variable once, in single
// precision for TRAMFORE's chain and in double for the intervals.
void at_row(const std::vector<std::string>& at, const std::vector<std::string>& names,
            const std::string& dependent, CsvValues& rows) {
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
    const double value = *parse_whole_number(*texts[v]);
    rows.values.push_back(static_cast<float>(value));
    rows.doubles.push_back(value);
  }
  rows.lines = {0};
}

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

void predict_row(RowTools& tools, const CsvValues& rows, std::size_t r, PredictedRow& out) {
  const std::span<const float> x = rows.row(r);
  const std::span<const double> exact_x = rows.double_row(r);
  out.y = tools.y(x);
  out.intervals = tools.intervals(exact_x);
  out.notes.clear();
  const bool has_y = missing_word(out.y) == nullptr;
  if (has_y) {
    if (std::string note = tools.root(x, out.y.y); !note.empty())
      out.notes.push_back({kPositiveRootCode, std::move(note)});
  }
  if (out.intervals != nullptr) tools.intervals.notes(exact_x, *out.intervals, has_y, out.notes);
}

// Text and CSV: each warning one line on standard error.
void fit_warnings_text(const RowIntervals& intervals, const std::string& project,
                       std::ostream& err) {
  for (const FitWarning& w : intervals.warnings()) {
    err << "tramblex predict: " << project << ": " << w.message;
    if (!w.cure.empty()) err << "; cure: " << w.cure;
    err << "\n";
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
  RowNotes(const CsvValues& rows, const std::string& source, std::ostream& err)
      : rows_(rows), source_(source), err_(err) {}
  RowNotes(const RowNotes&) = delete;
  RowNotes& operator=(const RowNotes&) = delete;
  ~RowNotes() { err_ << lines_; }

  void add(const PredictedRow& row, std::size_t r) {
    if (row.notes.empty()) return;
    const std::string place = row_place(rows_, r, source_);
    for (const RowNote& n : row.notes)
      lines_.append("tramblex predict: ").append(place).append(": ").append(n.message) += '\n';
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
  line.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

void append_csv_number(std::string& line, const std::optional<double>& x) {
  if (x) append_csv_number(line, *x);
}

// A number of the JSON report that may be none: null.
std::string json_optional(const std::optional<double>& x) {
  return x ? json_number(*x) : std::string("null");
}

// The widest number the text report prints ("-1.234567E+38"), and the
// widest word of Y.
constexpr std::size_t kNumberWidth = 13;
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
  std::vector<std::size_t> width;
  for (const std::string& name : names)
    width.push_back(characters(name));
  for (std::size_t r = 0; r < rows.rows(); ++r) {
    for (std::size_t v = 0; v < names.size(); ++v)
      width[v] = std::max(width[v], format_number_bare(rows.row(r)[v]).size());
  }
  heads.push_back(dependent);
  width.push_back(std::max(characters(dependent), kYWidth));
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
  PredictedRow row;
  for (std::size_t r = 0; r < rows.rows(); ++r) {
    out << (r == 0 ? "\n" : ",\n") << "    {\"at\": {";
    for (std::size_t v = 0; v < names.size(); ++v)
      out << (v == 0 ? "" : ", ") << json_string(names[v]) << ": " << json_number(rows.row(r)[v]);
    predict_row(tools, rows, r, row);
    const char* missing = missing_word(row.y);
    out << "}, \"y\": " << (missing == nullptr ? json_number(row.y.y) : "null")
        << ", \"flag\": " << (missing == nullptr ? "null" : json_string(missing));
    if (tools.intervals.mean()) out << ", \"mean\": " << json_optional(smeared_mean(row));
    const auto ends = interval_ends(row);
    out << ", \"confidence\": [" << json_optional(ends[0]) << ", " << json_optional(ends[1])
        << "], \"prediction\": [" << json_optional(ends[2]) << ", " << json_optional(ends[3])
        << "], \"extrapolated\": " << (extrapolated(row) ? "true" : "false") << ", \"warnings\": [";
    for (std::size_t k = 0; k < row.notes.size(); ++k) {
      out << (k == 0 ? "" : ", ") << "{\"code\": " << json_string(row.notes[k].code)
          << ", \"message\": " << json_string(row.notes[k].message) << "}";
    }
    out << "]}";
  }
  out << (rows.rows() == 0 ? "" : "\n  ") << "]\n}\n";
}

void predict_csv(const std::vector<std::string>& names, const std::string& dependent,
                 const CsvValues& rows, RowTools& tools, const std::string& source,
                 std::ostream& out, std::ostream& err) {
  const bool mean = tools.intervals.mean();
  for (const std::string& name : names)
    out << csv_field(name) << ',';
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
  for (std::size_t e = given.rfind('='); e != std::string::npos && e > 0;
       e = given.rfind('=', e - 1)) {
    match = match_name(names, std::string_view(given).substr(0, e));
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
    eq = given.find('=');
    if (eq == std::string::npos) bad("--at needs NAME=VALUE, not \"" + shown(given) + "\"");
    const std::string name = given.substr(0, eq);
    if (match_name(std::span(&dependent, 1), name).found())
      bad("--at " + shown(given) + ": " + shown(name) +
          " is the dependent variable, the one predicted");
    bad("--at " + shown(given) + ": there is no variable \"" + shown(name) +
        "\"; the variables are " + shown(listed, 200));
  }
  return {match.index, given.substr(eq + 1)};
}

int run_fit_command(const std::vector<std::string>& args, std::ostream& out) {
  const CommandLine c = parse_command("fit", args, {"--zero-intercept", "--fitted"}, {});
  const std::vector<OptionHelp> options = {
      kZeroInterceptOption,
      kFormatOption,
      {"--fitted", "", "the fitted value of each point as well"},
      kHelpOption,
      kVersionOption,
  };
  if (answered_help(c, kFitUsage, options, out)) return 0;
  const Prepared p = prepare(project_argument(c.options, 1));
  const SessionFit f = fit_session(p.session, c.flags.count("--zero-intercept") > 0);
  const bool fitted = c.flags.count("--fitted") > 0;
  switch (c.format) {
    case Format::kText:
      fit_text(p, f, fitted, out);
      break;
    case Format::kJson:
      fit_json(p, f, fitted, out);
      break;
    case Format::kCsv:
      fit_csv(p, f, fitted, out);
      break;
  }
  return f.solved() ? 0 : 1;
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
  if (from_standard_input) arguments.erase(dash);
  CommonOptions positional = c.options;
  positional.arguments = arguments;
  const double level = interval_level(c.options);
  const Prepared p = prepare(project_argument(positional, 1));

  std::vector<std::string> names;
  for (const std::string& name : p.project.variables)
    names.push_back(utf8(name));
  const std::string dependent = utf8(p.project.dependent);
  // Every row is read before the fit, so that a bad one leaves no output.
  const CsvValues rows = read_rows(c.options, from_standard_input, names, dependent);

  const SessionFit f = fit_session(p.session, c.flags.count("--zero-intercept") > 0);
  RowIntervals intervals(p.project, p.session, f, level, c.flags.count("--mean") > 0);
  if (!intervals.usable()) {
    err << "tramblex predict: " << shown(p.project.name, 200) << ": the fit failed ("
        << outcome_word(f.fit.status) << "): there is nothing to predict with\n";
    return 1;
  }
  // Each row is predicted as it is printed: the rows were all checked.
  Predictor y(p.session, f);
  const PositiveRootNote root(p.session);
  RowTools tools{y, root, intervals};
  std::string source = "standard input";
  for (const auto& [name, value] : c.options.given) {
    if (name == "--csv") source = shown(value, 200);
  }
  if (c.format != Format::kJson) fit_warnings_text(intervals, shown(p.project.name, 200), err);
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
  return 0;
}

}  // namespace tram
