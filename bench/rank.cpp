// Finding the form: every one-variable candidate ranked on 32,767 points,
// the several-variable search on the largest project, the refinement of the
// best ten, in the process; and tramblex rank on the same points, start to
// exit (its CSV file read).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/largest.h"
#include "common/cp437.h"
#include "ranking/ranking.h"
#include "ranking/refine.h"

namespace {

// Y = 17.71 exp(0.419 X) with 1% noise, X from 0.5 to 10: every candidate
// is defined, as on growth data.
const tram::RankingData& one_variable() {
  // Built on the first call and kept until the program ends, so the in-process rows and the CSV
  // file share one set of points. The fixed seed makes that set the same in each run of one build.
  static const tram::RankingData d = [] {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 0.01);
    tram::RankingData out;
    out.variables = {"X"};
    out.dependent = "Y";
    for (int i = 0; i < tram_bench::kPoints; ++i) {
      // 9.5 * i is already a double, so the division is not an integer one. Both ends are reached:
      // i = 0 gives 0.5 and i = kPoints - 1 gives 10; halfway, X is 5.25.
      const double x = 0.5 + 9.5 * i / (tram_bench::kPoints - 1);
      // The noise multiplies, so the scatter grows with Y. A factor of zero or less would need a
      // draw 100 standard deviations down, so Y stays positive and its logarithm exists.
      const double y = 17.71 * std::exp(0.419 * x) * (1.0 + noise(rng));
      // As a CSV file would give them: six digits, read in single and double.
      char text[2][32];
      std::snprintf(text[0], sizeof text[0], "%.6g", x);
      std::snprintf(text[1], sizeof text[1], "%.6g", y);
      const double xd = std::strtod(text[0], nullptr);
      const double yd = std::strtod(text[1], nullptr);
      // The single is read from the text itself, not cast from xd or yd, which avoids rounding
      // twice.
      out.points.push_back({std::strtof(text[0], nullptr), std::strtof(text[1], nullptr)});
      out.double_points.push_back({xd, yd});
    }
    return out;
  }();
  return d;
}

const std::filesystem::path& one_variable_csv() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path f = tram_bench::folder() / "one_variable.csv";
    std::ofstream out(f);
    out << "X,Y\n";
    char line[64];
    // Six digits survive the trip through a double, so this prints the same digits that the
    // in-process points were read from.
    for (const auto& p : one_variable().double_points) {
      std::snprintf(line, sizeof line, "%.6g,%.6g\n", p[0], p[1]);
      out << line;
    }
    // The stream closes as the lambda returns, so the file is flushed before a caller gets its
    // path.
    return f;
  }();
  return file;
}

// The largest project's data as tramblex rank takes them.
const tram::RankingData& several_variables() {
  static const tram::RankingData d = [] {
    const tram::Project& p = tram_bench::largest();
    tram::RankingData out;
    for (const std::string& v : p.variables)
      out.variables.push_back(tram::cp437_to_utf8(v));
    out.dependent = tram::cp437_to_utf8(p.dependent);
    out.points = p.points;
    out.double_points = p.double_points;
    out.places = p.point_places;
    return out;
  }();
  return d;
}

void rank_one_variable(benchmark::State& state) {
  // Fetched before the loop, so making the points is not timed.
  const tram::RankingData& d = one_variable();
  for (auto _ : state) {
    tram::Ranking r = tram::rank_forms(d);
    benchmark::DoNotOptimize(r.candidates.data());
  }
}

void rank_several_variables(benchmark::State& state) {
  const tram::RankingData& d = several_variables();
  for (auto _ : state) {
    tram::Ranking r = tram::rank_forms(d);
    benchmark::DoNotOptimize(r.candidates.data());
  }
  // A further full search after the timed loop, made only to read its count of fits.
  state.counters["fits"] = static_cast<double>(tram::rank_forms(d).fits);
}

void refine_best_ten(benchmark::State& state) {
  const tram::RankingData& d = one_variable();
  // Ranked once outside the loop: an iteration times only the refinements, all ten together, or
  // fewer when there are fewer candidates.
  const tram::Ranking r = tram::rank_forms(d);
  for (auto _ : state) {
    for (std::size_t i = 0; i < 10 && i < r.candidates.size(); ++i) {
      tram::Refinement f = tram::refine_candidate(r.candidates[i], d);
      benchmark::DoNotOptimize(f.coefficients.data());
    }
  }
}

void rank_process(benchmark::State& state) {
  const std::string csv = one_variable_csv().string();
  for (auto _ : state)
    tram_bench::run_program(state, {TRAMBLEX, "rank", "--csv", csv, "--y", "Y", "--x", "X"});
}

void rank_refine_process(benchmark::State& state) {
  const std::string csv = one_variable_csv().string();
  for (auto _ : state) {
    // Unlike refine_best_ten, each iteration here includes the ranking as well as the refinement.
    tram_bench::run_program(
        state, {TRAMBLEX, "rank", "--csv", csv, "--y", "Y", "--x", "X", "--top", "10", "--refine"});
  }
}

// Initialising this constant runs the registrations before main, so the rows exist when the
// benchmarks are started.
const bool registered = [] {
  benchmark::RegisterBenchmark("rank/one_variable/in_process", rank_one_variable)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("rank/one_variable/tramblex_rank", rank_process)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("rank/largest/in_process", rank_several_variables)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("refine/best_ten/in_process", refine_best_ten)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("refine/best_ten/tramblex_rank_refine", rank_refine_process)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  return true;
}();

}  // namespace
