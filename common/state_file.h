#pragma once
// TRAMSTAT.DAT: fixed records of 128 bytes, a 126-byte text and a 16-bit
// little-endian length. The main program writes it; modules only read it.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tram {

constexpr int kRecordSize = 128;
constexpr int kTextSize = 126;
inline constexpr const char* kStateFileName = "TRAMSTAT.DAT";

// Which folder stands for which drive letter; unmapped letters mean the
// working folder. A letter only ever selects a folder: no path is built
// from anything else.
class DriveMap {
 public:
  void map(char letter, std::filesystem::path folder);  // letter A-Z, any case
  std::filesystem::path folder(char letter) const;
  bool maps(char letter) const;  // whether the letter has a folder of its own
  // "B:TRAMSTAT.DAT" for the person; the real file for the machine.
  static std::string display_name(char letter, const std::string& file);
  std::filesystem::path real_path(char letter, const std::string& file) const;

 private:
  std::map<char, std::filesystem::path> folders_;
};

// The text of one record, by the length rule: the first L characters, all
// 126 when L is larger, none when L is 0 or negative.
std::string record_text(const std::uint8_t (&record)[kRecordSize]);

class StateFile {
 public:
  // Opens drive_letter's TRAMSTAT.DAT for reading; a missing file is a
  // PlatformError naming the drive name and the real path.
  StateFile(const DriveMap& drives, int drive_letter);
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  // Record n (from 1); a record beyond the end is a PlatformError.
  std::string read(int n);
  void close();

 private:
  std::string display_;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

// Writes a whole state file: texts[n-1] into record n. Longer texts are
// cut at 126 characters. Atomic, like the block.
void write_state_file(const std::filesystem::path& file, const std::vector<std::string>& texts);

}  // namespace tram
