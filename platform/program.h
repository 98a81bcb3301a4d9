#pragma once
// The command line every program shares, and the runner that starts
// modules by name and hands the block over between them.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/front_end.h"
#include "common/machine.h"

namespace tram {

struct CommonOptions {
  std::optional<std::filesystem::path> block;
  DriveMap drives;
  std::optional<std::string> display;         // "headless", "window" or "terminal"
  std::optional<std::filesystem::path> keys;  // "-": standard input
  std::optional<std::filesystem::path> dump;
  std::optional<std::filesystem::path> printer;
  std::vector<int> printer_faults;
  int scale = 0;      // window scale; 0: fit the display
  int png_scale = 0;  // PNG pictures' scale; 0: 1, the window's own for print-screen in it
  std::map<std::string, std::string> extra;  // a program's own options, by name
  std::vector<std::string> arguments;        // what is not an option, in order
  bool help = false;                         // --help or -h
  bool version = false;                      // --version
  // Every option with its value as given, in order, for a program whose own
  // options repeat or must not.
  std::vector<std::pair<std::string, std::string>> given;
};

// An option as --help lists it: its name, the name of its value ("" for a
// flag) and what it does.
struct OptionHelp {
  std::string name;
  std::string value;
  std::string help;
};
// The options every program shares, in the order --help lists them.
const std::vector<OptionHelp>& common_options();
// The lines --help prints for these options, aligned.
std::string describe_options(const std::vector<OptionHelp>& options);
// "NAME (TRAM curve-fitting suite) VERSION".
std::string version_text(const std::string& name);

// A command that takes only some of the shared options (`common`), by its
// name for messages ("tramblex fit").
struct OptionScope {
  std::string command;
  std::set<std::string> common;
};

// Parses the options every program shares, and the program's own options
// that take a value (`own`, names with their "--"). --help, -h and --version
// are flags. With a scope, a shared option outside it is refused as one the
// command does not take. Throws std::invalid_argument with one clear line.
CommonOptions parse_common_options(const std::vector<std::string>& args,
                                   const std::set<std::string>& own = {},
                                   const std::optional<OptionScope>& scope = std::nullopt);

// The fault of an option that another program or command of the suite
// takes but `command` does not: "--png-scale is not an option of tramblex
// fit (see tramblex fit --help)".
std::string not_an_option(const std::string& option, const std::string& command);

// A whole number from low to high as the command line takes it: digits with
// an optional sign (and blanks before), nothing after. nullopt otherwise.
std::optional<int> read_whole_number(const std::string& text, int low, int high);

// The front-end that --display, --keys and the environment ask for: the
// one --display names; headless with a key script; else the window where
// a desktop is, the terminal when standard input and output are one, and
// headless otherwise.
enum class Display { kHeadless, kWindow, kTerminal };
Display chosen_display(const CommonOptions& options);

// The pieces of a running program: front-end, printer, recorder and
// console, made from the options. Throws std::invalid_argument (a bad key
// script, no display for the window) with one clear line.
class Platform {
 public:
  explicit Platform(const CommonOptions& options, const std::string& title);
  ~Platform();
  Console& console() { return *console_; }
  FrontEnd& front_end() { return *front_end_; }

 private:
  std::unique_ptr<FrontEnd> front_end_;
  std::unique_ptr<Printer> printer_;
  std::unique_ptr<ScreenRecorder> recorder_;
  std::unique_ptr<Console> console_;
};

// Starts `program` and whatever it names next until a program returns
// an empty name or a name that is not in the registry. At every hand-over
// the screen is recorded and the block is written atomically to
// `block_file` (when given). Returns the last program's name.
std::string run_programs(Console& console, SharedBlock& block, const DriveMap& drives,
                         const ModuleRegistry& registry, std::string program,
                         const std::optional<std::filesystem::path>& block_file);
// The same with the block's text from `writer`, which holds the texts of
// the arrays from its last write (the preparation's, in a session): a
// hand-over writes anew only what changed.
std::string run_programs(Console& console, SharedBlock& block, const DriveMap& drives,
                         const ModuleRegistry& registry, std::string program,
                         const std::optional<std::filesystem::path>& block_file,
                         BlockFileWriter& writer);

// Runs `module` alone on the block file: the executables tramregr,
// tramfore, tramatls and tramview. Returns the exit status: 0 after the
// hand-over (or after --help and --version), 3 when the keys ran out, 2 for
// a bad command line, block or state file, with one line on standard error.
// `summary` is the line --help gives on what the module does.
int run_module_program(int argc, char** argv, const std::string& program, const Module& module,
                       const std::string& summary = {});

// Runs `body`, turning the platform's exceptions into the exit statuses
// above; `what` names the program in messages.
int guarded(const std::string& what, const std::function<int()>& body);

}  // namespace tram
