#pragma once
// Helpers for tests of the main program: a temporary folder, a prepared
// session in it, and runs of the menu and the modules on a key script.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/machine.h"
#include "host/forward_evaluator.h"
#include "host/menu.h"
#include "host/project.h"
#include "host/session.h"
#include "host/tramblex.h"
#include "platform/headless_front_end.h"
#include "platform/program.h"
#include "tests/support/test_doubles.h"
#include "tests/temp_folder.h"

namespace tram::host_test {

namespace fs = std::filesystem;

using testing_support::read_text;
using testing_support::TempFolder;
using testing_support::write_text;

// What one session run left.
struct SessionRun {
  SharedBlock block;
  std::vector<Screen> screens;  // each wait for a key, each hand-over
  std::string last_program;     // what the runner returned ("" after quitting)
  bool keys_exhausted = false;

  // The screens on which the menu waited for an answer, in order: one of
  // its prompts on the row above the cursor (after the answer its echo
  // stands there).
  std::vector<Screen> menus() const {
    static const char* const kPrompts[] = {"YOUR CHOICE ?", "START IT ANYWAY ? (Y/N)",
                                           "END THE SESSION ? (Y/N)"};
    std::vector<Screen> out;
    for (const Screen& s : screens) {
      if (s.mode != ScreenMode::kText || s.cursor_row < 2 || s.cursor_column != 1) continue;
      const std::string row = s.row_text(s.cursor_row - 1);
      for (const char* prompt : kPrompts) {
        if (row.rfind(prompt, 0) == 0) out.push_back(s);
      }
    }
    return out;
  }
};

// A session prepared from a project into a temporary work folder, as
// `tramblex` prepares it (the real evaluator), the project's drive mapped
// to the work folder.
class SessionRig {
 public:
  explicit SessionRig(const Project& project)
      : work(temp.path() / "work"), block_file(work / kBlockFileName) {
    session = prepare_session(project, forward_evaluator(project.independent_count()));
    fs::create_directories(work);
    drives.map(project.drive, work);
    write_session(session, block_file, drives.real_path(project.drive, kStateFileName));
  }

  // Runs the menu ("TRAMBLEX.EXE" from `registry`) and whatever it starts,
  // from the prepared block, on a key script; the block file is written at
  // each hand-over as in a real session.
  SessionRun run(const ModuleRegistry& registry, std::string_view keys) const {
    HeadlessFrontEnd front_end(parse_key_script(keys));
    MemoryRecorder recorder;
    MemoryPrinter printer;
    Console console(front_end, &printer, &recorder);
    SessionRun r;
    r.block = session.block;
    try {
      r.last_program = run_programs(console, r.block, drives, registry, kMainProgram, block_file);
    } catch (const KeysExhausted&) {
      r.keys_exhausted = true;
    }
    r.screens = std::move(recorder.screens);
    return r;
  }

  TempFolder temp;
  fs::path work;
  fs::path block_file;
  DriveMap drives;
  Session session;
};

// Runs `tramblex` with these arguments; standard output and standard error
// are collected.
struct CommandRun {
  int status = 0;
  std::string out;
  std::string err;
};
inline CommandRun run_tramblex(const std::vector<std::string>& args,
                               const std::function<void(ModuleRegistry&)>& add_modules = {}) {
  std::ostringstream out;
  std::ostringstream err;
  struct Redirect {
    explicit Redirect(std::ostringstream& to) : old(std::cerr.rdbuf(to.rdbuf())) {}
    ~Redirect() { std::cerr.rdbuf(old); }
    std::streambuf* old;
  };
  CommandRun r;
  {
    Redirect redirect(err);
    r.status = tramblex_main(
        args, add_modules ? add_modules : [](ModuleRegistry&) {}, out);
  }
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace tram::host_test
