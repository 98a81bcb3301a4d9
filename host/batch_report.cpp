/*
 * Turns command words into options and a prepared session, and supplies the text, CSV and JSON
 * pieces of a report. parse_command comes first; answered_help and project_argument work on its
 * result, and prepare takes the project name that the latter picks. Bad words leave as
 * std::invalid_argument through bad().
 */
#include "host/batch_report.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "common/json_text.h"
#include "common/message_text.h"
#include "host/demo_project.h"
#include "host/forward_evaluator.h"

namespace tram {

const OptionHelp kFormatOption{"--format", "text|json|csv",
                               "the form of the report (default text)"};
const OptionHelp kHelpOption{"--help", "", "show this help and exit"};
const OptionHelp kVersionOption{"--version", "", "show the version and exit"};

[[noreturn]] void bad(const std::string& message) {
  throw std::invalid_argument(message);
}

// Cuts before joining into one line, so a long or multi-line argument cannot spread an error
// message.
std::string shown(const std::string& text, std::size_t limit) {
  return one_line(cut_text(text, limit));
}

CommandLine parse_command(const std::string& command, const std::vector<std::string>& args,
                          const std::set<std::string>& flags, const std::set<std::string>& valued) {
  CommandLine c;
  std::vector<std::string> rest;
  for (const std::string& a : args) {
    // For "--fitted=1" the name is "--fitted": the whole word is no flag but the name is, so it is
    // refused here. Without "=", find gives npos and substr keeps the whole word.
    const std::string name = a.substr(0, a.find('='));
    if (flags.count(a)) {
      c.flags.insert(a);
    } else if (flags.count(name)) {
      bad(name + " takes no value");
    } else {
      rest.push_back(a);
    }
  }
  // A copy, so callers list only their own valued options and --format is added for every command.
  std::set<std::string> own = valued;
  own.insert("--format");
  // The options of a screen, a block or drives have no use here.
  c.options = parse_common_options(rest, own, OptionScope{"tramblex " + command, {}});
  bool format_given = false;
  // Walks all pairs so that a second --format is refused even when it repeats the same value;
  // other names are left to the caller.
  for (const auto& [name, value] : c.options.given) {
    if (name != "--format") continue;
    if (format_given) bad("--format is given twice");
    format_given = true;
    if (value == "text") {
      c.format = Format::kText;
    } else if (value == "json") {
      c.format = Format::kJson;
    } else if (value == "csv") {
      c.format = Format::kCsv;
    } else {
      bad("--format is text, json or csv, not \"" + shown(value) + "\"");
    }
  }
  return c;
}

// True means that the answer is already written and the command should stop. Help wins when both
// options are given.
bool answered_help(const CommandLine& c, const char* usage, const std::vector<OptionHelp>& options,
                   std::ostream& out) {
  if (c.options.help) {
    out << usage << "\noptions:\n" << describe_options(options);
    return true;
  }
  if (c.options.version) {
    out << version_text("tramblex") << "\n";
    return true;
  }
  return false;
}

Prepared prepare(const std::optional<std::string>& project_file) {
  Prepared p;
  p.project = project_file ? load_project(*project_file) : demo_project();
  // The project must be loaded first, because the evaluator is built for its number of independent
  // variables.
  p.session = prepare_session(p.project, forward_evaluator(p.project.independent_count()));
  return p;
}

std::string json_string(const std::string& utf8) {
  // The result includes the quotes. Invalid UTF-8 becomes the replacement character, where the
  // default handler would throw.
  return nlohmann::json(utf8).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string csv_field(const std::string& text) {
  // The empty test must come before front() and back(), which are undefined on an empty string. A
  // field such as a "b" is written as "a ""b""".
  const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string utf8(const std::string& console_text) {
  return cp437_to_utf8(console_text);
}

std::size_t characters(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    // Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts as one character.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string text_table(const std::vector<std::vector<std::string>>& rows, std::size_t indent) {
  std::vector<std::size_t> width;
  for (const auto& row : rows) {
    // Rows may differ in length; new columns start at width 0.
    width.resize(std::max(width.size(), row.size()));
    for (std::size_t c = 0; c < row.size(); ++c)
      width[c] = std::max(width[c], characters(row[c]));
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line(indent, ' ');
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // The last cell of a row gets no padding. In a column of width 5, a cell of 3 characters is
      // followed by 4 spaces.
      if (c + 1 < row.size()) line += std::string(width[c] - characters(row[c]) + 2, ' ');
    }
    out += line + "\n";
  }
  return out;
}

std::optional<std::string> project_argument(const CommonOptions& options, std::size_t most) {
  // With most = 1 and two arguments, index 1 names the first one too many.
  if (options.arguments.size() > most) {
    bad("unexpected argument \"" + shown(options.arguments[most]) + "\"");
  }
  if (options.arguments.empty()) return std::nullopt;
  return options.arguments.front();
}

}  // namespace tram
