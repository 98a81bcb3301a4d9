#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "common/message_text.h"

namespace tram {

namespace fs = std::filesystem;

namespace {

// The process id the holder wrote, "" while it has written none.
std::string holder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  return pid.find_first_not_of("0123456789") == std::string::npos ? pid : std::string();
}

}  // namespace

FolderLock::FolderLock(const fs::path& folder, std::chrono::milliseconds wait)
    : file_((folder.empty() ? fs::path(".") : folder) / kLockFileName) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const std::string shown = one_line(folder.empty() ? std::string(".") : folder.string());
  for (;;) {
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      throw std::runtime_error("cannot lock the folder " + shown + ": " + std::strerror(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The file may have gone (its holder ended) between the open and the
      // lock: only the lock of the file that stands there counts.
      struct stat held {
      }, there{};
      if (::fstat(fd, &held) == 0 && ::lstat(file_.c_str(), &there) == 0 &&
          held.st_ino == there.st_ino && held.st_dev == there.st_dev) {
        const std::string pid = std::to_string(::getpid());
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) >= 0) {
          fd_ = fd;
          return;
        }
      }
      ::close(fd);
      continue;
    }
    const int error = errno;
    const std::string pid = holder(fd);
    ::close(fd);
    if (error != EWOULDBLOCK) {
      throw std::runtime_error("cannot lock the folder " + shown + ": " + std::strerror(error));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw std::runtime_error("the folder " + shown + " is in use by another run (process " +
                               (pid.empty() ? std::string("unknown") : pid) +
                               "); try again when it has ended");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

FolderLock::~FolderLock() {
  // Gone while still locked, so that no one takes a lock on a file no longer there.
  ::unlink(file_.c_str());
  ::close(fd_);
}

}  // namespace tram
