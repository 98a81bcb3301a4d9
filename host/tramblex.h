#pragma once
// The main program's command line:
//   tramblex [PROJECT] [common options] [--work DIR]   the session
//   tramblex prepare [PROJECT] [--work DIR] [--drive L=DIR] [--block FILE]
//   tramblex fit ... / tramblex predict ...            the fit and predictions, printed
//   tramblex eval ...                                  the formula evaluator
// Without PROJECT the built-in demo project is used.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/machine.h"
#include "host/session.h"

namespace tram {

inline constexpr const char* kBlockFileName = "block.json";
// What a session prints, when --printer does not name a file: raw printer
// bytes, appended, in the work folder; "printer.txt" beside it holds them
// as text.
inline constexpr const char* kPrinterFileName = "printer.prn";

// Where a session keeps its files.
struct SessionPlace {
  std::filesystem::path work;        // the work folder
  std::filesystem::path block_file;  // work/block.json unless --block says otherwise
  std::filesystem::path state_file;  // TRAMSTAT.DAT in the folder of the project's drive
  DriveMap drives;                   // the user's --drive maps, the drive mapped to work
};

// The work folder when --work is not given: beside the project, its name
// with ".work" for the extension (growth.json: growth.work); for the demo
// ./tramblex-demo.
std::filesystem::path default_work_folder(const std::filesystem::path& project);

// `args` are the arguments after the program name. `add_modules` puts the
// modules into the registry (the menu is added by the session itself).
// Returns the exit status; reports go to `out`, faults (one line) to
// standard error.
int tramblex_main(const std::vector<std::string>& args,
                  const std::function<void(ModuleRegistry&)>& add_modules, std::ostream& out);

}  // namespace tram
