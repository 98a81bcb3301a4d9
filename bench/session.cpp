// A real session on the largest project, in the process as tramblex runs
// it: the preparation's write, then the menu and the modules on a key
// script, the block file written at every hand-over. What is timed is the
// switches alone: from a module's return to the start of the next one,
// which is what a person waits for between the menu and a module. (The
// end of the session, after the last, waits for the last write: the
// block_commit row.)
//
// A person reads each screen before the first key: at a person's pace each
// module begins after 100 ms (not timed), the least a person takes, and
// the block is put in place meanwhile. Keys at once, as a script gives
// them, the next switch waits for that write: the disk's part shows, beside
// the durable write of the block alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench/largest.h"
#include "common/machine.h"
#include "common/state_file.h"
#include "host/menu.h"
#include "host/modules.h"
#include "host/session.h"
#include "host/tramblex.h"
#include "platform/program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Menu, fit (without a zero intercept), back to the menu, the transformed-
// data plot and its two keys, back, quit: four switches.
constexpr const char* kWalk = "RNV  Q";

// What a row times: the mean switch, or the fit: TRAMREGR from its start to
// the menu's (its screens, the fit, the switch back).
enum class Timed { kSwitch, kFit };

void session_run(benchmark::State& state, std::chrono::milliseconds pace, Timed what) {
  const tram::Session& prepared = tram_bench::largest_session();
  const fs::path work = tram_bench::folder() / "session";
  fs::create_directories(work);
  const fs::path keys = work / "walk.keys";
  std::ofstream(keys) << kWalk;
  tram::DriveMap drives;
  drives.map('B', work);
  const fs::path block_file = work / tram::kBlockFileName;

  // Each module, started through the runner, notes when it starts and ends.
  std::optional<Clock::time_point> ended;
  std::optional<Clock::time_point> fit_started;
  double waited = 0;
  int switches = 0;
  double fit = 0;
  const auto since = [](Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  };
  const auto wait_ends = [&] {
    if (ended) {
      waited += since(*ended);
      ++switches;
      ended.reset();
    }
    if (fit_started) {
      fit += since(*fit_started);
      fit_started.reset();
    }
  };
  tram::ModuleRegistry modules;
  tram::register_modules(modules);
  tram::register_menu(modules);
  tram::ModuleRegistry timed;
  for (const char* name : {tram::kMainProgram, tram::kRegressProgram, tram::kForecastProgram,
                           tram::kAtlasProgram, tram::kViewProgram}) {
    const tram::Module* module = modules.find(name);
    if (!module) continue;
    const bool fits = tram::ModuleRegistry::normalise(name) ==
                      tram::ModuleRegistry::normalise(tram::kRegressProgram);
    timed.add(name, [&, module, fits](tram::Machine& machine) {
      wait_ends();
      std::this_thread::sleep_for(pace);
      if (fits) fit_started = Clock::now();
      std::string next = (*module)(machine);
      ended = Clock::now();
      return next;
    });
  }

  tram::CommonOptions options;
  options.display = "headless";
  options.keys = keys;
  for (auto _ : state) {
    tram::Session session = prepared;
    tram::BlockFileWriter writer;
    tram::write_session(session, block_file, drives.real_path('B', tram::kStateFileName), writer);
    tram::Platform platform(options, "TRAMBLEX");
    waited = 0;
    switches = 0;
    fit = 0;
    tram::run_programs(platform.console(), session.block, drives, timed, tram::kMainProgram,
                       block_file, writer);
    ended.reset();
    if (switches == 0 || fit == 0) {
      state.SkipWithError("the session made no switch or no fit");
      return;
    }
    state.SetIterationTime(what == Timed::kFit ? fit : waited / switches);
  }
  state.counters["switches"] = switches;
}

// The durable write of the block's text alone, as a hand-over makes it.
void block_commit(benchmark::State& state) {
  const std::string text = tram::block_file_text(tram_bench::largest_session().block);
  const fs::path file = tram_bench::folder() / "session" / "commit.json";
  fs::create_directories(file.parent_path());
  for (auto _ : state)
    tram::write_file_atomically(file, text);
}

const int kRegistered = [] {
  using namespace std::chrono_literals;
  benchmark::RegisterBenchmark("session/largest/switch_at_a_persons_pace", session_run, 100ms,
                               Timed::kSwitch)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("session/largest/switch_keys_at_once", session_run, 0ms,
                               Timed::kSwitch)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("session/largest/fit_at_a_persons_pace", session_run, 100ms,
                               Timed::kFit)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("session/largest/block_commit", block_commit)
      ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
