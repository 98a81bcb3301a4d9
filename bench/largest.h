#pragma once
// The largest data set a project may hold (32767 points, 19 variables and
// Y, 20 transformed columns), made once a run in a folder of the run's own.

#include <filesystem>
#include <string>
#include <vector>

#include "host/project.h"
#include "host/session.h"

namespace benchmark {
class State;
}

namespace tram_bench {

inline constexpr int kPoints = 32767;
inline constexpr int kIndependent = 19;

// The folder of this run's files, removed at the end of the run.
const std::filesystem::path& folder();
// The project file (its CSV file beside it), the project read from it, and
// its session as tramblex prepares it.
const std::filesystem::path& largest_project();
const tram::Project& largest();
const tram::Session& largest_session();

// Runs a program to its end through the launcher (standard input from
// `keys`, else /dev/null; its output thrown away): its wall time is the
// iteration's (manual time), the peak memory of its largest run goes to
// the counter peak_MiB.
void run_program(benchmark::State& state, const std::vector<std::string>& command,
                 const std::filesystem::path& keys = {});

}  // namespace tram_bench
