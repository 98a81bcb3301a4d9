#include "common/shared_block.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"

#include "common/json_text.h"

namespace tram {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;

SharedBlock sample() {
  SharedBlock b = SharedBlock::sized(3, 2, 4);
  for (int i = 1; i <= 4; ++i) {
    b.transformed(1, i) = 0.1f * static_cast<float>(i);
    b.transformed(2, i) = 1.0f / 3.0f * static_cast<float>(i);
    b.transformed(3, i) = -1.0e-20f * static_cast<float>(i);
    b.original(1, i) = static_cast<float>(i);
    b.original(3, i) = 3.4e38f;
    b.fitted(i) = 16777217.0f;
  }
  b.coefficient(1) = 2.5f;
  b.coefficient(3) = std::numeric_limits<float>::quiet_NaN();
  b.drive_letter = 'C';
  b.host_value = "LAST FILE";
  b.term_count = 7;
  b.continue_at = 340;
  b.printer_answer = "N";
  b.host_flag = -12;
  b.correlation_r = 0.99999994f;
  b.return_code = 1;
  b.intercept_choice = "Z";
  b.host_extra = nlohmann::ordered_json::array({1, "two", 3.5});
  return b;
}

class TempDir : public ::testing::Test {
 protected:
  void write(const fs::path& file, const std::string& text) {
    testing_support::write_text(file, text);
  }
  testing_support::TempFolder temp_;
  const fs::path dir_ = temp_.path();
};

using BlockFile = TempDir;

TEST_F(BlockFile, RoundTripKeepsEveryFieldBitForBit) {
  const SharedBlock b = sample();
  save_block(b, dir_ / "block.json");
  const SharedBlock back = load_block(dir_ / "block.json");
  // NaN never compares equal; look at it on its own, then compare the rest.
  EXPECT_TRUE(std::isnan(back.coefficient(3)));
  SharedBlock a = b, c = back;
  a.coefficient(3) = c.coefficient(3) = 0.0f;
  EXPECT_EQ(a, c);
  EXPECT_EQ(back.fitted(2), 16777217.0f);
  EXPECT_EQ(back.correlation_r, 0.99999994f);
}

TEST_F(BlockFile, FieldsStandInTheirFixedOrder) {
  save_block(sample(), dir_ / "block.json");
  std::ifstream in(dir_ / "block.json");
  std::string line;
  std::vector<std::string> keys;
  while (std::getline(in, line)) {
    const auto q = line.find('"');
    if (q != std::string::npos) keys.push_back(line.substr(q + 1, line.find('"', q + 1) - q - 1));
  }
  const std::vector<std::string> expected = {
      "format",           "coefficients",   "transformed_data", "original_data",
      "drive_letter",     "fitted_values",  "host_value",       "term_count",
      "point_count",      "variable_count", "continue_at",      "printer_answer",
      "host_flag",        "correlation_r",  "return_code",      "independent_count",
      "intercept_choice", "host_extra"};
  EXPECT_EQ(keys, expected);
}

TEST_F(BlockFile, SavingLeavesNoTemporaryFile) {
  save_block(sample(), dir_ / "block.json");
  save_block(sample(), dir_ / "block.json");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(BlockFile, SavingIntoAMissingFolderFailsAndWritesNothing) {
  EXPECT_THROW(save_block(sample(), dir_ / "nowhere" / "block.json"), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

struct BadBlock {
  const char* what;
  std::function<void(nlohmann::ordered_json&)> spoil;
  const char* message_part;
};

TEST_F(BlockFile, BadBlocksAreRefusedWithOneLineNamingTheFault) {
  const BadBlock cases[] = {
      {"point_count over the arrays", [](auto& j) { j["point_count"] = 5; }, "point_count 5"},
      {"variable_count 21", [](auto& j) { j["variable_count"] = 21; }, "variable_count 21"},
      {"drive_letter 47", [](auto& j) { j["drive_letter"] = 47; }, "drive_letter 47"},
      {"drive_letter 91", [](auto& j) { j["drive_letter"] = 91; }, "drive_letter 91"},
      {"16-bit range", [](auto& j) { j["term_count"] = 40000; }, "16-bit"},
      {"negative count", [](auto& j) { j["point_count"] = -1; }, "negative"},
      {"short column", [](auto& j) { j["transformed_data"][2].erase(0); }, "transformed_data[2]"},
      {"missing column", [](auto& j) { j["transformed_data"].erase(3); }, "transformed_data"},
      {"short original", [](auto& j) { j["original_data"][1].erase(0); }, "original_data[1]"},
      {"short fitted", [](auto& j) { j["fitted_values"].erase(0); }, "fitted_values"},
      {"short coefficients", [](auto& j) { j["coefficients"].erase(0); }, "coefficients"},
      {"text as number", [](auto& j) { j["point_count"] = "4"; }, "point_count is not an integer"},
      {"real too large", [](auto& j) { j["correlation_r"] = 1e39; }, "single-precision"},
      {"unknown field", [](auto& j) { j["extra"] = 1; }, "unknown field \"extra\""},
      {"missing field", [](auto& j) { j.erase("return_code"); }, "lacks the field \"return_code\""},
      {"wrong format", [](auto& j) { j["format"] = "tram-block/2"; }, "format"},
      {"array not array", [](auto& j) { j["fitted_values"] = 3; }, "fitted_values is not an array"},
  };
  for (const auto& c : cases) {
    auto j = block_to_json(sample());
    c.spoil(j);
    write(dir_ / "bad.json", j.dump());
    try {
      load_block(dir_ / "bad.json");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const BlockError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find(c.message_part), std::string::npos) << c.what << ": " << m;
      EXPECT_EQ(m.find('\n'), std::string::npos) << c.what;
      EXPECT_NE(m.find("bad.json"), std::string::npos) << c.what;
    }
  }
}

TEST_F(BlockFile, UnreadableOrMalformedFilesAreRefused) {
  EXPECT_THROW(load_block(dir_ / "missing.json"), BlockError);
  write(dir_ / "broken.json", "{\"format\": ");
  EXPECT_THROW(load_block(dir_ / "broken.json"), BlockError);
  write(dir_ / "list.json", "[1, 2]");
  EXPECT_THROW(load_block(dir_ / "list.json"), BlockError);
}

// Faults that a JSON value cannot show: the text itself is spoilt.
TEST_F(BlockFile, TextFaultsNameTheirPlaceOrTheRealValue) {
  const std::string good = block_file_text(sample());
  auto replaced = [&](const std::string& from, const std::string& to) {
    const auto at = good.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return std::string(good).replace(at, from.size(), to);
  };
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::pair<std::string, const char*> cases[] = {
      {replaced("\"continue_at\": 340", "\"continue_at\": 18446744073709542276"),
       "continue_at (18446744073709542276) is outside the 16-bit range -32768..32767"},
      {replaced("\"continue_at\": 340", "\"continue_at\": 100000000000000000000"),
       "continue_at (1e+20) is outside the 16-bit range"},
      {replaced("\"continue_at\": 340", "\"continue_at\": -32769"),
       "continue_at (-32769) is outside the 16-bit range"},
      {replaced("\"continue_at\": 340", "\"continue_at\": -9223372036854775808"),
       "continue_at (-9223372036854775808) is outside"},
      {replaced("\"continue_at\": 340", "\"continue_at\": 340.5"), "continue_at is not an integer"},
      {replaced("\"host_extra\": [1,\"two\",3.5]", "\"host_extra\": " + deep),
       "line 19, column 80: lists and objects are nested more than 64 levels deep"},
      {replaced("\"host_value\": \"LAST FILE\"", "\"host_value\": " + deep),
       "line 8, column 80: lists and objects are nested more than 64 levels deep"},
      {replaced("\"correlation_r\": 0.99999994", "\"correlation_r\": 1e400"),
       "column 20: the number 1e400 is beyond the single-precision range"},
      {replaced("\"correlation_r\": 0.99999994", "\"correlation_r\": 1e-50"),
       "correlation_r (1e-50) is nearer 0 than single precision holds"},
      // Found by fuzzing: a line end in a field's name made two lines.
      {replaced("\"original_data\"", "\"orig\\nal_data\""),
       "the block has an unknown field \"orig\\nal_data\""},
      {replaced("\"printer_answer\": \"N\"", "\"printer_answer\": \"N\\u0000\""),
       "printer_answer holds a NUL character"},
      {replaced("\"intercept_choice\": \"Z\"", "\"intercept_choice\": \"\\u0000\""),
       "intercept_choice holds a NUL character"},
      {replaced("\"term_count\": 7,", "\"term_count\": 7"),
       "is not valid JSON: line 10, column 15: syntax error while parsing object"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(message);
    write(dir_ / "bad.json", text);
    try {
      load_block(dir_ / "bad.json");
      ADD_FAILURE() << "accepted";
    } catch (const BlockError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find(message), std::string::npos) << m;
      EXPECT_EQ(m.rfind("the block file " + (dir_ / "bad.json").string(), 0), 0u) << m;
      EXPECT_EQ(m.find('\n'), std::string::npos) << m;
      EXPECT_EQ(m.find("json.exception"), std::string::npos) << m;
    }
  }
}

TEST_F(BlockFile, ValuesAtTheBoundsTravelUnchanged) {
  SharedBlock b = sample();
  b.continue_at = -32768;
  b.return_code = 32767;
  b.transformed(1, 1) = 1e-40f;  // below the normal range: fewer digits, same bits
  b.fitted(1) = -1.401298e-45f;
  // The shortest texts of the largest reals lie just beyond them.
  b.original(3, 1) = std::numeric_limits<float>::max();
  b.original(3, 2) = -std::numeric_limits<float>::max();
  nlohmann::ordered_json deep = nlohmann::ordered_json::array();
  for (int level = 2; level < kMaxJsonNesting; ++level)
    deep = nlohmann::ordered_json::array({deep});
  b.host_extra = deep;  // with the block's own object, as deep as a file may go
  save_block(b, dir_ / "block.json");
  const SharedBlock once = load_block(dir_ / "block.json");
  save_block(once, dir_ / "again.json");
  const SharedBlock twice = load_block(dir_ / "again.json");
  for (const SharedBlock* back : {&once, &twice}) {
    EXPECT_TRUE(std::isnan(back->coefficient(3)));
    SharedBlock x = b, y = *back;
    x.coefficient(3) = y.coefficient(3) = 0.0f;
    EXPECT_EQ(x, y);
  }
  EXPECT_EQ(read_text(dir_ / "block.json"), read_text(dir_ / "again.json"));
}

TEST_F(BlockFile, OnlyRegularFilesWithinTheLimitAreRead) {
  fs::create_directories(dir_ / "folder.json");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.json").c_str(), 0600), 0);
  { std::ofstream(dir_ / "huge.json") << "{"; }
  fs::resize_file(dir_ / "huge.json", kMaxInputFileSize + 1);  // sparse: no time to write
  const std::pair<const char*, const char*> cases[] = {
      {"folder.json", "is a folder, not a file"},
      {"fifo.json", "is not a regular file (a device, a pipe or a socket)"},
      {"huge.json", "is larger than 64 MiB, more than a file of the suite may hold"},
      {"missing.json", "cannot be read: No such file or directory"},
  };
  for (const auto& [name, message] : cases) {
    try {
      load_block(dir_ / name);
      ADD_FAILURE() << name << " accepted";
    } catch (const BlockError& e) {
      EXPECT_EQ(std::string(e.what()), "the block file " + (dir_ / name).string() + " " + message);
    }
  }
}

TEST_F(BlockFile, TemporaryFilesAreNewAndStaleOnesGo) {
  write(dir_ / "victim.txt", "KEEP");
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string prefix = ".block.json.tmp-";
  const fs::path planted = dir_ / (prefix + std::to_string(::getpid()));  // the name once used
  const fs::path stale_link = dir_ / (prefix + std::to_string(dead) + "-0000abcd");
  const fs::path stale_file = dir_ / (prefix + std::to_string(dead) + "-12345678");
  const fs::path live = dir_ / (prefix + std::to_string(::getppid()) + "-aaaaaaaa");
  fs::create_symlink(dir_ / "victim.txt", planted);
  fs::create_symlink(dir_ / "victim.txt", stale_link);
  write(stale_file, "half a block");
  write(live, "being written");
  save_block(sample(), dir_ / "block.json");
  save_block(sample(), dir_ / "block.json");
  EXPECT_EQ(read_text(dir_ / "victim.txt"), "KEEP");
  EXPECT_FALSE(fs::exists(fs::symlink_status(stale_link)));
  EXPECT_FALSE(fs::exists(stale_file));
  EXPECT_TRUE(fs::exists(live));  // its process may still be writing
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(load_block(dir_ / "block.json").host_value, "LAST FILE");
  // Nothing else was left beside the block.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"victim.txt", "block.json", planted.filename().string(),
                                          live.filename().string()}));
}

TEST(SharedBlock, ElementsAreCountedFromOneAndChecked) {
  SharedBlock b = SharedBlock::sized(2, 1, 3);
  EXPECT_EQ(b.transformed(0, 3), 1.0f);  // column 0 is the constant
  b.coefficient(2) = 4.0f;
  EXPECT_EQ(b.coefficients[1], 4.0f);
  b.original(2, 1) = 9.0f;  // variable independent_count+1 is Y
  EXPECT_EQ(b.original_data[1][0], 9.0f);
  EXPECT_THROW(b.coefficient(0), BlockError);
  EXPECT_THROW(b.coefficient(3), BlockError);
  EXPECT_THROW(b.transformed(3, 1), BlockError);
  EXPECT_THROW(b.transformed(1, 4), BlockError);
  EXPECT_THROW(b.original(0, 1), BlockError);
  EXPECT_THROW(b.fitted(0), BlockError);
}

TEST(SharedBlock, TextsTravelInTheConsoleCharacterSet) {
  SharedBlock b = SharedBlock::sized(1, 0, 0);
  b.printer_answer = std::string(1, static_cast<char>(0x9C));  // the pound sign in CP437
  const auto j = block_to_json(b);
  EXPECT_EQ(j["printer_answer"], "\u00a3");
  EXPECT_EQ(block_from_json(j).printer_answer, b.printer_answer);
}

}  // namespace
}  // namespace tram
