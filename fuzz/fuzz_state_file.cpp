// The state-file reader: any bytes give each record's text by the length
// rule, or a PlatformError for a record beyond the end; the stamp decides
// which file is taken.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/front_end.h"
#include "common/session_files.h"
#include "common/state_file.h"
#include "fuzz/private_folder.h"

namespace {

using tram::fuzzing::PrivateFolder;

[[noreturn]] void finding(const char* what, int record) {
  std::fprintf(stderr, "%s (record %d)\n", what, record);
  PrivateFolder::remove();
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Written plainly: the reader is what is tried, not the writer's flushes.
  std::ofstream(PrivateFolder::path() / tram::kStateFileName, std::ios::binary | std::ios::trunc)
      << bytes;
  tram::DriveMap drives;
  drives.map('B', PrivateFolder::path());
  drives.expect_state_stamp(tram::state_file_stamp(bytes));
  tram::StateFile file(drives, 'B');
  const int records = static_cast<int>(size / tram::kRecordSize);
  for (int n = 0; n <= records + 1; ++n) {
    try {
      const std::string text = file.read(n);
      if (n < 1 || n > records) finding("a record beyond the file was read", n);
      const auto* r = data + static_cast<std::size_t>(n - 1) * tram::kRecordSize;
      const auto length = static_cast<std::int16_t>(r[126] | (r[127] << 8));
      const std::size_t expected = length <= 0 ? 0 : length > 126 ? 126 : length;
      if (text.size() != expected || std::memcmp(text.data(), r, expected) != 0) {
        finding("a record's text is not what the length rule gives", n);
      }
    } catch (const tram::PlatformError&) {
      if (n >= 1 && n <= records) finding("a record within the file was refused", n);
    }
  }
  file.close();
  drives.expect_state_stamp(tram::state_file_stamp(bytes + "x"));
  try {
    tram::StateFile other(drives, 'B');
    finding("a state file of another stamp was taken", 0);
  } catch (const tram::PlatformError&) {
  }
  return 0;
}
