#include "common/file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tram {

namespace fs = std::filesystem;

namespace {

std::string size_text(std::size_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string too_large(std::size_t limit) {
  return "is larger than " + size_text(limit) + ", more than a file of the suite may hold";
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Whether a regular file changed while it was read: its size or its times
// of change after the read differ from before it, or the bytes read are
// not its size. A writer at work between the two looks is seen by one of
// them (the times tick coarsely, so the sizes are compared as well).
bool changed_while_read(const struct stat& before, int fd, std::size_t bytes) {
  struct stat after {};
  if (::fstat(fd, &after) != 0) return true;
  const auto same_time = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return after.st_size != before.st_size || static_cast<std::uintmax_t>(after.st_size) != bytes ||
         !same_time(after.st_mtim, before.st_mtim) || !same_time(after.st_ctim, before.st_ctim);
}

constexpr const char* kChanged = "changed while it was read; read it again once it is written";

// Reads to the end, or until more than `limit` bytes have come; `expected`
// is room made at once.
FileText read_all(int fd, std::size_t limit, std::size_t expected = 0) {
  FileText out;
  out.text.reserve(std::min(expected, limit));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.fault = std::string("cannot be read: ") + std::strerror(errno);
      out.text.clear();
      return out;
    }
    if (n == 0) return out;
    if (out.text.size() + static_cast<std::size_t>(n) > limit) {
      out.fault = too_large(limit);
      out.text.clear();
      return out;
    }
    out.text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string temporary_prefix(const fs::path& file) {
  return "." + file.filename().string() + ".tmp-";
}

fs::path folder_of(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

[[noreturn]] void cannot_write(const fs::path& file, int error) {
  throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(error));
}

// Opens a new file exclusively: O_EXCL and O_NOFOLLOW never open what is there.
int create_exclusively(const fs::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Writes all of text to fd, flushes and closes it; on failure removes
// `path` and throws, naming `shown`.
void fill_and_close(int fd, const fs::path& path, const fs::path& shown, const std::string& text,
                    Durability durability = Durability::kSynced) {
  std::size_t done = 0;
  int error = 0;
  while (error == 0 && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (error == 0 && durability == Durability::kSynced && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    cannot_write(shown, error);
  }
}

void check_name(const fs::path& file) {
  if (!file_name_fault(file.native()).empty()) {
    throw std::runtime_error("cannot write a file whose name holds a NUL character");
  }
}

}  // namespace

std::string open_fault_reason(const std::string& fault) {
  const std::string plain = "cannot be read: ";
  return fault.rfind(plain, 0) == 0 ? fault.substr(plain.size()) : "it " + fault;
}

std::string file_name_fault(const std::string& name) {
  if (name.find('\0') != std::string::npos) return "the name holds a NUL character";
  return {};
}

namespace {

std::string cannot_read() {
  return std::string("cannot be read: ") + std::strerror(errno);
}

// The regular file open on fd, read whole; refused when it changed meanwhile.
FileText read_open_regular(int fd, std::size_t limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {{}, cannot_read()};
  if (S_ISDIR(st.st_mode)) return {{}, "is a folder, not a file"};
  if (!S_ISREG(st.st_mode)) return {{}, "is not a regular file (a device, a pipe or a socket)"};
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return {{}, too_large(limit)};
  // One byte more than the size lets the read find the end without a copy.
  FileText read = read_all(fd, limit, static_cast<std::size_t>(st.st_size) + 1);
  if (read && changed_while_read(st, fd, read.text.size())) return {{}, kChanged};
  return read;
}

// The path the system holds for an open descriptor.
std::optional<std::string> descriptor_path(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string path(4096, '\0');
  const ssize_t n = ::readlink(link, path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace

FileText read_regular_file(const fs::path& file, std::size_t limit) {
  if (std::string f = file_name_fault(file.native()); !f.empty()) return {{}, f};
  // Not blocking on open: a pipe without a writer would wait for ever.
  Descriptor d{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (d.fd < 0) return {{}, cannot_read()};
  return read_open_regular(d.fd, limit);
}

FileText read_file_beneath(const fs::path& folder, const std::string& relative, std::size_t limit) {
  if (std::string f = file_name_fault(folder.native() + relative); !f.empty()) return {{}, f};
  Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return {{}, cannot_read()};
  Descriptor d{::openat(dir.fd, relative.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (d.fd < 0) return {{}, cannot_read()};
  // Where the opened file lies, not where its name led a moment before.
  const auto inside = descriptor_path(dir.fd);
  const auto path = descriptor_path(d.fd);
  if (!inside || !path) return {{}, "cannot be read: where it lies cannot be told"};
  const std::string prefix = *inside == "/" ? *inside : *inside + "/";
  if (path->rfind(prefix, 0) != 0) {
    FileText out{{}, "leads out of the folder " + *inside + ", to " + *path};
    out.outside = *path;
    return out;
  }
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) return {{}, cannot_read()};
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
    return {{},
            "has other names (" + std::to_string(st.st_nlink - 1) +
                " hard links), which may lie outside the folder; use a copy of it"};
  }
  return read_open_regular(d.fd, limit);
}

FileText read_bounded_file(const fs::path& file, std::size_t limit) {
  if (std::string f = file_name_fault(file.native()); !f.empty()) return {{}, f};
  Descriptor d{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
  if (d.fd < 0) return {{}, cannot_read()};
  struct stat st {};
  if (::fstat(d.fd, &st) == 0 && S_ISDIR(st.st_mode)) return {{}, "is a folder, not a file"};
  FileText read = read_all(d.fd, limit);
  // A pipe is read as it comes; a regular file must not change meanwhile.
  if (read && S_ISREG(st.st_mode) && changed_while_read(st, d.fd, read.text.size())) {
    return {{}, kChanged};
  }
  return read;
}

FileText read_standard_input(std::size_t limit) {
  return read_all(STDIN_FILENO, limit);
}

fs::path write_temporary_beside(const fs::path& file, const std::string& text,
                                Durability durability) {
  check_name(file);
  std::random_device entropy;
  fs::path temporary;
  int fd = -1;
  // A fresh name each try, never one that is there.
  for (int attempt = 0; fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
    temporary =
        folder_of(file) / (temporary_prefix(file) + std::to_string(::getpid()) + "-" + suffix);
    fd = create_exclusively(temporary);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) cannot_write(file, errno);
  }
  fill_and_close(fd, temporary, file, text, durability);
  return temporary;
}

void write_new_file(const fs::path& file, const std::string& text, const fs::path& shown) {
  check_name(file);
  const fs::path& name = shown.empty() ? file : shown;
  const int fd = create_exclusively(file);
  if (fd < 0) cannot_write(name, errno);
  fill_and_close(fd, file, name, text);
  sync_folder(folder_of(file));
}

void commit_file(const fs::path& temporary, const fs::path& file, Durability durability) {
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    cannot_write(file, error);
  }
  if (durability == Durability::kSynced) sync_folder(folder_of(file));
}

void write_file_atomically(const fs::path& file, const std::string& text, Durability durability) {
  commit_file(write_temporary_beside(file, text, durability), file, durability);
}

void remove_stale_temporaries_in(const fs::path& folder,
                                 const std::function<bool(const std::string&)>& is_ours,
                                 OtherWriters others) {
  // The names write_temporary_beside gives: ".NAME.tmp-PID-SUFFIX".
  constexpr std::string_view kMark = ".tmp-";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::size_t mark = name.rfind(kMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) continue;
    const std::string rest = name.substr(mark + kMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash ||
        dash > 9 || !is_ours(name.substr(1, mark - 1))) {
      continue;
    }
    const long pid = std::stol(rest.substr(0, dash));
    if (pid == ::getpid()) continue;
    // Without the folder's lock a live process (or one not ours to ask
    // about) may still be writing.
    if (others == OtherWriters::kAlive &&
        (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) {
      continue;
    }
    ::unlink(it->path().c_str());  // the entry itself, a link included
  }
}

void remove_stale_temporaries(const fs::path& file, OtherWriters others) {
  const std::string own = file.filename().string();
  remove_stale_temporaries_in(
      folder_of(file), [&](const std::string& name) { return name == own; }, others);
}

void sync_folder(const fs::path& folder) {
  Descriptor d{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) ::fsync(d.fd);
}

WriteBehind::~WriteBehind() {
  if (writer_.joinable()) writer_.join();
}

void WriteBehind::start(const fs::path& file, std::string text) {
  finish();
  // The writer takes no signal: a handler of the caller's (a terminal put
  // back, a session ended) runs where the caller expects it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    writer_ = std::thread([this, file, text = std::move(text)] {
      try {
        remove_stale_temporaries(file);
        write_file_atomically(file, text);
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void WriteBehind::finish() {
  if (writer_.joinable()) writer_.join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace tram
