#pragma once
// The command line every program shares, and the runner that starts
// modules by name and hands the block over between them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/machine.h"

namespace tram {

struct CommonOptions {
  std::optional<std::filesystem::path> block;
  DriveMap drives;
  std::optional<std::string> display;  // "headless" or "window"
  std::optional<std::filesystem::path> keys;  // "-": standard input
  std::optional<std::filesystem::path> dump;
  std::optional<std::filesystem::path> printer;
  std::vector<int> printer_faults;
  int scale = 0;                        // window scale; 0: fit the display
  std::vector<std::string> arguments;  // what is not an option, in order
};

// Parses the options of the table; anything else that starts with "--"
// is left in `arguments` only when `extra` accepts it (it may take the next
// argument). Throws std::invalid_argument with one clear line.
CommonOptions parse_common_options(const std::vector<std::string>& args);

// Runs `module` alone on the block file: the executables tramregr,
// tramfore, tramatls and tramview. Returns the exit status: 0 after the
// hand-over, 3 when the keys ran out, 2 for a bad command line or block.
int run_module_program(int argc, char** argv, const std::string& program, const Module& module);

}  // namespace tram
