#include "platform/file_printer.h"

#include <fstream>

#include "common/front_end.h"

namespace tram {

namespace fs = std::filesystem;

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
