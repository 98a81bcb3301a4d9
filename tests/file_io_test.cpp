#include "common/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"

namespace tram {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_text;

// A file rewritten again and again while it is read, between two texts of
// different lengths: every read gives a state the file was in (empty after
// the truncation, a part of one text on its way in, a whole text), or says
// that the file changed; never a text that spans a change, mixed or cut off
// where the file never stood.
TEST(FileIo, AFileChangedWhileItIsReadIsRefused) {
  TempFolder temp;
  const fs::path file = temp / "data.csv";
  std::string texts[2];
  for (int line = 0; line < 25000; ++line) {
    texts[0] += std::to_string(1111111 + line % 7) + "\n";
    texts[1] += std::to_string(2222 + line % 5) + "\n";
  }
  write_text(file, texts[0]);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int n = 1; !stop; ++n) {
      const std::string& text = texts[n % 2];
      const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) continue;
      if (::write(fd, text.data(), text.size()) < 0) stop = true;
      ::close(fd);
    }
  });
  const auto a_state = [&](const std::string& text) {
    return texts[0].compare(0, text.size(), text) == 0 ||
           texts[1].compare(0, text.size(), text) == 0;
  };
  int states = 0, refused = 0, spanning = 0;
  for (int round = 0; round < 300; ++round) {
    const FileText read = read_regular_file(file);
    if (!read) {
      EXPECT_EQ(read.fault, "changed while it was read; read it again once it is written");
      ++refused;
    } else if (a_state(read.text)) {
      ++states;
    } else {
      ++spanning;
    }
  }
  stop = true;
  writer.join();
  EXPECT_EQ(spanning, 0) << states << " states of the file, " << refused << " refused";
}

// A file whose size says otherwise than what was read is no file at rest:
// a file of the system's that makes its text as it is read (size 0, text
// after all) stands here for a file that grew or shrank during the read.
TEST(FileIo, AFileWhoseSizeIsNotWhatWasReadIsRefused) {
  const FileText read = read_regular_file("/proc/self/status");
  EXPECT_FALSE(read);
  EXPECT_EQ(read.fault, "changed while it was read; read it again once it is written");
  EXPECT_EQ(read.text, "");
}

// A file that does not change is read whole, by both readers.
TEST(FileIo, AFileAtRestIsReadWhole) {
  TempFolder temp;
  const std::string text(200000, 'x');
  write_text(temp / "f", text);
  EXPECT_EQ(read_regular_file(temp / "f").text, text);
  EXPECT_EQ(read_bounded_file(temp / "f", 1 << 20).text, text);
  EXPECT_EQ(read_file_beneath(temp.path(), "f").text, text);
}

// Writes behind the caller land in order, each whole; a failure is thrown
// at the next start or at the finish, and the object never leaves a write
// running.
TEST(FileIo, WritesBehindLandInOrderAndTheirFailuresAreThrown) {
  TempFolder temp;
  const fs::path file = temp / "block.json";
  {
    WriteBehind behind;
    behind.start(file, "first");
    behind.start(file, "second");
    behind.finish();
    EXPECT_EQ(testing_support::read_text(file), "second");
    behind.start(file, "third");
  }
  EXPECT_EQ(testing_support::read_text(file), "third");
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), {}), 1);

  WriteBehind behind;
  behind.start(temp / "missing" / "block.json", "lost");
  EXPECT_THROW(behind.finish(), std::runtime_error);
  EXPECT_NO_THROW(behind.finish());  // thrown once
  behind.start(temp / "missing" / "block.json", "lost");
  EXPECT_THROW(behind.start(file, "fourth"), std::runtime_error);
  EXPECT_EQ(testing_support::read_text(file), "third");
}

}  // namespace
}  // namespace tram
