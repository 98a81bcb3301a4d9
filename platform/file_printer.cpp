#include "platform/file_printer.h"

#include <algorithm>
#include <fstream>

#include "common/cp437.h"
#include "common/front_end.h"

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
  std::ofstream out(*file_, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) throw PlatformError("cannot write the printer file " + file_->string());
  return 0;
}

}  // namespace tram
