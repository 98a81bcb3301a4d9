/*
 * These tests pin down how fixed-size records are written to and read from the state file, and
 * when opening one is refused. Each test puts a file in a temporary folder, either through
 * write_state_file or as hand-built bytes, and reads it back through a StateFile opened by drive
 * letter. The DriveMap supplies the folder and the expected stamp, so both must be set before the
 * StateFile is constructed. Refusals are expected as PlatformError.
 */
#include "common/state_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"

#include "common/front_end.h"
#include "common/session_files.h"

namespace tram {
namespace {

namespace fs = std::filesystem;

// One raw record: text bytes then the length field, as the main program writes it.
std::string raw_record(const std::string& text, int length) {
  std::string r(kRecordSize, '#');  // filler after the text must be ignored
  // The count replaced equals the length of the text put in, so the record keeps its size; a
  // longer text is cut instead of running into the length field.
  r.replace(0, std::min<std::size_t>(text.size(), kTextSize), text.substr(0, kTextSize));
  // Going through 16 bits unsigned makes the shift below yield a plain high byte: -1 becomes
  // 0xFFFF, stored as FF FF, and 200 becomes C8 00, low byte first.
  const auto l = static_cast<std::uint16_t>(static_cast<std::int16_t>(length));
  r[126] = static_cast<char>(l & 0xFF);
  r[127] = static_cast<char>(l >> 8);
  return r;
}

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override { drives_.map('B', dir_); }
  void write_raw(const std::string& bytes) {
    testing_support::write_text(dir_ / kStateFileName, bytes);
  }
  testing_support::TempFolder temp_;
  // Initialised from temp_, so it must stay declared after it.
  const fs::path dir_ = temp_.path();
  DriveMap drives_;
};

// A stored length below zero reads as empty, and one above 126 is held to 126; in between it
// decides how much of the text counts, so "LABELXYZ" with 5 gives "LABEL".
TEST_F(StateFileTest, LengthRuleTable) {
  const std::string text126(kTextSize, 'L');
  struct Case {
    std::string text;
    int length;
    std::string expected;
  };
  const Case cases[] = {
      {"LABEL", 5, "LABEL"},     {"LABELXYZ", 5, "LABEL"}, {"IGNORED", 0, ""},
      {text126, 126, text126},   {text126, 127, text126},  {text126, 200, text126},
      {text126, 32767, text126}, {"NEGATIVE", -1, ""},     {"NEGATIVE", -32768, ""},
  };
  std::string bytes;
  for (const Case& c : cases)
    bytes += raw_record(c.text, c.length);
  write_raw(bytes);
  StateFile file(drives_, 'B');
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Records are numbered from 1, hence case 0 is record 1.
    EXPECT_EQ(file.read(static_cast<int>(i) + 1), cases[i].expected)
        << "length " << cases[i].length;
  }
}

TEST_F(StateFileTest, RecordsAreReadByNumberInAnyOrder) {
  std::vector<std::string> texts;
  for (int n = 1; n <= 61; ++n)
    texts.push_back("RECORD " + std::to_string(n));
  write_state_file(dir_ / kStateFileName, texts);
  // The size leaves no room for a header or trailer, so a record's place follows from its number
  // alone.
  EXPECT_EQ(fs::file_size(dir_ / kStateFileName), 61u * kRecordSize);
  StateFile file(drives_, 'B');
  EXPECT_EQ(file.read(23), "RECORD 23");
  // Going back from 23 to 21 fails if the reader merely moves forward.
  EXPECT_EQ(file.read(21), "RECORD 21");
  EXPECT_EQ(file.read(61), "RECORD 61");
  file.close();
  EXPECT_THROW(file.read(1), PlatformError);
}

TEST_F(StateFileTest, WriterCutsLongTextsAt126) {
  write_state_file(dir_ / kStateFileName, {std::string(200, 'x'), ""});
  StateFile file(drives_, 'B');
  EXPECT_EQ(file.read(1), std::string(126, 'x'));
  EXPECT_EQ(file.read(2), "");
}

TEST_F(StateFileTest, MissingFileNamesTheDriveAndThePath) {
  try {
    StateFile file(drives_, 'B');
    FAIL() << "opened a missing file";
  } catch (const PlatformError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("B:TRAMSTAT.DAT"), std::string::npos) << m;
    EXPECT_NE(m.find((dir_ / kStateFileName).string()), std::string::npos) << m;
  }
}

TEST_F(StateFileTest, ShortOrMissingRecordsAreReported) {
  // One whole record plus 100 bytes: record 2 begins but is cut short, and record 3 lies wholly
  // past the end.
  write_raw(raw_record("ONE", 3) + std::string(100, ' '));
  StateFile file(drives_, 'B');
  EXPECT_EQ(file.read(1), "ONE");
  for (int n : {2, 3, 0, -1}) {
    try {
      file.read(n);
      // Unlike FAIL, this doesn't leave the test, so the remaining numbers are still tried.
      ADD_FAILURE() << "record " << n << " was read";
    } catch (const PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find("B:TRAMSTAT.DAT"), std::string::npos);
    }
  }
}

TEST_F(StateFileTest, DriveLettersSelectMappedFoldersOnly) {
  write_state_file(dir_ / kStateFileName, {"ON B"});
  fs::create_directories(dir_ / "a");
  write_state_file(dir_ / "a" / kStateFileName, {"ON A"});
  // Mapped in lower case and opened below as 'A': the case of the letter makes no difference.
  drives_.map('a', dir_ / "a");
  EXPECT_EQ(StateFile(drives_, 'A').read(1), "ON A");
  // 66 is the character code of 'B'.
  EXPECT_EQ(StateFile(drives_, 66).read(1), "ON B");
  EXPECT_EQ(DriveMap::display_name('A', kStateFileName), "A:TRAMSTAT.DAT");
  EXPECT_EQ(DriveMap().folder('C'), fs::path("."));  // unmapped: the working folder
  EXPECT_TRUE(drives_.maps('b'));
  EXPECT_FALSE(drives_.maps('C'));
  // 47 is the code of '/', which is no drive letter, so both opening and mapping it throw.
  EXPECT_THROW(StateFile(drives_, 47), PlatformError);
  EXPECT_THROW(drives_.map('/', "/"), PlatformError);
}

TEST_F(StateFileTest, TheBlocksStampDecidesWhichFileIsTaken) {
  write_state_file(dir_ / kStateFileName, {"THIS SESSION"});
  const std::string stamp = state_file_stamp(state_file_bytes({"THIS SESSION"}));
  // The stamp is held by the drive map, so it applies to each StateFile opened from here on, until
  // it is replaced.
  drives_.expect_state_stamp(stamp);
  EXPECT_EQ(StateFile(drives_, 'B').read(1), "THIS SESSION");
  write_state_file(dir_ / kStateFileName, {"ANOTHER SESSION"});
  try {
    StateFile file(drives_, 'B');
    FAIL() << "took the state file of another session";
  } catch (const PlatformError& e) {
    EXPECT_EQ(std::string(e.what()), "B:TRAMSTAT.DAT (" + (dir_ / kStateFileName).string() +
                                         ") is not the state file of this block: the session "
                                         "was prepared again or its preparation did not "
                                         "finish; prepare it again");
  }
  drives_.expect_state_stamp("");  // a block without a stamp takes any
  EXPECT_EQ(StateFile(drives_, 'B').read(1), "ANOTHER SESSION");
}

TEST_F(StateFileTest, OnlyARegularFileIsOpened) {
  fs::create_directories(dir_ / kStateFileName);
  EXPECT_THROW(StateFile(drives_, 'B'), PlatformError);
  fs::create_directories(dir_ / "c");
  // Without the pipe the open would fail for a missing file instead, so the test stops here if it
  // can't be made. It needs its own folder because a directory already holds the name on B.
  ASSERT_EQ(::mkfifo((dir_ / "c" / kStateFileName).c_str(), 0600), 0);
  drives_.map('C', dir_ / "c");
  try {
    StateFile file(drives_, 'C');  // a pipe without a writer: refused, not waited on
    FAIL() << "opened a pipe";
  } catch (const PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("C:TRAMSTAT.DAT"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tram
