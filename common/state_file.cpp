/*
 * Resolves drive letters to folders, and reads and builds the fixed-size text records of the state
 * file. The StateFile constructor gets its path from a DriveMap, loads the content and compares
 * its stamp before any record can be asked for. After that, read cuts records out of memory and
 * record_text decodes them, reversing the layout that state_file_bytes produces.
 */
#include "common/state_file.h"

#include <cerrno>
#include <cstring>

#include "common/file_io.h"
#include "common/front_end.h"
#include "common/session_files.h"

namespace tram {

namespace {

char upper_letter(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') {
    throw PlatformError(std::string("a drive is a letter A-Z, not \"") + letter + "\"");
  }
  return letter;
}

}  // namespace

void DriveMap::map(char letter, std::filesystem::path folder) {
  folders_[upper_letter(letter)] = std::move(folder);
}

std::filesystem::path DriveMap::folder(char letter) const {
  const auto it = folders_.find(upper_letter(letter));
  return it == folders_.end() ? std::filesystem::path(".") : it->second;
}

bool DriveMap::maps(char letter) const {
  return folders_.count(upper_letter(letter)) != 0;
}

std::string DriveMap::display_name(char letter, const std::string& file) {
  return std::string(1, letter) + ":" + file;
}

std::filesystem::path DriveMap::real_path(char letter, const std::string& file) const {
  return folder(letter) / file;
}

std::string record_text(const std::uint8_t (&record)[kRecordSize]) {
  // The low byte comes first. A high byte of 0x80 or more makes the 16-bit value negative, which
  // counts as an empty text.
  const auto length = static_cast<std::int16_t>(record[126] | (record[127] << 8));
  if (length <= 0) return {};  // the main program never writes a negative length
  const int n = length > kTextSize ? kTextSize : length;
  return std::string(reinterpret_cast<const char*>(record), static_cast<std::size_t>(n));
}

StateFile::StateFile(const DriveMap& drives, int drive_letter) {
  // Checked while still an int: 322, for example, would narrow to 'B' in the cast below. Lower
  // case is refused here, though DriveMap itself accepts it.
  if (drive_letter < 'A' || drive_letter > 'Z') {
    throw PlatformError("drive_letter " + std::to_string(drive_letter) + " names no drive");
  }
  const char letter = static_cast<char>(drive_letter);
  display_ = DriveMap::display_name(letter, kStateFileName);
  path_ = drives.real_path(letter, kStateFileName);
  FileText read = read_regular_file(path_);
  if (!read) {
    throw PlatformError("cannot open " + display_ + " (" + path_.string() +
                        "): " + open_fault_reason(read.fault));
  }
  const std::string& expected = drives.expected_state_stamp();
  // Compared before the text is moved into bytes_. An empty expected stamp skips the comparison.
  if (!expected.empty() && state_file_stamp(read.text) != expected) {
    throw PlatformError(display_ + " (" + path_.string() +
                        ") is not the state file of this block: the session was prepared again "
                        "or its preparation did not finish; prepare it again");
  }
  bytes_ = std::move(read.text);
  open_ = true;
}

StateFile::~StateFile() {
  close();
}

std::string StateFile::read(int n) {
  if (!open_) throw PlatformError(display_ + " is not open");
  const auto size = static_cast<long long>(bytes_.size());
  // Widened before multiplying, so a large n cannot overflow. With 300 bytes, record 2 ends at 256
  // and is readable; record 3 would need 384 and is refused.
  if (n < 1 || static_cast<long long>(n) * kRecordSize > size) {
    throw PlatformError("record " + std::to_string(n) + " of " + display_ + " (" + path_.string() +
                        ") is missing or incomplete");
  }
  std::uint8_t record[kRecordSize];
  std::memcpy(record, bytes_.data() + static_cast<std::size_t>(n - 1) * kRecordSize, kRecordSize);
  return record_text(record);
}

void StateFile::close() {
  // Harmless when repeated, as when the destructor follows an explicit close; a later read throws.
  open_ = false;
  bytes_.clear();
}

std::string state_file_bytes(const std::vector<std::string>& texts) {
  std::string bytes;
  for (const std::string& text : texts) {
    // Starting from 128 spaces pads short texts. The replacement swaps n characters for n, so the
    // length bytes stay at 126 and 127; a text of 300 characters is stored with length 126.
    std::string record(kRecordSize, ' ');
    const std::size_t n = std::min<std::size_t>(text.size(), kTextSize);
    record.replace(0, n, text.substr(0, n));
    record[126] = static_cast<char>(n & 0xFF);
    record[127] = static_cast<char>((n >> 8) & 0xFF);
    bytes += record;
  }
  return bytes;
}

void write_state_file(const std::filesystem::path& file, const std::vector<std::string>& texts) {
  remove_stale_temporaries(file);
  write_file_atomically(file, state_file_bytes(texts));
}

}  // namespace tram
