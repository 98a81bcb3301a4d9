#include "platform/file_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "common/cp437.h"
#include "common/message_text.h"

namespace tram {

namespace fs = std::filesystem;

namespace {

constexpr char kDoubleWidth = 14;
constexpr char kEscape = 27;

bool is_control(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// One printed line, without its line end.
std::string line_text(std::string_view line) {
  std::string single;  // the text before the double width, control codes gone
  std::string wide;    // the text after it
  bool double_width = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == kEscape) {
      ++i;  // and the code it brings
    } else if (c == kDoubleWidth) {
      double_width = true;
    } else if (!is_control(c)) {
      (double_width ? wide : single) += c;
    }
  }
  if (!wide.empty()) single += std::string(wide.size() / 2, ' ') + wide;
  single.erase(single.find_last_not_of(' ') + 1);
  return cp437_to_utf8(single);
}

}  // namespace

std::string printer_text(std::string_view bytes) {
  std::string out;
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", from), bytes.size());
    out += line_text(bytes.substr(from, end - from)) + "\n";
    from = end;
    if (from < bytes.size()) {
      // CR LF, or a CR or an LF alone, ends one line.
      from += bytes.compare(from, 2, "\r\n") == 0 ? 2 : 1;
    }
  }
  return out;
}

FilePrinter::FilePrinter(std::optional<fs::path> file, std::vector<int> faults)
    : file_(std::move(file)), faults_(std::move(faults)) {}

int FilePrinter::send(const std::string& bytes) {
  if (const int fault = faults_.next(); fault != 0) return fault;
  if (!file_) return 0;
  const std::string reason = append(bytes);
  if (reason.empty()) {
    last_reason_.clear();
    return 0;
  }
  // The person learns why once; the console shows the printer's fault.
  if (reason != last_reason_) {
    std::cerr << one_line("cannot write the printer file " + file_->string() + ": " + reason)
              << "\n";
  }
  last_reason_ = reason;
  return kPrinterWriteFault;
}

std::string FilePrinter::append(const std::string& bytes) {
  // Opened as every output is: never through a link, never waiting on a pipe.
  const int fd =
      ::open(file_->c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    return errno == ELOOP ? "it is a link, and the printer file is not written through one"
                          : std::strerror(errno);
  }
  struct stat st {};
  std::string reason;
  if (::fstat(fd, &st) != 0) reason = std::strerror(errno);
  if (reason.empty() && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
    reason = "it is not a regular file";
  }
  for (std::size_t done = 0; reason.empty() && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) reason = n < 0 ? std::strerror(errno) : "nothing was written";
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // A failed write printed nothing: what went in of it goes again, so that
  // the retry does not print it twice.
  if (!reason.empty() && S_ISREG(st.st_mode)) {
    const int cut = ::ftruncate(fd, st.st_size);
    (void)cut;  // nothing more can be done for a file that takes nothing
  }
  if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
  return reason;
}

}  // namespace tram
