/*
 * Turns a command line into a running program. The option parser fills a CommonOptions, from which
 * Platform picks a front-end and builds the printer, the recorder and the console around it. The
 * runner starts modules by name in a loop, passes one shared block along and saves it while the
 * next module starts. Faults travel as exceptions up to guarded, which turns them into a line on
 * standard error and an exit status. For a single module the order matters: lock the folder, clear
 * leftovers, load the block, check the outputs, and only then open the display.
 */
#include "platform/program.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "common/file_io.h"
#include "common/folder_lock.h"
#include "common/message_text.h"
#include "common/output_paths.h"
#include "common/session_files.h"
#include "common/shared_block.h"
#include "platform/file_printer.h"
#include "platform/headless_front_end.h"
#include "platform/screen_dump.h"
#ifdef TRAM_HAVE_WINDOW
#include "platform/window.h"
#endif
#ifdef TRAM_HAVE_TERMINAL
#include "platform/terminal_front_end.h"
#endif

namespace tram {

namespace fs = std::filesystem;

namespace {

// Under guarded this ends the program with status 2 and the message on standard error.
[[noreturn]] void bad(const std::string& message) {
  throw std::invalid_argument(message);
}

// With limits 1 and 16, "20" for --scale throws: --scale wants a whole number from 1 to 16, not
// "20".
int whole_number(const std::string& text, const std::string& option, int low, int high) {
  const std::optional<int> value = read_whole_number(text, low, high);
  if (!value) {
    bad(option + " wants a whole number from " + std::to_string(low) + " to " +
        std::to_string(high) + ", not \"" + text + "\"");
  }
  return *value;
}

// What a headless run with no key script says at its first wait: that
// there was nothing to take keys from, and the ways to give them.
std::string no_key_script(const CommonOptions& options) {
  // The constructor asks for this text only on the headless branch, so a display named here was
  // headless by request and no desktop or terminal was looked for.
  if (options.display) {
    return "headless with no key script, there are no keys to answer with: give them with "
           "--keys FILE (- for standard input)";
  }
  // What was looked for, and how to give each.
  std::vector<std::string> missing;
  std::vector<std::string> ways;
#ifdef TRAM_HAVE_WINDOW
  missing.push_back("no display to open a window on");
  ways.push_back("run it where a desktop's display is (DISPLAY or WAYLAND_DISPLAY set)");
#endif
#ifdef TRAM_HAVE_TERMINAL
  missing.push_back("no terminal");
  // The wording follows on from the window's entry when there is one: "run it where a desktop's
  // display is ..., or in a terminal, or give the keys ...".
  ways.push_back(ways.empty() ? "run it in a terminal" : "in a terminal");
#endif
  missing.push_back("no key script");
  ways.push_back("give the keys with --keys FILE (- for standard input)");
  std::string text = "there is ";
  // With window and terminal both built in, this reads "no display ..., no terminal, and no key
  // script"; with neither, just "no key script".
  for (std::size_t i = 0; i < missing.size(); ++i)
    text += (i == 0 ? "" : i + 1 == missing.size() ? ", and " : ", ") + missing[i];
  text += ": ";
  for (std::size_t i = 0; i < ways.size(); ++i)
    text += (i == 0 ? "" : ", or ") + ways[i];
  return text;
}

// Both sources are held to kMaxKeyScriptSize, and a failed read is reported as a bad command line
// with its reason.
std::string read_key_script(const fs::path& file) {
  const FileText read = file == "-" ? read_standard_input(kMaxKeyScriptSize)
                                    : read_bounded_file(file, kMaxKeyScriptSize);
  if (!read)
    bad("cannot read the key script " + file.string() + ": " + open_fault_reason(read.fault));
  return read.text;
}

}  // namespace

// The parser looks names up here too, so a new option with a value also needs its own branch in
// parse_common_options; without one its value lands in `extra`. An empty value name marks a flag,
// which the parser handles before the look-up.
const std::vector<OptionHelp>& common_options() {
  static const std::vector<OptionHelp> options = {
      {"--block", "FILE", "the shared block file, read at start, written at the hand-over"},
      {"--drive", "L=DIR", "the folder that stands for drive letter L (repeatable)"},
      {"--display", "headless|window|terminal",
       "the front-end (default: the window where a desktop is, else the terminal)"},
      {"--keys", "FILE", "a key script (- for standard input); implies headless"},
      {"--dump", "DIR", "write the screen to DIR at every wait for the person"},
      {"--printer", "FILE", "printer output, raw bytes, appended"},
      {"--printer-fault", "LIST", "outcomes of the next printer writes: 27 off, 0 success, ..."},
      {"--scale", "N", "the window's whole-number scale (default: what fits the display)"},
      {"--png-scale", "N",
       "PNG pictures with each pixel N x N (default 1; in the window its scale)"},
      {"--help", "", "show this help and exit"},
      {"--version", "", "show the version and exit"},
  };
  return options;
}

std::string describe_options(const std::vector<OptionHelp>& options) {
  std::size_t width = 0;
  // The widest left column counts the name, a space and the value's name: "--display
  // headless|window|terminal" is 9 + 1 + 24 = 34, so with the shared options each help text starts
  // after 2 + 34 + 2 characters.
  for (const OptionHelp& o : options)
    width = std::max(width, o.name.size() + (o.value.empty() ? 0 : o.value.size() + 1));
  std::string out;
  for (const OptionHelp& o : options) {
    std::string left = o.name + (o.value.empty() ? "" : " " + o.value);
    left.resize(width, ' ');
    out += "  " + left + "  " + o.help + "\n";
  }
  return out;
}

std::string version_text(const std::string& name) {
  return name + " (TRAM curve-fitting suite) " + TRAM_VERSION;
}

std::string not_an_option(const std::string& option, const std::string& command) {
  return option + " is not an option of " + command + " (see " + command + " --help)";
}

// std::stoi does the reading and stops at the first character that is no digit, so `used` must
// reach the end: "12x" uses 2 of 3 characters and is refused. Empty text and numbers too big for
// an int make it throw, which also gives nullopt.
std::optional<int> read_whole_number(const std::string& text, int low, int high) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (used == 0 || used != text.size() || value < low || value > high) return std::nullopt;
  return value;
}

CommonOptions parse_common_options(const std::vector<std::string>& args,
                                   const std::set<std::string>& own,
                                   const std::optional<OptionScope>& scope) {
  CommonOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    if (name == "--version") {
      o.version = true;
      continue;
    }
    // A lone "-", a lone "--" and words with a single dash count as plain arguments; "--" does not
    // end the options.
    if (name.rfind("--", 0) != 0 || name == "--") {
      o.arguments.push_back(name);
      continue;
    }
    std::optional<std::string> value;
    // Only the first "=" splits, so "--drive=C=/data" gives the name "--drive" and the value
    // "C=/data". "--keys=" counts as given, with an empty value.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const auto& common = common_options();
    // Flags are left out of the match, so "--help=x" is refused as an unknown option.
    const bool known = std::any_of(common.begin(), common.end(), [&](const OptionHelp& c) {
      return c.name == name && !c.value.empty();
    });
    if (!known && !own.count(name)) bad("unknown option " + name);
    // The scope limits the shared options only; a name found just in `own` passes whatever the
    // scope says.
    if (known && scope && !scope->common.count(name)) bad(not_an_option(name, scope->command));
    if (!value) {
      if (i + 1 >= args.size()) bad(name + " needs a value");
      // The next argument is taken as the value whatever it looks like, which lets "--keys -"
      // through, and ++i keeps it from being parsed again.
      value = args[++i];
    }
    const std::string& v = *value;
    // Recorded under the name without its "=value", and before the branches below, where a
    // repeated option mostly overwrites the earlier value.
    o.given.emplace_back(name, v);
    if (name == "--block") {
      o.block = v;
    } else if (name == "--drive") {
      const auto eq = v.find('=');
      const char letter = v.empty() ? 0 : v[0];
      const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
      // The "=" must be the second character and at least one character must follow: "C=/data"
      // maps C to "/data", while "C=" and "CD=/data" are refused.
      if (eq != 1 || !is_letter || v.size() < 3) bad("--drive wants L=DIR, not \"" + v + "\"");
      o.drives.map(letter, v.substr(2));
    } else if (name == "--display") {
      if (v != "headless" && v != "window" && v != "terminal")
        bad("--display is headless, window or terminal, not \"" + v + "\"");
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
      // A repeated --printer-fault replaces the earlier list instead of adding to it.
      o.printer_faults.clear();
      while (std::getline(list, item, ',')) {
        o.printer_faults.push_back(whole_number(item, "--printer-fault", 0, 255));
      }
      if (o.printer_faults.empty()) bad("--printer-fault wants a list of numbers");
    } else if (name == "--scale") {
      // The lowest value is 1, which leaves 0 free to mean that no scale was given.
      o.scale = whole_number(v, "--scale", 1, 16);
    } else if (name == "--png-scale") {
      o.png_scale = whole_number(v, "--png-scale", 1, 16);
    } else {
      o.extra[name] = v;
    }
  }
  return o;
}

Display chosen_display(const CommonOptions& options) {
  if (options.display) {
    if (*options.display == "window") return Display::kWindow;
    if (*options.display == "terminal") return Display::kTerminal;
    // The parser lets only three words through, so what remains is "headless".
    return Display::kHeadless;
  }
  if (options.keys) return Display::kHeadless;
#ifdef TRAM_HAVE_WINDOW
  if (WindowFrontEnd::display_available()) return Display::kWindow;
#endif
#ifdef TRAM_HAVE_TERMINAL
  if (TerminalFrontEnd::terminal_available()) return Display::kTerminal;
#endif
  return Display::kHeadless;
}

Platform::Platform(const CommonOptions& options, const std::string& title) {
  // The dumps need a fixed scale, so 0 (not given) becomes 1 here; the test on options.png_scale
  // further down still tells the two apart.
  const int png_scale = options.png_scale != 0 ? options.png_scale : 1;
  // What the print-screen key saves: the picture as the person sees it,
  // unless --png-scale says otherwise.
  std::function<int()> print_screen_scale = [png_scale] { return png_scale; };
  const Display display = chosen_display(options);
  if (display == Display::kWindow) {
#ifdef TRAM_HAVE_WINDOW
    auto window = std::make_unique<WindowFrontEnd>(options.scale, title);
    if (options.png_scale == 0) {
      // The raw pointer stays good after the move below, which hands over ownership without moving
      // the window itself. The scale is asked for at each key press, so it follows the window.
      print_screen_scale = [shown = window.get()] { return shown->picture_scale(); };
    }
    front_end_ = std::move(window);
#else
    (void)title;
    // Reached only when --display named the window, since chosen_display picks it unasked only in
    // a build that has it.
    bad("this build has no desktop window; use --display headless");
#endif
  } else if (display == Display::kTerminal) {
#ifdef TRAM_HAVE_TERMINAL
    front_end_ = std::make_unique<TerminalFrontEnd>();
#else
    bad("this build has no terminal display; use --display headless");
#endif
  } else {
    // The key script is read only on this branch. Without one the front-end gets an empty script
    // and the text to give at its first wait.
    if (options.keys) {
      front_end_ =
          std::make_unique<HeadlessFrontEnd>(parse_key_script(read_key_script(*options.keys)));
    } else {
      front_end_ =
          std::make_unique<HeadlessFrontEnd>(std::vector<ScriptItem>{}, no_key_script(options));
    }
  }
  printer_ = std::make_unique<FilePrinter>(options.printer, options.printer_faults);
  // The two scales can differ: in a window without --png-scale, dumps are written at 1 while
  // print-screen pictures follow the window.
  recorder_ = std::make_unique<DumpRecorder>(options.dump, fs::current_path(), png_scale,
                                             std::move(print_screen_scale));
  // Made last, because it is handed the front-end, the printer and the recorder, which Platform
  // goes on owning.
  console_ = std::make_unique<Console>(*front_end_, printer_.get(), recorder_.get());
}

// Members are destroyed in reverse order of declaration: console, recorder, printer, front-end. So
// the recorder, whose scale function may hold a pointer to the window, goes before the window
// does; keep that order in the header.
Platform::~Platform() = default;

std::string run_programs(Console& console, SharedBlock& block, const DriveMap& drives,
                         const ModuleRegistry& registry, std::string program,
                         const std::optional<fs::path>& block_file) {
  // Lives for this call only, so the first hand-over has no earlier texts to reuse.
  BlockFileWriter writer;
  return run_programs(console, block, drives, registry, std::move(program), block_file, writer);
}

std::string run_programs(Console& console, SharedBlock& block, const DriveMap& drives,
                         const ModuleRegistry& registry, std::string program,
                         const std::optional<fs::path>& block_file, BlockFileWriter& writer) {
  // The block's text is made at the hand-over, and put in place while the
  // next module starts: the person waits for what changed, not for the
  // disk. Whatever ends the run, the file is the last hand-over's by then.
  WriteBehind saving;
  for (;;) {
    const Module* module = registry.find(program);
    if (!module) {
      // Waits for the last write before the name goes back to the caller. An unregistered name
      // ends the run here, one round after the module that returned it handed its block over.
      saving.finish();
      return program;
    }
    // Each start begins afresh: the module's state lives in this call only.
    console.set_free_memory(free_memory_figure(block));
    // The module may open the state file only if it is the block's.
    DriveMap session_drives = drives;
    // The stamp goes on a copy made for this start, so it follows the block as it now stands and
    // the caller's map stays unchanged.
    session_drives.expect_state_stamp(block_state_stamp(block));
    Machine machine{console, block, session_drives};
    std::string next;
    try {
      next = (*module)(machine);
    } catch (...) {
      // A write that failed meanwhile is what to report, before a key
      // script's end or a signal.
      saving.finish();
      // Reached only if finish() did not throw; then the module's own exception goes on.
      throw;
    }
    console.hand_over();
    // The text is taken before the loop turns, because the next module works on the same block
    // while the file is being written.
    if (block_file) saving.start(*block_file, writer.text(block));
    if (next.empty()) {
      saving.finish();
      return next;
    }
    program = std::move(next);
  }
}

// The specific handlers stand before the one for std::exception, which would otherwise take any of
// them derived from it.
int guarded(const std::string& what, const std::function<int()>& body) {
  // One line whatever a message quotes: a path or a value with a line end.
  const auto say = [&](const char* message) {
    std::cerr << one_line(what + ": " + message) << "\n";
  };
  try {
    return body();
  } catch (const KeysExhausted& e) {
    say(e.what());
    return 3;
  } catch (const SessionClosed&) {
    // Closing the session is a normal end: no message, status 0.
    return 0;
  } catch (const SessionInterrupted& e) {
    // The front-end has put the terminal back; the program ends by the
    // signal, as whoever sent it (a shell, a supervisor) expects.
    std::cout.flush();
    // Both streams are flushed first because a signal's default action ends the process without
    // doing so. The default action is restored because an installed handler would otherwise run in
    // its place.
    std::cerr.flush();
    std::signal(e.signal_number(), SIG_DFL);
    std::raise(e.signal_number());
    // Reached only if the signal did not end the process; the status then follows the shell's
    // custom, 130 for signal 2.
    return 128 + e.signal_number();
  } catch (const std::exception& e) {
    // A bad command line, block, state file or project, or a platform fault.
    say(e.what());
    return 2;
  }
}

int run_module_program(int argc, char** argv, const std::string& program, const Module& module,
                       const std::string& summary) {
  const std::string name = fs::path(argv[0]).filename().string();
  return guarded(name, [&] {
    const CommonOptions options =
        parse_common_options(std::vector<std::string>(argv + 1, argv + argc));
    // Help and version are answered before the checks below, so they work without --block.
    if (options.help) {
      std::cout << "usage: " << name << " --block FILE [options]\n"
                << (summary.empty() ? "" : summary + "\n") << "\noptions:\n"
                << describe_options(common_options());
      return 0;
    }
    if (options.version) {
      std::cout << version_text(name) << "\n";
      return 0;
    }
    if (!options.arguments.empty()) bad("unexpected argument \"" + options.arguments[0] + "\"");
    if (!options.block) bad("--block FILE is needed");
    // One writer at a time where the block is: not beside a session's run.
    const fs::path& block_file = *options.block;
    // A bare file name has no parent path, so "." stands for its folder. The lock is taken before
    // the clean-up and the load, and is held until this body returns, after the last write.
    FolderLock lock(block_file.has_parent_path() ? block_file.parent_path() : fs::path("."));
    remove_stale_temporaries(block_file, OtherWriters::kNone);  // a killed hand-over's
    SharedBlock block = load_session_block(*options.block, options.drives);
    // What the module writes is never what it reads, nor one another.
    std::vector<NamedFile> outputs = {{"--block", *options.block}};
    if (options.printer) outputs.push_back({"the printer file", *options.printer});
    std::vector<NamedFile> inputs;
    // The range check comes before the cast to char; a block without a drive letter has no state
    // file to guard.
    if (block.drive_letter >= 'A' && block.drive_letter <= 'Z') {
      inputs.push_back(
          {"the state file",
           options.drives.real_path(static_cast<char>(block.drive_letter), kStateFileName)});
    }
    // Standard input is no file that an output could overwrite.
    if (options.keys && *options.keys != "-") inputs.push_back({"the key script", *options.keys});
    // Done before Platform is made, so a clash is refused before a display opens.
    check_output_files(outputs, inputs, options.dump);
    Platform platform(options, ModuleRegistry::shown_name(program));
    ModuleRegistry registry;
    // With a single module registered, any other name it returns fails the look-up and ends the
    // loop.
    registry.add(program, module);
    // Alone, the module's hand-over to the main program ends the run.
    run_programs(platform.console(), block, options.drives, registry, program, options.block);
    return 0;
  });
}

}  // namespace tram
