#pragma once
// Project files: the person's data, its transformations and a title, read
// from JSON (with the data inline or in a CSV file beside it).

#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/data_set.h"

namespace tram {

// A project that cannot be used: one line naming the file and the place.
// An invalid_argument, so that the programs end with exit status 2.
class ProjectError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

inline constexpr int kMaxColumns = 20;      // the state file describes 20 columns
inline constexpr int kMaxPoints = 32767;    // point_count is a 16-bit integer
inline constexpr int kMaxIndependent = 19;  // records 1-20 name X(1)..X(n) and Y
// An expression compiles to at most 126 characters of notation; this
// leaves room for names of a record's length and blanks, and keeps a
// runaway text from costing the compiler many times its size.
inline constexpr std::size_t kMaxExpressionLength = 8192;

struct ProjectColumn {
  std::string label;    // console character set, at most 126 characters
  std::string formula;  // the formula notation, at most 126 characters
  // The plain formula the column was written as (UTF-8, as in the file),
  // which `formula` was compiled from; empty when the file gives the
  // notation itself.
  std::string expression = {};
};

struct Project {
  std::string name;  // where it came from, for messages
  // The files it was read from (empty for the demo, for inline data): the
  // files a session must never write over.
  std::filesystem::path file;
  std::filesystem::path data_file;
  std::string title;
  std::vector<std::string> variables;  // X(1)..X(n); console character set
  std::string dependent;               // Y
  // The data points: X(1)..X(n), Y each, as single-precision reals.
  std::vector<std::vector<float>> points;
  // The same points as the file writes them, each number read in double:
  // what the double-precision analysis of a fit starts from.
  std::vector<std::vector<double>> double_points;
  // Where each point stands in the input ("growth.csv line 5", "data row 4").
  std::vector<std::string> point_places;
  std::vector<ProjectColumn> columns;  // transformed columns 1..variable_count
  std::string printer_answer = "N";
  char drive = 'B';
  // The stamp of the project file and its data file, by content: a session
  // of the same stamp may keep an earlier session's fit.
  std::string source_stamp = {};

  int independent_count() const { return static_cast<int>(variables.size()); }
  int variable_count() const { return static_cast<int>(columns.size()); }
  int point_count() const { return static_cast<int>(points.size()); }
};

// Values read from a CSV file by the names of its header, row after row:
// each a single-precision real by the rule of every number that comes in,
// and the same number as its text reads in double.
struct CsvValues {
  std::size_t width = 0;           // the names asked for
  std::vector<float> values;       // row r, name v at [r * width + v]
  std::vector<double> doubles;     // laid out as values
  std::vector<std::size_t> lines;  // the line of each row in the file, from 1

  std::size_t rows() const { return lines.size(); }
  std::span<const float> row(std::size_t r) const {
    return std::span<const float>(values).subspan(r * width, width);
  }
  std::span<const double> double_row(std::size_t r) const {
    return std::span<const double>(doubles).subspan(r * width, width);
  }
};

// The CSV form of the suite: a header row naming the columns, then one row
// of numbers per line that is not blank. The columns are found by `names`
// (UTF-8, as written in the header); others are ignored. `max_rows` bounds
// the rows (0: no bound). Throws ProjectError naming the line.
CsvValues read_csv_values(const std::string& text, const std::string& file_name,
                          const std::vector<std::string>& names, std::size_t max_rows = 0);

// Reads a data file named by the project (relative name as written there);
// throws ProjectError when it cannot.
using DataFileReader = std::function<std::string(const std::string& relative_name)>;

// Parses a project's JSON text. `name` is used in messages. Throws
// ProjectError with one line naming the place of the first fault.
Project parse_project(const std::string& json_text, const std::string& name,
                      const DataFileReader& read_data_file);

// Reads a project file; data files are looked up beside it.
Project load_project(const std::filesystem::path& file);

// What the double-precision analysis of a fit reads from the project: its
// numbers as read, its formulas and names (UTF-8).
DataSet analysis_data(const Project& project);

// The points of data_file, by read_csv_values with the variables' names and
// the dependent one. Exposed for the tests of its messages.
void read_csv_points(const std::string& text, const std::string& file_name, Project& project);

}  // namespace tram
