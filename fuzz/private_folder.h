#pragma once
// A folder of a harness's own for the files its inputs need, in memory
// where there is a memory file system: made at the first use, removed when
// the run ends (also when a finding stops it). A run stopped otherwise (a
// timeout, a kill) cannot remove its folder; the next run removes those of
// runs whose process is gone, by the process id in their names.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace tram::fuzzing {

class PrivateFolder {
 public:
  static const std::filesystem::path& path() { return instance().path_; }
  static void remove() {
    std::error_code ignored;
    std::filesystem::remove_all(instance().path_, ignored);
  }

 private:
  static constexpr const char* kPrefix = "tram-fuzz-";

  PrivateFolder() {
    const std::filesystem::path parent =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    remove_dead(parent);
    std::string pattern = (parent / (kPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~PrivateFolder() { remove(); }

  static PrivateFolder& instance() {
    static PrivateFolder folder;  // destroyed, and so removed, at the end of the run
    return folder;
  }

  // The folders "tram-fuzz-PID-XXXXXX" of processes that are gone.
  static void remove_dead(const std::filesystem::path& parent) {
    const std::string prefix = kPrefix;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const std::string rest = name.substr(prefix.size());
      const std::size_t dash = rest.find('-');
      if (dash == 0 || dash > 9 || rest.find_first_not_of("0123456789") != dash ||
          rest.size() != dash + 7) {
        continue;
      }
      const long pid = std::stol(rest.substr(0, dash));
      if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
  }

  std::filesystem::path path_;
};

}  // namespace tram::fuzzing
