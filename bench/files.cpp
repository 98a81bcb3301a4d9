// Whole-program work on the largest data set a project may hold (32767
// points, 19 variables and Y, 20 transformed columns): reading its CSV file,
// preparing the session, reading and writing its block, the fit on it, and the start of a headless
// program against a program that prints one line.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fast_float/fast_float.h>

#include "bench/largest.h"
#include "common/shared_block.h"
#include "formula/formula.h"
#include "host/forward_evaluator.h"
#include "host/project.h"
#include "host/session.h"

extern char** environ;

namespace tram_bench {

namespace fs = std::filesystem;

// The folder of this run's files, removed at the end of the run.
const fs::path& folder() {
  struct Folder {
    fs::path path = fs::temp_directory_path() / ("tram-bench-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  };
  static const Folder dir;
  return dir.path;
}

// The project files, made once.
const fs::path& largest_project() {
  static const fs::path file = [] {
    const fs::path& dir = folder();
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0.5f, 100.0f);
    std::ofstream csv(dir / "largest.csv");
    for (int v = 1; v <= kIndependent; ++v)
      csv << "X" << v << ",";
    csv << "Y\n";
    char number[32];
    for (int i = 0; i < kPoints; ++i) {
      for (int v = 0; v <= kIndependent; ++v) {
        std::snprintf(number, sizeof number, "%.6g", static_cast<double>(u(rng)));
        csv << number << (v == kIndependent ? "\n" : ",");
      }
    }
    // Columns of every kind: plain, logarithms, powers, products and
    // quotients, and ln Y.
    std::ofstream json(dir / "largest.json");
    json << "{\"title\": \"THE LARGEST PROJECT\", \"variables\": [";
    for (int v = 1; v <= kIndependent; ++v)
      json << (v > 1 ? ", " : "") << "\"X" << v << "\"";
    json << "], \"dependent\": \"Y\", \"data_file\": \"largest.csv\", \"columns\": [";
    for (int k = 1; k <= kIndependent; ++k) {
      const std::string x = "\\\\" + std::to_string(k) + "\\\\M";
      const std::string next = "\\\\" + std::to_string(k % kIndependent + 1) + "\\\\M";
      const std::string formulas[] = {x, x + "H", x + "/0.5/E", x + "J" + next + "P",
                                      x + "J" + next + "NH"};
      json << "{\"label\": \"C" << k << "\", \"formula\": \"" << formulas[k % 5] << "\"}, ";
    }
    json << "{\"label\": \"LN(Y)\", \"formula\": \"\\\\20\\\\MH\"}], \"printer\": \"N\", "
            "\"drive\": \"B\"}\n";
    return dir / "largest.json";
  }();
  return file;
}

const tram::Project& largest() {
  static const tram::Project p = tram::load_project(largest_project());
  return p;
}

const tram::Session& largest_session() {
  static const tram::Session s =
      tram::prepare_session(largest(), tram::forward_evaluator(kIndependent));
  return s;
}

// Runs a program to its end through the launcher, its output thrown away:
// its wall time is the iteration's, the peak memory of its largest run goes
// to the counter.
void run_program(benchmark::State& state, const std::vector<std::string>& command,
                 const fs::path& keys) {
  static const std::string report = (folder() / "launch-report").string();
  std::vector<std::string> words = {LAUNCH, report};
  words.insert(words.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, keys.empty() ? "/dev/null" : keys.c_str(), O_RDONLY,
                                   0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  double ns = 0;
  long kib = 0;
  int exit = -1;
  if (started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::ifstream(report) >> ns >> kib >> exit;
  }
  if (ns <= 0) {
    state.SkipWithError(("cannot run " + command[0]).c_str());
    return;
  }
  state.SetIterationTime(ns / 1e9);
  state.counters["peak_MiB"] =
      std::max(state.counters["peak_MiB"].value, static_cast<double>(kib) / 1024.0);
  state.counters["exit"] = exit;
}

}  // namespace tram_bench

namespace {

namespace fs = std::filesystem;
using tram_bench::folder;
using tram_bench::kIndependent;
using tram_bench::largest_project;
using tram_bench::run_program;

void prepare_compiled(benchmark::State& state) {
  const tram::Project& p = tram_bench::largest();
  for (auto _ : state) {
    tram::Session s = tram::prepare_session(p, tram::forward_evaluator(kIndependent));
    benchmark::DoNotOptimize(s.block.transformed_data.data());
  }
}

void prepare_reduction(benchmark::State& state) {
  const tram::Project& p = tram_bench::largest();
  const tram::FormulaEvaluator reduction = [](const std::string& f, const std::vector<float>& v) {
    return tram::evaluate_formula(f, v, kIndependent);
  };
  for (auto _ : state) {
    tram::Session s = tram::prepare_session(p, reduction);
    benchmark::DoNotOptimize(s.block.transformed_data.data());
  }
}

// Every column of the largest project at every point, from values already
// read: the compiled form in single precision, the double reading.
void columns_compiled(benchmark::State& state) {
  const tram::Project& p = tram_bench::largest();
  std::vector<tram::CompiledFormula> formulas;
  for (const tram::ProjectColumn& c : p.columns)
    formulas.emplace_back(c.formula, kIndependent);
  for (auto _ : state) {
    for (const tram::CompiledFormula& f : formulas) {
      for (const std::vector<float>& point : p.points)
        benchmark::DoNotOptimize(f.evaluate(point));
    }
  }
}

void columns_double(benchmark::State& state) {
  const tram::Project& p = tram_bench::largest();
  std::vector<tram::DoubleFormula> formulas;
  for (const tram::ProjectColumn& c : p.columns)
    formulas.emplace_back(c.formula, kIndependent);
  std::vector<std::vector<double>> points;
  for (const std::vector<float>& point : p.points)
    points.emplace_back(point.begin(), point.end());
  for (auto _ : state) {
    for (const tram::DoubleFormula& f : formulas) {
      for (const std::vector<double>& point : points)
        benchmark::DoNotOptimize(f.evaluate(point));
    }
  }
}

fs::path work_folder() {
  return largest_project().parent_path() / "work";
}

void block_write(benchmark::State& state) {
  const tram::Session& s = tram_bench::largest_session();
  fs::create_directories(work_folder());
  for (auto _ : state)
    tram::save_block(s.block, work_folder() / "written.json");
}

// The largest project's CSV file, as its bytes in memory.
const std::string& largest_csv() {
  static const std::string text = [] {
    std::ifstream in(largest_project().parent_path() / "largest.csv", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return text;
}

// The suite's reader of the CSV form, on the bytes in memory.
void csv_read(benchmark::State& state) {
  std::vector<std::string> names;
  for (int v = 1; v <= kIndependent; ++v)
    names.push_back("X" + std::to_string(v));
  names.push_back("Y");
  for (auto _ : state) {
    tram::CsvValues values = tram::read_csv_values(largest_csv(), "largest.csv", names);
    benchmark::DoNotOptimize(values.values.data());
  }
}

// The whole project read from its files: the CSV into the points.
void project_load(benchmark::State& state) {
  for (auto _ : state) {
    tram::Project p = tram::load_project(largest_project());
    benchmark::DoNotOptimize(p.points.data());
  }
}

// The floor: a hand-written pass over the same bytes that knows the file
// holds plain numbers and nothing else (no quotes, no blanks, no checks but
// fast_float's), each value read as a single into one array.
void csv_floor(benchmark::State& state) {
  const std::string& text = largest_csv();
  for (auto _ : state) {
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(tram_bench::kPoints) * (kIndependent + 1));
    const char* p = text.data();
    const char* const end = p + text.size();
    p = static_cast<const char*>(std::memchr(p, '\n', text.size())) + 1;  // the header
    while (p < end) {
      const char* line_end = static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (!line_end) line_end = end;
      while (p < line_end) {
        float x = 0;
        const auto r = fast_float::from_chars(p, line_end, x);
        if (r.ec != std::errc()) {
          state.SkipWithError("the floor found no number");
          return;
        }
        values.push_back(x);
        p = r.ptr + 1;  // past the comma, or the line end
      }
      p = line_end + 1;
    }
    benchmark::DoNotOptimize(values.data());
  }
}

void block_read(benchmark::State& state) {
  fs::create_directories(work_folder());
  tram::save_block(tram_bench::largest_session().block, work_folder() / "read.json");
  for (auto _ : state) {
    tram::SharedBlock b = tram::load_block(work_folder() / "read.json");
    benchmark::DoNotOptimize(b.transformed_data.data());
  }
}

void process(benchmark::State& state, std::vector<std::string> command) {
  for (auto _ : state)
    run_program(state, command);
}

void prepare_process(benchmark::State& state) {
  for (auto _ : state) {
    run_program(state, {TRAMBLEX, "prepare", largest_project().string(), "--work",
                        (largest_project().parent_path() / "prepared").string()});
  }
}

// tramblex plot on the largest project: the curves of its fit with the
// 32767 data points as a PNG (the project read and prepared, the fit, 1201
// evaluations of each curve, the drawing and the file).
void plot_process(benchmark::State& state) {
  const fs::path out = largest_project().parent_path() / "plot.png";
  for (auto _ : state)
    run_program(state, {TRAMBLEX, "plot", largest_project().string(), "--out", out.string()});
  if (state.counters["exit"].value != 0) state.SkipWithError("tramblex plot failed");
}

// TRAMREGR alone on the prepared block, with an intercept: the process
// reads the block file, fits, and writes the block back, which is most of
// its time (the fit itself is a few milliseconds; in a session, where the
// block is in memory, see the session rows). Each run gets a fresh copy,
// flushed before the run: a copy still on its way to the disk (a file
// truncated and written again is flushed when it is closed) would hold up
// the run's own flush, a cost of the benchmark, not of TRAMREGR.
void regression_process(benchmark::State& state) {
  const fs::path dir = largest_project().parent_path() / "prepared";
  run_program(state, {TRAMBLEX, "prepare", largest_project().string(), "--work", dir.string()});
  std::ofstream(dir / "keys") << "N";
  for (auto _ : state) {
    fs::remove(dir / "fit.json");
    fs::copy_file(dir / "block.json", dir / "fit.json");
    if (const int fd = ::open((dir / "fit.json").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    run_program(state,
                {TRAMREGR, "--block", (dir / "fit.json").string(), "--drive", "B=" + dir.string(),
                 "--keys", "-"},
                dir / "keys");
  }
  if (state.counters["exit"].value != 0) state.SkipWithError("tramregr did not finish");
}

// TRAMREGR headless without keys, on a copy of a small block: it starts,
// reads the block and the state file, shows its question and ends there.
void regression_start(benchmark::State& state) {
  const fs::path dir = folder() / "small";
  fs::create_directories(dir);
  fs::copy_file(fs::path(TRAM_REGR_DATA) / "block.json", dir / "block.json",
                fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(TRAM_REGR_DATA) / "TRAMSTAT.DAT", dir / "TRAMSTAT.DAT",
                fs::copy_options::overwrite_existing);
  for (auto _ : state) {
    run_program(state, {TRAMREGR, "--block", (dir / "block.json").string(), "--drive",
                        "B=" + dir.string(), "--display", "headless"});
  }
  if (state.counters["exit"].value != 3)
    state.SkipWithError("tramregr did not stop at its question");
}

const int kRegistered = [] {
  using benchmark::kMillisecond;
  // The starts first, while this process is small.
  benchmark::RegisterBenchmark("start/headless/tramblex_eval", process,
                               std::vector<std::string>{TRAMBLEX, "eval", "\\1\\MH",
                                                        "--independent-count", "1", "--set", "1=2"})
      ->Unit(kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("start/headless/tramregr", regression_start)
      ->Unit(kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("start/headless/one_line", process,
                               std::vector<std::string>{ONE_LINE})
      ->Unit(kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("prepare/largest/compiled", prepare_compiled)->Unit(kMillisecond);
  benchmark::RegisterBenchmark("prepare/largest/reduction", prepare_reduction)
      ->Unit(kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("prepare/largest/tramblex_prepare", prepare_process)
      ->Unit(kMillisecond)
      ->UseManualTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("plot/largest/tramblex_plot_png", plot_process)
      ->Unit(kMillisecond)
      ->UseManualTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("columns/largest/compiled", columns_compiled)->Unit(kMillisecond);
  benchmark::RegisterBenchmark("columns/largest/double", columns_double)->Unit(kMillisecond);
  benchmark::RegisterBenchmark("block/largest/write", block_write)->Unit(kMillisecond);
  benchmark::RegisterBenchmark("csv/largest/read_csv_values", csv_read)->Unit(kMillisecond);
  benchmark::RegisterBenchmark("csv/largest/load_project", project_load)->Unit(kMillisecond);
  benchmark::RegisterBenchmark("csv/largest/fast_float", csv_floor)->Unit(kMillisecond);
  benchmark::RegisterBenchmark("block/largest/read", block_read)->Unit(kMillisecond);
  benchmark::RegisterBenchmark("regress/largest/tramregr", regression_process)
      ->Unit(kMillisecond)
      ->UseManualTime()
      ->Iterations(3);
  return 0;
}();

}  // namespace
