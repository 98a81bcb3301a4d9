#pragma once
// One writer at a time in a folder: a lock file in it (".tramblex.lock"),
// locked with flock for as long as the run writes there and holding the
// process id of the run that has it. A second run waits a moment, then
// says which process has the folder. The lock file goes when the run ends;
// one that a killed run left is taken over (its lock went with the process).

#include <chrono>
#include <filesystem>
#include <string>

namespace tram {

inline constexpr const char* kLockFileName = ".tramblex.lock";
// How long a second run waits: a preparation takes well under it.
inline constexpr std::chrono::milliseconds kLockWait{2000};

class FolderLock {
 public:
  // Throws std::runtime_error with one line when the folder cannot be
  // locked, or another process still has it after `wait`.
  explicit FolderLock(const std::filesystem::path& folder,
                      std::chrono::milliseconds wait = kLockWait);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  std::filesystem::path file_;
  int fd_ = -1;
};

}  // namespace tram
