#pragma once
// TRAMSTAT.DAT: fixed records of 128 bytes, a 126-byte text and a 16-bit
// little-endian length. The main program writes it; modules only read it.

#include <cstdint>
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

  // The stamp of the state file that belongs to the block in use (see
  // session_files.h); a state file with another is refused when opened.
  // Empty: any state file is taken, as for a block made by hand.
  void expect_state_stamp(std::string stamp) { state_stamp_ = std::move(stamp); }
  const std::string& expected_state_stamp() const { return state_stamp_; }

 private:
  std::map<char, std::filesystem::path> folders_;
  std::string state_stamp_;
};

// The text of one record, by the length rule: the first L characters, all
// 126 when L is larger, none when L is 0 or negative.
std::string record_text(const std::uint8_t (&record)[kRecordSize]);

class StateFile {
 public:
  // Opens drive_letter's TRAMSTAT.DAT for reading; a missing file, one that
  // is not a regular file or too large, or one whose stamp is not the one
  // the drive map expects, is a PlatformError naming the drive name and
  // the real path. The file is read whole at once, so that it is never
  // held open and no later change can mix into what was read.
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
  std::string bytes_;
  bool open_ = false;
};

// The bytes of a whole state file: texts[n-1] in record n. Longer texts
// are cut at 126 characters.
std::string state_file_bytes(const std::vector<std::string>& texts);

// Writes a whole state file of these texts. Atomic, like the block.
void write_state_file(const std::filesystem::path& file, const std::vector<std::string>& texts);

}  // namespace tram
