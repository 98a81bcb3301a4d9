#pragma once
// The printer of a run: raw bytes appended to a file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace tram {

// The outcomes planned for the next printer writes (--printer-fault): each
// write takes the next one, 0 for success; after the list every write works.
class PlannedFaults {
 public:
  explicit PlannedFaults(std::vector<int> faults = {}) : faults_(std::move(faults)) {}
  int next() { return next_ < faults_.size() ? faults_[next_++] : 0; }

 private:
  std::vector<int> faults_;
  std::size_t next_ = 0;
};

// The printer's bytes as a person reads them in a text file: UTF-8 lines,
// control codes removed (an escape with the character after it), trailing
// blanks dropped. A double-width text (after character 14, to the line's
// end) stands in the middle of the room it takes on paper, so that what
// the printer centres stays centred.
std::string printer_text(std::string_view bytes);

// The fault a printer reports when its output cannot be taken: a printer
// file that cannot be written is that printer, and goes through the
// console's printer-error dialog like any other fault.
inline constexpr int kPrinterWriteFault = 57;

// The printer: appends raw bytes to a file; planned faults come first. The
// file is opened at each write as every output is (never through a link);
// a write that fails prints nothing, says why on standard error (once for
// the same reason) and reports kPrinterWriteFault.
class FilePrinter : public Printer {
 public:
  FilePrinter(std::optional<std::filesystem::path> file, std::vector<int> faults);
  int send(const std::string& bytes) override;

 private:
  // Appends the bytes; "" when done, else why not.
  std::string append(const std::string& bytes);

  std::optional<std::filesystem::path> file_;
  PlannedFaults faults_;
  std::string last_reason_;
};

}  // namespace tram
