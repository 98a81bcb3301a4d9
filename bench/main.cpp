// scripts/bench: every benchmark of bench/ in one run, then one table of the
// project's figures beside its peers', each with the ratio ours / peer.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs the registered benchmarks and prints a Markdown table that sets the project's times against
// those of their peers. Collector receives the library's reports and keeps one Figure per
// benchmark name, with times brought to nanoseconds. After the run, print_table walks the list
// from rows and finds each figure by name, so a name there must equal the registered one exactly.
// Progress goes to standard error and the table to standard output, so the table can be redirected
// by itself.
struct Figure {
  double ns = 0;  // real time per iteration
  double peak_mib = 0;
  bool failed = false;
  std::string message;
};

// Collects the runs (the median of the repetitions where there are some)
// and shows only a dot per benchmark while they run.
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    std::cerr << "running on " << context.cpu_info.num_cpus << " cores";
    if (context.cpu_info.scaling == benchmark::CPUInfo::ENABLED) std::cerr << " (scaling on)";
    std::cerr << "\n";
    // Returning false would make the library stop before running the benchmarks.
    return true;
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // The bare name, without the suffixes the library adds to the full one, such as
      // /manual_time; with those the lookups in print_table would miss.
      const std::string name = run.run_name.function_name;
      // Mean, standard deviation and other aggregates would otherwise overwrite the median.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // Keeps single repetitions from replacing a median already stored. With three repetitions
      // reported first, each overwrites the one before, and the median then overwrites the last.
      if (run.run_type == Run::RT_Iteration && have_median_.count(name)) continue;
      if (run.run_type == Run::RT_Aggregate) have_median_[name] = true;
      Figure& f = figures[name];
      f.failed = run.error_occurred;
      f.message = run.error_message;
      // The library gives the time per iteration in the benchmark's own unit, so 250 from a
      // benchmark set to microseconds becomes 250000 ns.
      f.ns = run.GetAdjustedRealTime() * multiplier(run.time_unit);
      // Only benchmarks that set this counter have a peak; for the others it stays 0, which
      // print_table takes as nothing to show.
      if (const auto it = run.counters.find("peak_MiB"); it != run.counters.end()) {
        f.peak_mib = it->second.value;
      }
    }
    std::cerr << "." << std::flush;
  }
  void Finalize() override { std::cerr << "\n"; }

  std::map<std::string, Figure> figures;

 private:
  static double multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      // Nanoseconds need no scaling.
      default:
        return 1;
    }
  }
  std::map<std::string, bool> have_median_;
};

// Picks the largest unit that leaves at least 1 and keeps three significant digits: 1234567 ns
// becomes "1.23 ms".
std::string shown(double ns) {
  char text[32];
  if (ns >= 1e9) {
    std::snprintf(text, sizeof text, "%.3g s", ns / 1e9);
  } else if (ns >= 1e6) {
    std::snprintf(text, sizeof text, "%.3g ms", ns / 1e6);
  } else if (ns >= 1e3) {
    std::snprintf(text, sizeof text, "%.3g us", ns / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.3g ns", ns);
  }
  return text;
}

// A row: the work, the project's benchmark, and its peers.
struct Row {
  std::string work;
  // A full benchmark name. If it has no figure, the whole row is left out.
  std::string ours;
  // Also full names. A peer without a figure is skipped, and an empty list leaves the last cell
  // blank.
  std::vector<std::string> peers;
};

std::vector<Row> rows() {
  std::vector<Row> out;
  struct Shown {
    const char* benchmark;  // kind/name
    const char* work;
  };
  const Shown formulas[] = {{"forward/ln", "forward \\1\\MH"},
                            {"forward/product", "forward (X1-X2)*(X3-X4)"},
                            {"forward/nest", "forward, a 98-character nest"},
                            {"solve/ln", "solve \\2\\MH for Y"},
                            {"solve/product", "solve \\1\\MJ\\2\\M/2/BP for Y"}};
  // Each formula yields three rows, one for each of the project's compiled, module-data and double
  // forms. The first sets forward/ln/compiled against forward/ln/reduction and the rest.
  for (const Shown& f : formulas) {
    const std::string base = std::string(f.benchmark) + "/";
    out.push_back(
        {std::string(f.work) + ", compiled",
         base + "compiled",
         {base + "reduction", base + "evaluate_formula", base + "muparser", base + "lambda"}});
    out.push_back({std::string(f.work) + ", compiled on module data",
                   base + "compiled_module",
                   {base + "reduction", base + "muparser", base + "lambda"}});
    out.push_back({std::string(f.work) + ", double reading",
                   base + "double",
                   {base + "compiled", base + "muparser", base + "lambda"}});
  }
  // These strings must equal the points, "x" and column count that bench/fit.cpp joins into its
  // names; a shape added there needs an entry here to be shown.
  for (const char* shape : {"1000x3", "10000x10", "32767x20"}) {
    const std::string base = std::string("fit/") + shape + "/";
    out.push_back({std::string("normal equations formed and solved, ") + shape,
                   base + "project",
                   {base + "plain_loop", base + "before", base + "dsyrk"}});
  }
  out.push_back({"reading the largest project's CSV (bytes in memory)",
                 "csv/largest/read_csv_values",
                 {"csv/largest/fast_float"}});
  out.push_back({"loading the largest project (its files into points)",
                 "csv/largest/load_project",
                 {"csv/largest/fast_float"}});
  out.push_back({"preparing the largest project, in the process",
                 "prepare/largest/compiled",
                 {"prepare/largest/reduction"}});
  out.push_back(
      {"tramblex prepare on the largest project", "prepare/largest/tramblex_prepare", {}});
  // The peer is another of the project's own commands, so the ratio tells how plotting compares
  // with preparing alone.
  out.push_back({"tramblex plot on the largest project: its curves and points as a PNG",
                 "plot/largest/tramblex_plot_png",
                 {"prepare/largest/tramblex_prepare"}});
  out.push_back({"the largest project's 20 columns at 32767 points, double reading",
                 "columns/largest/double",
                 {"columns/largest/compiled"}});
  out.push_back({"reading the largest block", "block/largest/read", {}});
  out.push_back({"writing the largest block", "block/largest/write", {}});
  out.push_back({"one switch between the menu and a module, largest project, in a session",
                 "session/largest/switch_at_a_persons_pace",
                 {}});
  out.push_back({"the same, keys at once (the switch waits for the write before)",
                 "session/largest/switch_keys_at_once",
                 {"session/largest/block_commit"}});
  out.push_back({"tramregr alone on the largest block file (read, fit, write back)",
                 "regress/largest/tramregr",
                 {}});
  out.push_back({"the fit in a session, largest project: R to the menu again",
                 "session/largest/fit_at_a_persons_pace",
                 {}});
  out.push_back({"ranking every one-variable form on 32767 points, in the process",
                 "rank/one_variable/in_process",
                 {}});
  out.push_back({"tramblex rank on the same points (a CSV file), start to exit",
                 "rank/one_variable/tramblex_rank",
                 {"start/headless/one_line"}});
  out.push_back({"the several-variable search on the largest project, in the process",
                 "rank/largest/in_process",
                 {}});
  // Here the ratio sets refining against the ranking: 0.50x would mean that refining takes half as
  // long as the ranking.
  out.push_back({"refining the best ten of the 32767-point ranking, in the process",
                 "refine/best_ten/in_process",
                 {"rank/one_variable/in_process"}});
  out.push_back({"tramblex rank --top 10 --refine on the same points, start to exit",
                 "refine/best_ten/tramblex_rank_refine",
                 {"rank/one_variable/tramblex_rank"}});
  out.push_back({"tramblex eval, start to exit",
                 "start/headless/tramblex_eval",
                 {"start/headless/one_line"}});
  out.push_back(
      {"tramregr headless, start to exit", "start/headless/tramregr", {"start/headless/one_line"}});
  return out;
}

void print_table(const std::map<std::string, Figure>& figures) {
  // Cuts the name after its last slash, so fit/1000x3/dsyrk is shown as dsyrk. Without a slash,
  // npos + 1 wraps to 0 and the whole name stays.
  auto name_of = [](const std::string& benchmark) {
    return benchmark.substr(benchmark.rfind('/') + 1);
  };
  std::printf("| work | ours | peers: time (ours / peer) |\n|---|---|---|\n");
  for (const Row& row : rows()) {
    const auto ours = figures.find(row.ours);
    if (ours == figures.end()) continue;  // filtered out
    std::string line = "| " + row.work + " | ";
    // A failed benchmark keeps its row, with the error message where the time would be.
    if (ours->second.failed) {
      line += "failed: " + ours->second.message;
    } else {
      line += shown(ours->second.ns);
      if (ours->second.peak_mib > 0) {
        char mib[32];
        std::snprintf(mib, sizeof mib, ", %.1f MiB", ours->second.peak_mib);
        line += mib;
      }
    }
    line += " |";
    bool first = true;
    for (const std::string& peer : row.peers) {
      const auto it = figures.find(peer);
      if (it == figures.end()) continue;
      // The first peer found follows a space and later ones a semicolon; a flag is used because
      // the first peer listed may have been skipped.
      line += first ? " " : "; ";
      first = false;
      line += name_of(peer) + " " + shown(it->second.ns);
      if (it->second.peak_mib > 0) {
        char mib[32];
        std::snprintf(mib, sizeof mib, ", %.1f MiB", it->second.peak_mib);
        line += mib;
      }
      // The ratio needs two successful runs and a nonzero divisor. With ours at 500 ns and the
      // peer at 2000 ns it prints (0.25x), so below 1 the project is faster.
      if (!ours->second.failed && !it->second.failed && it->second.ns > 0) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, " (%.2fx)", ours->second.ns / it->second.ns);
        line += ratio;
      }
    }
    std::printf("%s |\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Removes the library's own flags from argv, so whatever is left over is unknown and ends the
  // program with status 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  // The collector replaces the library's usual console output. It has to outlive this call, since
  // its figures are read afterwards.
  benchmark::RunSpecifiedBenchmarks(&collector);
  print_table(collector.figures);
  benchmark::Shutdown();
  return 0;
}
