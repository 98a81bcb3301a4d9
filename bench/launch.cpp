// launch REPORT COMMAND [ARG...]: runs COMMAND and writes to REPORT its
// wall time in nanoseconds, its peak resident memory in KiB and its exit
// status. The benchmark starts programs through this small process, since a
// child started from the benchmark itself would count the benchmark's own
// memory as its peak.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  timespec start{};
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) return 127;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 127;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double ns = static_cast<double>(end.tv_sec - start.tv_sec) * 1e9 +
                    static_cast<double>(end.tv_nsec - start.tv_nsec);
  std::FILE* report = std::fopen(argv[1], "w");
  if (!report) return 2;
  std::fprintf(report, "%.0f %ld %d\n", ns, usage.ru_maxrss,
               WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return std::fclose(report) == 0 ? 0 : 2;
}
