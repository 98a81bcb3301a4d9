#include "host/project.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include <fast_float/fast_float.h>
#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "common/name_match.h"
#include "common/number_format.h"
#include "common/session_files.h"
#include "common/state_file.h"
#include "formula/formula.h"

namespace tram {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

[[noreturn]] void fault(const std::string& where, const std::string& what) {
  throw ProjectError(where + ": " + what);
}

std::string quote(const std::string& text) {
  return "\"" + text + "\"";
}

// A text of the project in the console's character set; `limit` counts
// console characters (the 126 of a state-file record), 0 for none.
std::string console_text(const Json& j, const std::string& where, const std::string& what,
                         std::size_t limit) {
  if (!j.is_string()) fault(where, what + " is not a text");
  const auto text = utf8_to_cp437(j.get_ref<const std::string&>());
  if (!text) fault(where, what + " holds a character the console cannot show");
  if (limit > 0 && text->size() > limit) {
    fault(where, what + " has " + std::to_string(text->size()) + " characters, more than the " +
                     std::to_string(limit) + " a record holds");
  }
  return *text;
}

// A value of a data point as the suite holds it: a single-precision real,
// by the rule for every number that comes in.
float data_value(double value, const std::string& where, const std::string& shown) {
  if (const char* why = single_input_fault(value)) fault(where, shown + " " + why);
  return static_cast<float>(value);
}

// A data file's name as the project gives it: relative, inside the
// project's folder, and a name the file system takes whole.
std::string data_file_name(const Json& file, const std::string& name) {
  if (!file.is_string() || file.get<std::string>().empty()) {
    fault(name, "\"data_file\" is not the name of a file");
  }
  const std::string& relative = file.get_ref<const std::string&>();
  if (relative.find('\0') != std::string::npos) fault(name, "\"data_file\" holds a NUL character");
  for (const char c : relative) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      fault(name, "\"data_file\" holds a control character");
    }
  }
  const fs::path path(relative);
  bool climbs = path.is_absolute() || path.has_root_name() || path.has_root_directory();
  for (const auto& part : path)
    climbs = climbs || part == "..";
  if (climbs) {
    fault(name, "\"data_file\" " + quote(cut_text(relative)) +
                    " leaves the project's folder; name a file in it or below it");
  }
  return relative;
}

bool blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed_view(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && blank(s[first]))
    ++first;
  while (last > first && blank(s[last - 1]))
    --last;
  return s.substr(first, last - first);
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// One CSV line: comma-separated fields, a field in double quotes may hold
// commas and doubled quotes. Nullopt when a quote is not closed.
std::optional<std::vector<std::string>> split_csv_line(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool in_quotes = false;
  bool was_quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_quotes) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        in_quotes = false;
      } else {
        field += c;
      }
    } else if (was_quoted && (c == ' ' || c == '\t')) {
      // blanks between a closing quote and the comma
    } else if (c == '"' && trim(field).empty()) {
      in_quotes = true;
      was_quoted = true;
      field.clear();
    } else if (c == ',') {
      fields.push_back(was_quoted ? field : trim(field));
      field.clear();
      was_quoted = false;
    } else {
      field += c;
    }
  }
  if (in_quotes) return std::nullopt;
  fields.push_back(was_quoted ? field : trim(field));
  return fields;
}

// The lines of a text: CR, LF and CR LF each end a line; a last line
// without an end counts when it is not empty.
bool line_end_at(char c) {
  return c == '\n' || c == '\r';
}

// Where the line that begins at `from` ends: its CR or LF, or the text's end.
std::size_t end_of_line(std::string_view text, std::size_t from) {
  while (from < text.size() && !line_end_at(text[from]))
    ++from;
  return from;
}

// Where the next line begins, after the line end at `end`.
std::size_t after_line_end(std::string_view text, std::size_t end) {
  if (end >= text.size()) return end;
  return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
}

// A line of plain fields, read where it stands in one pass over its bytes:
// each wanted field a number alone between blanks (fast_float reads it
// where it begins) that the rule for numbers takes, each other field any
// text without a quote, no more fields than the header's. Its values go to
// row[slot_of_field[f]] (-1 for a field not wanted), and the place of the
// line's end is returned; npos for a line that holds anything else (a
// quote, a field that is no such number, too few or too many fields),
// which is read again the careful way, and the same values or the fault
// come from there.
std::size_t read_plain_line(std::string_view text, std::size_t from,
                            const std::vector<int>& slot_of_field, std::size_t wanted, float* row,
                            double* doubles) {
  const char* p = text.data() + from;
  const char* const end = text.data() + text.size();
  std::size_t filled = 0;
  for (std::size_t field = 0;; ++field) {
    if (field >= slot_of_field.size()) return std::string_view::npos;
    while (p < end && blank(*p))
      ++p;
    if (const int slot = slot_of_field[field]; slot >= 0) {
      const char* const start = p;
      const char first = p < end && *p == '-' && p + 1 < end ? p[1] : (p < end ? *p : ' ');
      if (!((first >= '0' && first <= '9') || first == '.')) return std::string_view::npos;
      double value = 0.0;
      const auto read = fast_float::from_chars(start, end, value);
      if (read.ec != std::errc()) return std::string_view::npos;
      if (value == 0.0) {
        value = held_below_range(
            value, std::string_view(start, static_cast<std::size_t>(read.ptr - start)));
      }
      if (single_input_fault(value)) return std::string_view::npos;
      row[slot] = static_cast<float>(value);
      doubles[slot] = value;
      ++filled;
      p = read.ptr;
      while (p < end && blank(*p))
        ++p;
    } else {
      for (; p < end && *p != ',' && !line_end_at(*p); ++p) {
        if (*p == '"') return std::string_view::npos;
      }
    }
    if (p == end || line_end_at(*p)) break;
    if (*p != ',') return std::string_view::npos;
    ++p;
  }
  if (filled != wanted) return std::string_view::npos;
  return static_cast<std::size_t>(p - text.data());
}

void add_point(Project& project, std::vector<float> values, std::vector<double> doubles,
               const std::string& place, const std::string& where) {
  if (project.point_count() >= kMaxPoints) {
    fault(where, "more than " + std::to_string(kMaxPoints) + " data points (at " + place + ")");
  }
  project.points.push_back(std::move(values));
  project.double_points.push_back(std::move(doubles));
  project.point_places.push_back(place);
}

// The characters of a UTF-8 text (the bytes that begin one).
std::size_t utf8_characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// What a header holds, for the message that it lacks a column: its
// columns as read, and what the file seems separated by when that is not
// the comma.
std::string header_as_read(const std::string& line, const std::vector<std::string>& header) {
  constexpr std::size_t kShown = 10;
  std::string text = header.size() == 1 ? "; its one column is " : "; its columns are ";
  for (std::size_t f = 0; f < std::min(header.size(), kShown); ++f)
    text += (f == 0 ? "" : ", ") + quote(one_line(cut_text(header[f])));
  if (header.size() > kShown) text += ", ... (" + std::to_string(header.size()) + " in all)";
  if (header.size() == 1) {
    const char* separator = line.find(';') != std::string::npos    ? "\";\""
                            : line.find('\t') != std::string::npos ? "tabs"
                                                                   : nullptr;
    if (separator) {
      text += ": the file seems separated by " + std::string(separator) +
              ", and the suite reads fields separated by commas";
    }
  }
  return text;
}

const std::set<std::string> kFields = {"title",     "variables", "dependent", "data",
                                       "data_file", "columns",   "printer",   "drive"};

}  // namespace

CsvValues read_csv_values(const std::string& text_in, const std::string& file_name,
                          const std::vector<std::string>& names, std::size_t max_rows) {
  std::string_view text = text_in;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);  // a byte-order mark
  const auto place_of = [&](std::size_t line) {
    return file_name + " line " + std::to_string(line);
  };

  // The header: the first line that is not blank.
  std::size_t at = 0;  // where the next line begins
  std::size_t number = 0;
  std::string_view line;
  while (line.empty() && at < text.size()) {
    const std::size_t end = end_of_line(text, at);
    line = trimmed_view(text.substr(at, end - at)).empty() ? std::string_view()
                                                           : text.substr(at, end - at);
    ++number;
    at = after_line_end(text, end);
  }
  if (line.empty()) fault(file_name, "the file is empty; it needs a header row");
  const std::string header_place = place_of(number);
  const auto header = split_csv_line(std::string(line));
  if (!header) fault(header_place, "a quoted field is not closed");

  std::vector<std::size_t> field_of;  // wanted value -> field number
  std::vector<int> slot_of_field(header->size(), -1);
  bool plain_lines = true;  // whether lines of plain fields are read where they stand
  for (const auto& name : names) {
    // Names match as in an expression; only regardless of case when no
    // other wanted name is the same so.
    NameMatch m = match_name(*header, name);
    const auto alike = std::count_if(names.begin(), names.end(), [&](const std::string& other) {
      return same_ignoring_case(other, name);
    });
    if (!m.exact && alike > 1) m = {};
    if (m.ambiguous()) {
      fault(header_place, m.exact ? "the header names " + quote(name) + " twice"
                                  : "the header names " + quote(name) + " as both " +
                                        quote(one_line(cut_text((*header)[m.index]))) + " and " +
                                        quote(one_line(cut_text((*header)[m.other]))));
    }
    if (!m.found()) {
      fault(header_place,
            "the header has no column " + quote(name) + header_as_read(std::string(line), *header));
    }
    // A field wanted twice cannot be read where it stands into one place.
    if (slot_of_field[m.index] >= 0) plain_lines = false;
    slot_of_field[m.index] = static_cast<int>(field_of.size());
    field_of.push_back(m.index);
  }

  CsvValues out;
  out.width = names.size();
  std::vector<std::string_view> fields;
  std::optional<std::vector<std::string>> quoted;  // the fields of a line with quotes
  // The careful way, for a line that is not plain: each fault named.
  const auto read_line = [&](std::string_view row_text) {
    fields.clear();
    if (row_text.find('"') == std::string_view::npos) {
      for (std::size_t from = 0;;) {
        const std::size_t comma = std::min(row_text.find(',', from), row_text.size());
        fields.push_back(trimmed_view(row_text.substr(from, comma - from)));
        if (comma == row_text.size()) break;
        from = comma + 1;
      }
    } else {
      quoted = split_csv_line(std::string(row_text));
      if (!quoted) fault(place_of(number), "a quoted field is not closed");
      fields.assign(quoted->begin(), quoted->end());
    }
    if (fields.size() > header->size()) {
      fault(place_of(number), "has " + std::to_string(fields.size()) +
                                  " values, the header names only " +
                                  std::to_string(header->size()) + " columns");
    }
    for (std::size_t v = 0; v < names.size(); ++v) {
      const std::string column = "column " + quote(names[v]);
      const std::string_view trimmed =
          field_of[v] < fields.size() ? trimmed_view(fields[field_of[v]]) : std::string_view();
      if (trimmed.empty()) fault(place_of(number), column + ": the value is missing");
      const auto value = parse_whole_number(trimmed);
      const auto shown = [&] {
        return column + ": " + quote(one_line(cut_text(std::string(fields[field_of[v]]))));
      };
      if (!value) fault(place_of(number), shown() + " is not a number");
      if (const char* why = single_input_fault(*value)) {
        fault(place_of(number), shown() + " " + why);
      }
      out.values.push_back(static_cast<float>(*value));
      out.doubles.push_back(*value);
    }
  };

  while (at < text.size()) {
    ++number;
    std::size_t first = at;
    while (first < text.size() && blank(text[first]))
      ++first;
    if (first == text.size() || line_end_at(text[first])) {  // a blank line
      at = after_line_end(text, first);
      continue;
    }
    if (max_rows > 0 && out.rows() >= max_rows) {
      fault(file_name,
            "more than " + std::to_string(max_rows) + " data points (at " + place_of(number) + ")");
    }
    const std::size_t values = out.values.size();
    out.values.resize(values + names.size());
    out.doubles.resize(values + names.size());
    std::size_t end = plain_lines
                          ? read_plain_line(text, at, slot_of_field, names.size(),
                                            out.values.data() + values, out.doubles.data() + values)
                          : std::string_view::npos;
    if (end == std::string_view::npos) {
      out.values.resize(values);
      out.doubles.resize(values);
      end = end_of_line(text, at);
      read_line(text.substr(at, end - at));
    }
    out.lines.push_back(number);
    at = after_line_end(text, end);
  }
  return out;
}

void read_csv_points(const std::string& text, const std::string& file_name, Project& project) {
  // The columns wanted, in the order of the point's values.
  std::vector<std::string> names;
  for (const auto& name : project.variables)
    names.push_back(cp437_to_utf8(name));
  names.push_back(cp437_to_utf8(project.dependent));
  const CsvValues values = read_csv_values(text, file_name, names, kMaxPoints);
  project.points.reserve(project.points.size() + values.rows());
  project.double_points.reserve(project.double_points.size() + values.rows());
  project.point_places.reserve(project.point_places.size() + values.rows());
  const std::string place = file_name + " line ";
  for (std::size_t r = 0; r < values.rows(); ++r) {
    const std::span<const float> row = values.row(r);
    const std::span<const double> doubles = values.double_row(r);
    add_point(project, std::vector<float>(row.begin(), row.end()),
              std::vector<double>(doubles.begin(), doubles.end()),
              place + std::to_string(values.lines[r]), file_name);
  }
}

Project parse_project(const std::string& json_text, const std::string& name,
                      const DataFileReader& read_data_file) {
  Json j;
  try {
    j = parse_json_text(json_text);
  } catch (const JsonTextError& e) {
    if (e.syntax()) fault(name, std::string("not valid JSON: parse error at ") + e.what());
    fault(name, e.what());
  }
  if (!j.is_object()) fault(name, "the project is not a JSON object");
  for (const auto& [key, value] : j.items()) {
    (void)value;
    // Shown as JSON writes it: a line end in the name stays "\n".
    if (!kFields.count(key)) fault(name, "unknown field " + shown_json(Json(key)));
  }
  for (const char* required : {"title", "variables", "dependent", "columns"}) {
    if (!j.contains(required))
      fault(name, std::string("the field \"") + required + "\" is missing");
  }

  Project p;
  p.name = name;
  p.title = console_text(j["title"], name, "the title", kTextSize);

  const Json& variables = j["variables"];
  if (!variables.is_array()) fault(name, "\"variables\" is not a list of names");
  if (variables.empty()) fault(name, "\"variables\" names no independent variable");
  if (variables.size() > static_cast<std::size_t>(kMaxIndependent)) {
    fault(name, "\"variables\" names " + std::to_string(variables.size()) +
                    " independent variables, more than " + std::to_string(kMaxIndependent));
  }
  std::vector<std::string> utf8_names;
  for (std::size_t v = 0; v < variables.size(); ++v) {
    const std::string what = "variable " + std::to_string(v + 1) + "'s name";
    p.variables.push_back(console_text(variables[v], name, what, kTextSize));
    utf8_names.push_back(variables[v].get<std::string>());
  }
  p.dependent = console_text(j["dependent"], name, "the dependent variable's name", kTextSize);
  utf8_names.push_back(j["dependent"].get<std::string>());
  {
    std::set<std::string> seen;
    for (const auto& n : utf8_names) {
      if (n.empty()) fault(name, "a variable has an empty name");
      if (!seen.insert(n).second) fault(name, "the name " + quote(n) + " is used twice");
    }
  }

  const Json& columns = j["columns"];
  if (!columns.is_array()) fault(name, "\"columns\" is not a list");
  if (columns.size() < 2) {
    fault(name, "\"columns\" has " + std::to_string(columns.size()) +
                    " column(s); a fit needs at least two (a term and the dependent column)");
  }
  if (columns.size() > static_cast<std::size_t>(kMaxColumns)) {
    fault(name, "\"columns\" has " + std::to_string(columns.size()) + " columns, more than the " +
                    std::to_string(kMaxColumns) + " the state file describes");
  }
  ExpressionNames expression_names;
  expression_names.variables.assign(utf8_names.begin(), utf8_names.end() - 1);
  expression_names.dependent = utf8_names.back();
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::string where = name + ": column " + std::to_string(k + 1);
    const Json& c = columns[k];
    if (!c.is_object()) fault(where, "is not an object with a label and a formula");
    for (const auto& [key, value] : c.items()) {
      (void)value;
      if (key != "label" && key != "formula" && key != "expression") {
        fault(where, "unknown field " + shown_json(Json(key)));
      }
    }
    if (!c.contains("label")) fault(where, "the label is missing");
    const bool notation = c.contains("formula");
    const bool plain = c.contains("expression");
    if (notation && plain) {
      fault(where, "give either \"expression\" or \"formula\" (the notation), not both");
    }
    if (!notation && !plain) {
      fault(where, "the formula is missing: give \"expression\" (or \"formula\" in the notation)");
    }
    ProjectColumn column;
    column.label = console_text(c["label"], where, "the label", kTextSize);
    if (notation) {
      column.formula = console_text(c["formula"], where, "the formula", kTextSize);
      if (column.formula.empty()) fault(where, "the formula is empty");
    } else {
      const Json& e = c["expression"];
      if (!e.is_string()) fault(where, "the expression is not a text");
      column.expression = e.get<std::string>();
      const std::size_t characters = utf8_characters(column.expression);
      if (characters > kMaxExpressionLength) {
        fault(where, "the expression has " + std::to_string(characters) +
                         " characters, more than the " + std::to_string(kMaxExpressionLength) +
                         " an expression may have");
      }
      // The last column is the dependent one: it must be solvable for Y.
      const ExpressionRole role =
          k + 1 == columns.size() ? ExpressionRole::kDependent : ExpressionRole::kTerm;
      const CompiledExpression compiled =
          compile_expression(column.expression, expression_names, role);
      if (compiled.error) {
        fault(where + " (" + quote(one_line(cut_text(c["label"].get<std::string>()))) +
                  "), expression " + quote(one_line(cut_text(column.expression))),
              one_line(describe(*compiled.error)));
      }
      column.formula = compiled.formula;
    }
    p.columns.push_back(std::move(column));
  }

  if (j.contains("printer")) {
    // Bounded as every text of a project, so that its block stays one a module reads.
    p.printer_answer = console_text(j["printer"], name, "\"printer\"", 0);
    if (p.printer_answer.size() > kTextSize) {
      fault(name, "\"printer\" has " + std::to_string(p.printer_answer.size()) +
                      " characters, more than the " + std::to_string(kTextSize) +
                      " a printer answer may have");
    }
  }
  if (j.contains("drive")) {
    const Json& d = j["drive"];
    const std::string letter = d.is_string() ? d.get<std::string>() : std::string();
    const char c = letter.size() == 1 ? letter[0] : 0;
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      fault(name, "\"drive\" is one letter A-Z, not " + shown_json(d));
    }
    p.drive = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
  }

  const bool inline_data = j.contains("data");
  const bool file_data = j.contains("data_file");
  if (inline_data == file_data) {
    fault(name, inline_data
                    ? "give the data either inline (\"data\") or in a file (\"data_file\"), "
                      "not both"
                    : "there is no data: give \"data\" or \"data_file\"");
  }
  const std::size_t width = p.variables.size() + 1;
  if (inline_data) {
    const Json& data = j["data"];
    if (!data.is_array()) fault(name, "\"data\" is not a list of rows");
    for (std::size_t i = 0; i < data.size(); ++i) {
      const std::string place = "data row " + std::to_string(i + 1);
      const std::string where = name + ": " + place;
      const Json& row = data[i];
      if (!row.is_array()) fault(where, "is not a list of numbers");
      if (row.size() != width) {
        fault(where, "has " + std::to_string(row.size()) + " values; each row has " +
                         std::to_string(width) + " (the variables, then the dependent variable)");
      }
      std::vector<float> values;
      std::vector<double> doubles;
      for (std::size_t v = 0; v < width; ++v) {
        const std::string column = "column " + quote(utf8_names[v]);
        const std::string shown = column + ": " + shown_json(row[v]);
        if (!row[v].is_number()) fault(where, shown + " is not a number");
        doubles.push_back(row[v].get<double>());
        values.push_back(data_value(doubles.back(), where, shown));
      }
      add_point(p, std::move(values), std::move(doubles), place, name);
    }
  } else {
    const std::string relative = data_file_name(j["data_file"], name);
    // Named as the person finds it: beside the project.
    const std::string shown = (fs::path(name).parent_path() / relative).string();
    const std::string data = read_data_file(relative);
    read_csv_points(data, shown, p);
    p.source_stamp = content_stamp({json_text, data});
  }
  if (inline_data) p.source_stamp = content_stamp({json_text});
  if (p.points.empty()) fault(name, "the data hold no data point");
  return p;
}

DataSet analysis_data(const Project& project) {
  DataSet d;
  d.independent_count = project.independent_count();
  // A project built in code may give only the single-precision points.
  if (project.double_points.size() == project.points.size()) {
    d.points = project.double_points;
  } else {
    for (const auto& point : project.points)
      d.points.emplace_back(point.begin(), point.end());
  }
  d.places = project.point_places;
  for (const auto& name : project.variables)
    d.variables.push_back(cp437_to_utf8(name));
  d.variables.push_back(cp437_to_utf8(project.dependent));
  for (const ProjectColumn& c : project.columns) {
    d.formulas.push_back(c.formula);
    d.labels.push_back(cp437_to_utf8(c.label));
  }
  return d;
}

Project load_project(const fs::path& file) {
  auto read = [](const fs::path& path, const std::string& shown) {
    FileText text = read_regular_file(path);
    if (!text) fault(shown, text.fault);
    return std::move(text.text);
  };
  const std::string shown = file.string();
  const std::string text = read(file, shown);
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  fs::path data_file;
  Project project = parse_project(text, shown, [&](const std::string& relative) {
    data_file = folder / relative;
    // Opened, then checked: a link inside the folder may not lead out of it,
    // not even one changed while the file is opened.
    FileText data = read_file_beneath(folder, relative);
    if (!data.outside.empty()) {
      fault(shown, "\"data_file\" " + quote(cut_text(relative)) +
                       " leads out of the project's folder, to " + data.outside);
    }
    if (!data) fault((file.parent_path() / relative).string(), data.fault);
    return std::move(data.text);
  });
  project.file = file;
  project.data_file = data_file;
  return project;
}

}  // namespace tram
