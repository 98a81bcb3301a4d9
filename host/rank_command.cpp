/*
 * Ranks the linearisable forms of a data set and reports them, from the command's words to the
 * exit status. The data come from a project, the demo or a CSV file and are gathered in one
 * Source, which rank_forms, the reports and the project writer share. run_rank_command ranks
 * first, then writes the requested project, then refines the rows to be shown, and at last prints
 * in the chosen format. Lists are matched by index: refinement i belongs to candidate i, and
 * coefficient 0 is the intercept. Two exported functions let other code name and write a
 * candidate's project by the same path as --write.
 */
#include "host/rank_command.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>

#include "common/cp437.h"
#include "common/file_io.h"
#include "common/number_format.h"
#include "common/output_paths.h"
#include "host/batch_report.h"
#include "host/demo_project.h"
#include "host/project.h"
#include "ranking/ranking.h"
#include "ranking/refine.h"

namespace tram {

namespace fs = std::filesystem;

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to its own source file.
const char* const kRankUsage =
    "usage: tramblex rank [PROJECT] [--csv FILE --y NAME --x NAME ...] [--top N]\n"
    "                     [--refine] [--format text|json|csv] [--write N FILE.json]\n"
    "Fits every form that a transformation makes linear to the data of PROJECT (without\n"
    "one, the demo), or to the columns of a CSV file, as TRAMREGR fits, and ranks them\n"
    "in Y's own units: by the residual standard deviation of the back-transformed\n"
    "predictions, with AICc deciding among deviations within the noise of each other.\n"
    "Each row: the equation in the untransformed variables, its raw-unit deviation and\n"
    "R^2, the transformed R, the digits of its coefficients, its warnings. Forms that\n"
    "are undefined on the data are listed as skipped, with the reason.\n"
    "--refine fits each form shown once more by nonlinear least squares in Y's own units,\n"
    "starting from its linearised fit: the refined coefficients, their standard errors\n"
    "and the raw-unit deviation they reach.\n"
    "--write N FILE.json writes the form of rank N as a project on the same data.\n"
    "Exit status: 0 ranked, 1 no form could be fitted, 2 a bad project or input.\n";

namespace {

// Where the data came from, for a project written from a candidate.
struct Source {
  std::string name;   // for messages and the report
  std::string title;  // UTF-8
  // This default and the next stand for a CSV source; source_of replaces both with the project's
  // own answers, and project_text writes them out again.
  std::string printer = "N";
  char drive = 'B';
  fs::path project_file;  // empty for the demo and a CSV file
  fs::path data_file;     // empty when the data are inline
  RankingData data;
};

}  // namespace

// A project holds its names in the console character set, the ranking works in UTF-8, so names are
// converted here while the numbers are copied as they are. The points, their double readings and
// their places run in parallel, one entry per data point.
RankingData ranking_data(const Project& p) {
  RankingData data;
  for (const std::string& v : p.variables)
    data.variables.push_back(utf8(v));
  data.dependent = utf8(p.dependent);
  data.points = p.points;
  data.double_points = p.double_points;
  data.places = p.point_places;
  return data;
}

namespace {

// Text is converted to UTF-8 at this point, so the reports and project_text can put it into JSON
// without knowing the console character set. The two paths are kept because write_project_file
// must refuse to overwrite them.
Source source_of(const Project& p) {
  Source s;
  s.name = p.name;
  s.title = utf8(p.title);
  s.printer = utf8(p.printer_answer);
  s.drive = p.drive;
  s.project_file = p.file;
  s.data_file = p.data_file;
  s.data = ranking_data(p);
  return s;
}

// Without a file the demo is used. Its paths are empty, so a project written from it carries its
// data inline.
Source from_project(const std::optional<std::string>& file) {
  return source_of(file ? load_project(*file) : demo_project());
}

// Builds a Source straight from a CSV file, holding it to the limits a project has, so that a
// ranked form can later be written as one. The names are checked before the file is opened.
Source from_csv(const std::string& file, const std::vector<std::string>& x, const std::string& y) {
  if (x.empty()) bad("--csv needs the independent variables, each by --x NAME");
  if (x.size() > static_cast<std::size_t>(kMaxIndependent)) {
    bad("--x is given " + std::to_string(x.size()) + " times, more than the " +
        std::to_string(kMaxIndependent) + " variables a project holds");
  }
  // The set drops duplicates, so its size tells whether all names differ: --x A --x B --y A leaves
  // two names where three are needed, and is refused.
  std::set<std::string> distinct(x.begin(), x.end());
  distinct.insert(y);
  if (distinct.size() != x.size() + 1) bad("the names of --x and --y must differ");
  for (const std::string& name : distinct) {
    if (name.empty()) bad("a name of --x or --y is empty");
    // A project keeps its names in the console character set, so a name that cannot be converted
    // is refused here and not later, when a form is written.
    if (!utf8_to_cp437(name))
      bad("the name \"" + shown(name) + "\" has a character the console cannot show");
  }
  Source s;
  s.name = shown(file, 200);
  s.data_file = file;
  const FileText text = read_regular_file(file);
  if (!text) bad(s.name + ": " + text.fault);
  // Y goes last, which gives each row the layout X(1)..X(n), Y that a project's points have.
  std::vector<std::string> names = x;
  names.push_back(y);
  // One row more than the limit is asked for, 32768 against 32767, so that too long a file can be
  // told from one that just fits.
  const CsvValues values = read_csv_values(text.text, s.name, names, kMaxPoints + 1);
  if (values.rows() == 0) bad(s.name + ": there are no data points");
  // The last row read is then the first one too many, and its line number goes into the message.
  if (values.rows() > static_cast<std::size_t>(kMaxPoints)) {
    bad(s.name + ": more than " + std::to_string(kMaxPoints) + " data points (at " + s.name +
        " line " + std::to_string(values.lines.back()) + ")");
  }
  s.data.variables = x;
  s.data.dependent = y;
  // One pass fills the three parallel lists, so index r means the same row in the points, their
  // double readings and their places.
  for (std::size_t r = 0; r < values.rows(); ++r) {
    const auto row = values.row(r);
    const auto wide = values.double_row(r);
    s.data.points.emplace_back(row.begin(), row.end());
    s.data.double_points.emplace_back(wide.begin(), wide.end());
    s.data.places.push_back(s.name + " line " + std::to_string(values.lines[r]));
  }
  // Column CELLS of data/growth.csv gives the title "CELLS FROM growth.csv"; the folder is left
  // out.
  s.title = y + " FROM " + fs::path(file).filename().string();
  return s;
}

// Reads an option's value as an integer from `least` to 1e6. A fraction is caught by comparing the
// number with its truncated self: 2.5 becomes 2 and is refused.
int whole_number(const std::string& option, const std::string& text, int least) {
  const std::optional<double> n = parse_whole_number(text);
  if (!n || *n != static_cast<double>(static_cast<long long>(*n)) || *n < least || *n > 1e6) {
    bad(option + " is a whole number from " + std::to_string(least) + ", not \"" + shown(text) +
        "\"");
  }
  return static_cast<int>(*n);
}

// NaN marks a figure that has no value and prints as a dash, which keeps the table's cell filled.
std::string number_text(double x) {
  if (std::isnan(x)) return "-";
  return raw_number(x, 4);
}

std::string digits_text(const std::optional<double>& digits) {
  if (!digits) return "-";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", *digits);
  return buf;
}

// Coefficients start with the intercept, so they are one longer than the terms: j = 0 is the
// intercept and j = 2 is terms[1]. A caller must keep j at or below the number of terms.
std::string label(const RankedCandidate& c, std::size_t j) {
  return j == 0 ? std::string("(intercept)") : c.form.terms[j - 1];
}

// The refinements of the rows shown (empty without --refine).
using Refinements = std::vector<Refinement>;

// How much lower the refined deviation is, in per cent of the linearised.
double gain_percent(const RankedCandidate& c, const Refinement& f) {
  // A fall from 2.0 to 1.5 gives 25. When the linearised deviation is zero the division gives NaN
  // or an infinity, which gain_text turns into words.
  return 100.0 * (c.raw.residual_standard_deviation - f.residual_standard_deviation) /
         c.raw.residual_standard_deviation;
}

// "8.3% lower"; "no lower" for a form whose linearised fit was already
// the least squares in Y's units (within a twentieth of a per cent).
std::string gain_text(double percent) {
  if (!std::isfinite(percent)) return "no comparison";
  // A smaller gain would print as 0.0%. Negative gains, where the refined deviation is the higher
  // one, end here too.
  if (percent < 0.05) return "no lower";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%% lower", percent);
  return buf;
}

// ---------------------------------------------------------------------------
// The reports

void refinement_text(const Ranking& r, const Refinements& refined, std::ostream& out) {
  out << "refined in Y's own units (nonlinear least squares from the linearised fit):\n";
  // The refinements were made for the first rows in order, so index i picks the matching
  // candidate; `refined` must not be longer than the candidates.
  for (std::size_t i = 0; i < refined.size(); ++i) {
    const RankedCandidate& c = r.candidates[i];
    const Refinement& f = refined[i];
    out << "  " << c.rank << ": ";
    // A failed refinement has a reason in place of figures, so the rest of the entry is passed
    // over and the next row follows.
    if (!f.ok()) {
      out << "not refined: " << f.failure << "\n";
      continue;
    }
    // A refinement can be usable without having converged: its figures are still printed, with a
    // note that the solver stopped early.
    out << f.equation.text << "\n     raw SD " << number_text(f.residual_standard_deviation)
        << " (linearised " << number_text(c.raw.residual_standard_deviation) << ", "
        << gain_text(gain_percent(c, f)) << ")"
        << (f.converged ? "" : ", the solver stopped before its tolerances") << "\n";
    for (std::size_t j = 0; j < f.coefficients.size(); ++j) {
      out << "     " << label(c, j) << ": " << raw_number(f.coefficients[j], 7) << " +- "
          << number_text(f.standard_errors[j]) << "\n";
    }
  }
}

// `top` must not exceed the number of candidates, since it indexes them directly; run_rank_command
// takes the smaller of the two. The first line still counts all ranked forms, not just those
// shown.
void rank_text(const Source& s, const Ranking& r, std::size_t top, const Refinements& refined,
               std::ostream& out) {
  out << "tramblex rank: " << s.name << ", " << s.data.points.size()
      << " points: " << r.candidates.size() << " forms ranked, " << r.skipped.size() << " skipped"
      << (r.greedy ? " (the variables' transforms chosen one variable at a time)" : "") << "\n";
  std::vector<std::vector<std::string>> rows = {
      {"rank", "raw SD", "raw R^2", "R", "digits", "equation"}};
  for (std::size_t i = 0; i < top; ++i) {
    const RankedCandidate& c = r.candidates[i];
    rows.push_back({std::to_string(c.rank), number_text(c.raw.residual_standard_deviation),
                    number_text(c.raw.r_squared), exact(c.fit.correlation_r),
                    digits_text(c.coefficient_digits), c.equation.text});
  }
  out << text_table(rows);
  out << "forms:\n";
  // Warnings are sentences and too long for a table cell, so a second pass over the same rows
  // lists them under each form's rank and name.
  for (std::size_t i = 0; i < top; ++i) {
    const RankedCandidate& c = r.candidates[i];
    out << "  " << c.rank << ": " << c.form.name << "\n";
    for (const Diagnosis& d : c.warnings)
      out << "     warning: " << d.message << "\n";
  }
  if (!refined.empty()) refinement_text(r, refined, out);
  // The skipped forms are listed in full whatever --top says, so a reader can see why a form is
  // absent from the ranking.
  if (!r.skipped.empty()) out << "skipped:\n";
  for (const SkippedCandidate& k : r.skipped)
    out << "  " << k.form << ": " << k.reason << "\n";
}

std::string refinement_json(const RankedCandidate& c, const Refinement& f) {
  // A failure gives a short object with just "converged" and "reason". A solver that stopped early
  // also reports "converged": false, but in the full object; the presence of "reason" tells the
  // two apart.
  if (!f.ok()) return "{\"converged\": false, \"reason\": " + json_string(f.failure) + "}";
  std::string out = "{\"equation\": " + json_string(f.equation.text) + ", \"coefficients\": [";
  for (std::size_t j = 0; j < f.coefficients.size(); ++j) {
    // The std::string in the middle makes this a string concatenation; two bare literals cannot be
    // joined with +.
    out += (j ? ", " : "") + std::string("{\"term\": ") + json_string(label(c, j)) +
           ", \"value\": " + json_number(f.coefficients[j]) +
           ", \"standard_error\": " + json_number(f.standard_errors[j]) + "}";
  }
  return out + "],\n      \"raw_units\": {\"residual_standard_deviation\": " +
         json_number(f.residual_standard_deviation) + "}, \"points\": " + std::to_string(f.points) +
         ", \"converged\": " + (f.converged ? "true" : "false") +
         ", \"evaluations\": " + std::to_string(f.evaluations) + "}";
}

void rank_json(const Source& s, const Ranking& r, std::size_t top, const Refinements& refined,
               std::ostream& out) {
  // With a single variable the search is reported as "forms", whatever `greedy` says; the other
  // two words apply from two variables on.
  out << "{\n  \"source\": " << json_string(s.name) << ",\n  \"points\": " << s.data.points.size()
      << ",\n  \"search\": \""
      << (s.data.variables.size() == 1 ? "forms"
          : r.greedy                   ? "greedy"
                                       : "exhaustive")
      << "\",\n  \"candidates\": [";
  for (std::size_t i = 0; i < top; ++i) {
    const RankedCandidate& c = r.candidates[i];
    out << (i ? "," : "") << "\n    {\"rank\": " << c.rank
        << ", \"form\": " << json_string(c.form.name)
        << ", \"graph\": " << (c.form.graph ? std::to_string(c.form.graph) : "null")
        << ",\n     \"equation\": " << json_string(c.equation.text) << ",\n     \"columns\": [";
    // Each term is followed by a comma and the dependent column closes the list, so the array
    // stays valid JSON however many terms there are. The order is that of the columns in a written
    // project.
    for (std::size_t k = 0; k < c.form.terms.size(); ++k)
      out << json_string(c.form.terms[k]) << ", ";
    out << json_string(c.form.dependent) << "],\n     \"coefficients\": [";
    for (std::size_t j = 0; j < c.fit.coefficients.size(); ++j) {
      out << (j ? ", " : "") << "{\"term\": " << json_string(label(c, j))
          << ", \"value\": " << json_number(c.fit.coefficients[j]) << "}";
    }
    out << "],\n     \"raw_units\": {\"residual_standard_deviation\": "
        << json_number(c.raw.residual_standard_deviation)
        << ", \"r_squared\": " << json_number(c.raw.r_squared)
        << "},\n     \"aicc\": " << json_number(c.raw.aicc)
        << ", \"r\": " << json_number(c.fit.correlation_r) << ", \"coefficient_digits\": "
        << (c.coefficient_digits ? json_number(*c.coefficient_digits) : "null")
        << ", \"parameters\": " << c.parameter_count << ",\n     \"warnings\": [";
    for (std::size_t w = 0; w < c.warnings.size(); ++w) {
      const Diagnosis& d = c.warnings[w];
      out << (w ? ", " : "") << "{\"code\": " << json_string(d.code)
          << ", \"message\": " << json_string(d.message) << ", \"cure\": " << json_string(d.cure)
          << "}";
    }
    out << "]";
    // `refined` is either empty or as long as the rows shown, so this test leaves the key out when
    // --refine was not given.
    if (i < refined.size()) out << ",\n     \"refined\": " << refinement_json(c, refined[i]);
    out << "}";
  }
  out << "\n  ],\n  \"skipped\": [";
  for (std::size_t k = 0; k < r.skipped.size(); ++k) {
    out << (k ? "," : "") << "\n    {\"form\": " << json_string(r.skipped[k].form)
        << ", \"reason\": " << json_string(r.skipped[k].reason) << "}";
  }
  out << "\n  ]\n}\n";
}

// Writes one line per form shown. The skipped forms have no place in this format, and neither do
// the texts of the warnings, of which the codes alone are given.
void rank_csv(const Ranking& r, std::size_t top, const Refinements& refined, std::ostream& out) {
  // The three further columns depend on there being refinements, not on the flag: with --refine
  // and no ranked form the header stays short.
  out << "rank,form,equation,residual_standard_deviation,r_squared,aicc,r,coefficient_digits,"
         "coefficients,warnings"
      << (refined.empty() ? ""
                          : ",refined_coefficients,refined_standard_errors,"
                            "refined_residual_standard_deviation")
      << "\n";
  for (std::size_t i = 0; i < top; ++i) {
    const RankedCandidate& c = r.candidates[i];
    // Lists within one field are joined by semicolons, since the comma separates fields:
    // coefficients 1.5 and 2 become 1.5;2.
    std::string coefficients;
    for (std::size_t j = 0; j < c.fit.coefficients.size(); ++j)
      coefficients += (j ? ";" : "") + exact(c.fit.coefficients[j]);
    std::string warnings;
    for (std::size_t w = 0; w < c.warnings.size(); ++w)
      warnings += (w ? ";" : "") + c.warnings[w].code;
    out << c.rank << "," << csv_field(c.form.name) << "," << csv_field(c.equation.text) << ","
        << exact(c.raw.residual_standard_deviation) << "," << exact(c.raw.r_squared) << ","
        << exact(c.raw.aicc) << "," << exact(c.fit.correlation_r) << ","
        << (c.coefficient_digits ? exact(*c.coefficient_digits) : "") << "," << coefficients << ","
        << csv_field(warnings);
    // A refined row gets its three further fields even when the refinement failed, which keeps it
    // as wide as the header; the deviation is then left blank.
    if (i < refined.size()) {
      const Refinement& f = refined[i];
      std::string values;
      std::string errors;
      for (std::size_t j = 0; j < f.coefficients.size(); ++j) {
        values += (j ? ";" : "") + exact(f.coefficients[j]);
        errors += (j ? ";" : "") + exact(f.standard_errors[j]);
      }
      out << "," << values << "," << errors << ","
          << (f.ok() ? exact(f.residual_standard_deviation) : "");
    }
    out << "\n";
  }
}

// ---------------------------------------------------------------------------
// A candidate written as a project

std::string project_text(const Source& s, const RankedCandidate& c, const fs::path& file) {
  // A source without a title, such as an untitled project, takes the equation as its title.
  std::string title = s.title.empty() ? c.equation.text : s.title;
  if (title.size() > 126) title.resize(126);
  std::string out = "{\n  \"title\": " + json_string(title) + ",\n  \"variables\": [";
  for (std::size_t v = 0; v < s.data.variables.size(); ++v)
    out += (v ? ", " : "") + json_string(s.data.variables[v]);
  out += "],\n  \"dependent\": " + json_string(s.data.dependent) + ",\n";
  // Without a data file the points go into the project itself, each row in the order X(1)..X(n),
  // Y.
  if (s.data_file.empty()) {
    out += "  \"data\": [";
    for (std::size_t i = 0; i < s.data.points.size(); ++i) {
      out += i ? ",\n    [" : "\n    [";
      for (std::size_t v = 0; v < s.data.points[i].size(); ++v)
        out += (v ? ", " : "") + exact(s.data.points[i][v]);
      out += "]";
    }
    out += "\n  ],\n";
  } else {
    // A project names its data file below its own folder.
    const fs::path folder = fs::weakly_canonical(fs::absolute(file).parent_path());
    const fs::path data = fs::weakly_canonical(fs::absolute(s.data_file));
    // This comparison works on the text of the paths alone, which is why both were made canonical
    // first. From /a to /a/d/g.csv it gives d/g.csv, which is accepted; from /a/b to /a/g.csv it
    // gives ../g.csv, which is refused. It is empty when the roots differ, as with two drives on
    // Windows.
    const fs::path relative = data.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") {
      bad("--write: " + shown(file.string(), 200) +
          " must lie in the folder of the data file or a folder above it, since a project "
          "names its data file below its own folder");
    }
    // The generic form has forward slashes on every platform, so the project can be moved between
    // systems.
    out += "  \"data_file\": " + json_string(relative.generic_string()) + ",\n";
  }
  out += "  \"columns\": [\n";
  // The expression serves as its own label. `last` drops the comma, which JSON does not allow
  // after the final element.
  const auto column = [&](const std::string& expression, bool last) {
    out += "    {\"label\": " + json_string(expression) +
           ", \"expression\": " + json_string(expression) + "}" + (last ? "\n" : ",\n");
  };
  for (const std::string& t : c.form.terms)
    column(t, false);
  // The transformed dependent variable is the last column, after the terms that predict it.
  column(c.form.dependent, true);
  out += "  ],\n  \"printer\": " + json_string(s.printer) + ",\n  \"drive\": \"" +
         std::string(1, s.drive) + "\"\n}\n";
  return out;
}

// Never over the project or its data; checked as the suite will read it.
void write_project_file(const Source& s, const RankedCandidate& c, const fs::path& file) {
  // The demo has neither file, and a CSV source just the second, so the list holds what applies.
  std::vector<NamedFile> inputs;
  if (!s.project_file.empty()) inputs.push_back({"the project file", s.project_file});
  if (!s.data_file.empty()) inputs.push_back({"the data file", s.data_file});
  check_output_files({{"--write", file}}, inputs);
  const std::string text = project_text(s, c, file);
  const fs::path folder = fs::absolute(file).parent_path();
  // The parsed project is thrown away; the call is made for its exceptions. The data file is
  // looked up from the folder the new project will lie in, so the relative name is tried as a
  // later load would use it.
  parse_project(text, file.string(), [&](const std::string& relative) {
    const FileText data = read_file_beneath(folder, relative);
    if (!data) bad(shown(relative, 200) + ": " + data.fault);
    return data.text;
  });
  // Writing comes last: a refusal by any check above leaves a file already at this path as it was.
  write_file_atomically(file, text);
}

// Ranks count from 1 and the candidates from 0, so rank 3 is candidates[2]. The caller must pass a
// rank of at least 1, which whole_number sees to.
void write_candidate(const Source& s, const Ranking& r, int rank, const fs::path& file,
                     std::ostream& err) {
  if (rank > static_cast<int>(r.candidates.size())) {
    bad("--write " + std::to_string(rank) + ": there are only " +
        std::to_string(r.candidates.size()) + " ranked forms");
  }
  const RankedCandidate& c = r.candidates[static_cast<std::size_t>(rank) - 1];
  write_project_file(s, c, file);
  // The confirmation goes to `err`, so that `out` carries the report alone and can be piped as
  // JSON or CSV.
  err << "tramblex rank: wrote " << shown(file.string(), 200) << ": rank " << rank << ", "
      << c.equation.text << "\n";
}

}  // namespace

fs::path form_project_file(const Project& project, int rank, const fs::path& folder) {
  const fs::path beside = project.file.empty() ? folder : project.file.parent_path();
  const std::string stem = project.file.empty() ? "demo" : project.file.stem().string();
  const std::string base = stem + "-rank" + std::to_string(rank);
  for (int n = 1; n <= 99; ++n) {
    // The first try has no number and the next ones run from -2 to -99: demo-rank3.json, then
    // demo-rank3-2.json.
    const fs::path file = beside / (base + (n == 1 ? "" : "-" + std::to_string(n)) + ".json");
    std::error_code ec;
    // symlink_status looks at a link itself and not at its target, so a link that points nowhere
    // still counts as a name in use.
    if (!fs::exists(fs::symlink_status(file, ec))) return file;
  }
  bad("there are 99 projects named " + shown((beside / base).string(), 200) + "*.json already");
}

void write_ranked_project(const Project& project, const RankedCandidate& candidate,
                          const fs::path& file) {
  // The candidate must come from a ranking of this same project, since its terms are written
  // beside the project's names and data.
  write_project_file(source_of(project), candidate, file);
}

int run_rank_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // --write takes two values: taken out before the shared parser.
  std::vector<std::string> rest;
  std::optional<std::pair<std::string, std::string>> write;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--write") {
      rest.push_back(args[i]);
      continue;
    }
    if (write) bad("--write is given twice");
    // Both values must follow: with the words --write 3 alone, i + 2 is 2 and equals the count, so
    // the command is refused before args[i + 2] is read.
    if (i + 2 >= args.size()) bad("--write takes a rank and a file: --write N FILE.json");
    write = std::make_pair(args[i + 1], args[i + 2]);
    // Skips the two values; the loop's own step skips --write itself.
    i += 2;
  }
  const CommandLine c = parse_command("rank", rest, {"--refine"}, {"--csv", "--x", "--y", "--top"});
  const std::vector<OptionHelp> options = {
      {"--csv", "FILE", "rank on the columns of a CSV file (with --y and --x)"},
      {"--y", "NAME", "the CSV file's column of the dependent variable"},
      {"--x", "NAME", "a CSV file's column of an independent variable (repeatable)"},
      {"--top", "N", "show the N best forms (default all)"},
      {"--refine", "", "refine each form shown by nonlinear least squares in Y's units"},
      kFormatOption,
      {"--write", "N FILE.json", "write the form of rank N as a project"},
      kHelpOption,
      kVersionOption,
  };
  // Help is answered before the option values are checked or any data are read, so it needs no
  // usable project.
  if (answered_help(c, kRankUsage, options, out)) return 0;

  std::optional<std::string> csv;
  std::optional<std::string> y;
  std::vector<std::string> x;
  std::optional<int> top;
  // The options are taken in the order given, which for --x settles the numbering: the first name
  // becomes X(1), the second X(2).
  for (const auto& given : c.options.given) {
    const std::string& name = given.first;
    const std::string& value = given.second;
    // Refuses a second value for an option held in an optional. It is generic because the fields
    // hold both strings and integers; --x does without it, being repeatable.
    const auto once = [&name](const auto& field) {
      if (field) bad(name + " is given twice");
    };
    if (name == "--csv") {
      once(csv);
      csv = value;
    } else if (name == "--y") {
      once(y);
      y = value;
    } else if (name == "--x") {
      x.push_back(value);
    } else if (name == "--top") {
      once(top);
      top = whole_number("--top", value, 1);
    }
  }
  // The rank is read before the data, so a mistyped number is reported without waiting for the
  // ranking. Whether that rank exists is known after it.
  std::optional<int> write_rank;
  if (write) write_rank = whole_number("--write", write->first, 1);

  Source s;
  // The two sources exclude each other. Each branch refuses the other's options, so none is
  // silently ignored.
  if (csv) {
    if (!c.options.arguments.empty()) bad("give a PROJECT or --csv FILE, not both");
    if (!y) bad("--csv needs the dependent variable: --y NAME");
    s = from_csv(*csv, x, *y);
  } else {
    if (y || !x.empty()) bad("--x and --y name the columns of --csv FILE");
    s = from_project(project_argument(c.options, 1));
  }

  const Ranking r = rank_forms(s.data);
  // The project first: a file that cannot be written leaves no report.
  if (write_rank) write_candidate(s, r, *write_rank, write->second, err);
  // --top 50 with 12 ranked forms shows 12. It limits the display and the refinement but not
  // --write, which may name a rank further down.
  const std::size_t shown_count =
      top ? std::min(r.candidates.size(), static_cast<std::size_t>(*top)) : r.candidates.size();
  Refinements refined;
  if (c.flags.count("--refine")) {
    // Refined in display order and without gaps, failures included, as the reports match the two
    // lists by index.
    for (std::size_t i = 0; i < shown_count; ++i)
      refined.push_back(refine_candidate(r.candidates[i], s.data));
  }
  switch (c.format) {
    case Format::kText:
      rank_text(s, r, shown_count, refined, out);
      break;
    case Format::kJson:
      rank_json(s, r, shown_count, refined, out);
      break;
    case Format::kCsv:
      rank_csv(r, shown_count, refined, out);
      break;
  }
  // The status is 1 when nothing could be ranked, but the report has been printed by then, with
  // the reasons for the skipped forms.
  return r.candidates.empty() ? 1 : 0;
}

}  // namespace tram
