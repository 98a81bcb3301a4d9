#include "platform/program.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "common/file_io.h"
#include "common/session_files.h"
#include "common/shared_block.h"
#include "platform/file_printer.h"
#include "platform/headless_front_end.h"
#include "platform/screen_dump.h"
#ifdef TRAM_HAVE_WINDOW
#include "platform/window.h"
#endif

namespace tram {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void bad(const std::string& message) {
  throw std::invalid_argument(message);
}

int whole_number(const std::string& text, const std::string& option, int low, int high) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < low || value > high) {
    bad(option + " wants a whole number from " + std::to_string(low) + " to " +
        std::to_string(high) + ", not \"" + text + "\"");
  }
  return value;
}

std::string read_key_script(const fs::path& file) {
  const FileText read = file == "-" ? read_standard_input(kMaxKeyScriptSize)
                                    : read_bounded_file(file, kMaxKeyScriptSize);
  if (!read)
    bad("cannot read the key script " + file.string() + ": " + open_fault_reason(read.fault));
  return read.text;
}

}  // namespace

CommonOptions parse_common_options(const std::vector<std::string>& args,
                                   const std::set<std::string>& own) {
  static const std::set<std::string> kWithValue = {"--block",         "--drive", "--display",
                                                   "--keys",          "--dump",  "--printer",
                                                   "--printer-fault", "--scale"};
  CommonOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (name.rfind("--", 0) != 0 || name == "--") {
      o.arguments.push_back(name);
      continue;
    }
    std::optional<std::string> value;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (!kWithValue.count(name) && !own.count(name)) bad("unknown option " + name);
    if (!value) {
      if (i + 1 >= args.size()) bad(name + " needs a value");
      value = args[++i];
    }
    const std::string& v = *value;
    if (name == "--block") {
      o.block = v;
    } else if (name == "--drive") {
      const auto eq = v.find('=');
      const char letter = v.empty() ? 0 : v[0];
      const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
      if (eq != 1 || !is_letter || v.size() < 3) bad("--drive wants L=DIR, not \"" + v + "\"");
      o.drives.map(letter, v.substr(2));
    } else if (name == "--display") {
      if (v != "headless" && v != "window")
        bad("--display is headless or window, not \"" + v + "\"");
      o.display = v;
    } else if (name == "--keys") {
      o.keys = v;
    } else if (name == "--dump") {
      o.dump = v;
    } else if (name == "--printer") {
      o.printer = v;
    } else if (name == "--printer-fault") {
      std::stringstream list(v);
      std::string item;
      o.printer_faults.clear();
      while (std::getline(list, item, ',')) {
        o.printer_faults.push_back(whole_number(item, "--printer-fault", 0, 255));
      }
      if (o.printer_faults.empty()) bad("--printer-fault wants a list of numbers");
    } else if (name == "--scale") {
      o.scale = whole_number(v, "--scale", 1, 16);
    } else {
      o.extra[name] = v;
    }
  }
  return o;
}

bool wants_window(const CommonOptions& options) {
  if (options.display) return *options.display == "window";
  if (options.keys) return false;
#ifdef TRAM_HAVE_WINDOW
  return WindowFrontEnd::display_available();
#else
  return false;
#endif
}

Platform::Platform(const CommonOptions& options, const std::string& title) {
  if (wants_window(options)) {
#ifdef TRAM_HAVE_WINDOW
    front_end_ = std::make_unique<WindowFrontEnd>(options.scale, title);
#else
    (void)title;
    bad("this build has no desktop window; use --display headless");
#endif
  } else {
    const std::string script = options.keys ? read_key_script(*options.keys) : std::string();
    front_end_ = std::make_unique<HeadlessFrontEnd>(parse_key_script(script));
  }
  printer_ = std::make_unique<FilePrinter>(options.printer, options.printer_faults);
  recorder_ = std::make_unique<DumpRecorder>(options.dump, fs::current_path());
  console_ = std::make_unique<Console>(*front_end_, printer_.get(), recorder_.get());
}

Platform::~Platform() = default;

std::string run_programs(Console& console, SharedBlock& block, const DriveMap& drives,
                         const ModuleRegistry& registry, std::string program,
                         const std::optional<fs::path>& block_file) {
  for (;;) {
    const Module* module = registry.find(program);
    if (!module) return program;
    // Each start begins afresh: the module's state lives in this call only.
    console.set_free_memory(free_memory_figure(block));
    // The module may open the state file only if it is the block's.
    DriveMap session_drives = drives;
    session_drives.expect_state_stamp(block_state_stamp(block));
    Machine machine{console, block, session_drives};
    std::string next = (*module)(machine);
    console.hand_over();
    if (block_file) save_block(block, *block_file);
    if (next.empty()) return next;
    program = std::move(next);
  }
}

int guarded(const std::string& what, const std::function<int()>& body) {
  try {
    return body();
  } catch (const KeysExhausted& e) {
    std::cerr << what << ": " << e.what() << "\n";
    return 3;
  } catch (const SessionClosed&) {
    return 0;
  } catch (const std::invalid_argument& e) {
    std::cerr << what << ": " << e.what() << "\n";
    return 2;
  } catch (const BlockError& e) {
    std::cerr << what << ": " << e.what() << "\n";
    return 2;
  } catch (const PlatformError& e) {
    std::cerr << what << ": " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << what << ": " << e.what() << "\n";
    return 2;
  }
}

int run_module_program(int argc, char** argv, const std::string& program, const Module& module) {
  const std::string name = fs::path(argv[0]).filename().string();
  return guarded(name, [&] {
    const CommonOptions options =
        parse_common_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.arguments.empty()) bad("unexpected argument \"" + options.arguments[0] + "\"");
    if (!options.block) bad("--block FILE is needed");
    SharedBlock block = load_session_block(*options.block, options.drives);
    Platform platform(options, program);
    ModuleRegistry registry;
    registry.add(program, module);
    // Alone, the module's hand-over to the main program ends the run.
    run_programs(platform.console(), block, options.drives, registry, program, options.block);
    return 0;
  });
}

}  // namespace tram
