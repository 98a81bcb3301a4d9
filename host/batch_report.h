#pragma once
// What the commands without a console share (`tramblex fit`, `predict`,
// `rank`): their command line with its --format, the project prepared in
// memory, and the numbers and texts of their reports.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/project.h"
#include "host/session.h"
#include "platform/program.h"

namespace tram {

// A fault of the command line or the input: one line, exit status 2.
[[noreturn]] void bad(const std::string& message);

// A text of the command line or the project in a message: cut, and its
// control characters shown as "?", so that the message stays one line.
std::string shown(const std::string& text, std::size_t limit = 40);

enum class Format { kText, kJson, kCsv };

extern const OptionHelp kFormatOption;
extern const OptionHelp kHelpOption;
extern const OptionHelp kVersionOption;

// The options of a command: its flags (which take no value) and those with
// a value, which the shared parser reads; every other option is refused.
struct CommandLine {
  CommonOptions options;
  std::set<std::string> flags;
  Format format = Format::kText;
};

CommandLine parse_command(const std::string& command, const std::vector<std::string>& args,
                          const std::set<std::string>& flags, const std::set<std::string>& valued);

// --help and --version, when asked for: true when one was answered.
bool answered_help(const CommandLine& c, const char* usage, const std::vector<OptionHelp>& options,
                   std::ostream& out);

// PROJECT, the one argument (at most `most`), or none for the demo.
std::optional<std::string> project_argument(const CommonOptions& options, std::size_t most);

struct Prepared {
  Project project;
  Session session;
};

// The session as `tramblex` prepares it, kept in memory.
Prepared prepare(const std::optional<std::string>& project_file);

// ---------------------------------------------------------------------------
// Numbers and texts of the reports

// The shortest text that reads back to the same single (or double): what
// a script or a spreadsheet takes without a digit lost.
template <typename Real>
std::string exact(Real x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  char buf[48];
  const auto end = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, end.ptr);
}

template <typename Real>
std::string json_number(Real x) {
  return std::isfinite(x) ? exact(x) : "null";
}

std::string json_string(const std::string& utf8);
std::string csv_field(const std::string& text);

// The project's names and labels are held in the console's character set.
std::string utf8(const std::string& console_text);

// The characters of a UTF-8 text, as a terminal lines them up.
std::size_t characters(const std::string& utf8);

// Columns of text, each as wide as its widest entry, two blanks apart,
// every line after `indent` blanks.
std::string text_table(const std::vector<std::vector<std::string>>& rows, std::size_t indent = 2);

}  // namespace tram
