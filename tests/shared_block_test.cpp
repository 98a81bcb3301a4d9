/*
 * Checks a block of regression data through its JSON file form: writing it, reading it back, and
 * refusing damaged or oversized files. Blocks come from one hand-made sample, seeded random
 * generators and stored fixtures, and pass through two routes that must agree: a direct writer and
 * reader of the text, and a slower pair that goes through a JSON tree. Reals are compared by their
 * bits wherever NaN or the sign of zero matters. Tests that touch the disk work in a folder of
 * their own, while the others work on strings in memory.
 */
#include "common/shared_block.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/block_tree_text.h"
#include "tests/temp_folder.h"

#include "common/block_text.h"
#include "common/json_text.h"
#include "common/number_format.h"

namespace tram {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;

// Builds a block of 3 variables, 2 independents and 4 points whose values are awkward to write as
// text: thirds, tiny negatives, reals near the top of the range and a NaN. Several tests search
// its file text for exact pieces such as "continue_at": 340 or [0.1, so a changed value here has
// to be changed there too.
SharedBlock sample() {
  SharedBlock b = SharedBlock::sized(3, 2, 4);
  for (int i = 1; i <= 4; ++i) {
    b.transformed(1, i) = 0.1f * static_cast<float>(i);
    b.transformed(2, i) = 1.0f / 3.0f * static_cast<float>(i);
    b.transformed(3, i) = -1.0e-20f * static_cast<float>(i);
    b.original(1, i) = static_cast<float>(i);
    b.original(3, i) = 3.4e38f;
    // 16777217 is 2^24 + 1, which a float cannot hold. The literal itself rounds to 16777216, and
    // that is the number that reaches the file.
    b.fitted(i) = 16777217.0f;
  }
  b.coefficient(1) = 2.5f;
  // A NaN makes operator== on two otherwise equal blocks false, so tests that compare whole blocks
  // first put 0 in this coefficient on both sides.
  b.coefficient(3) = std::numeric_limits<float>::quiet_NaN();
  b.drive_letter = 'C';
  b.host_value = "LAST FILE";
  b.term_count = 7;
  b.continue_at = 340;
  b.printer_answer = "N";
  b.host_flag = -12;
  // 0.99999994 is the largest float below 1, so a writer that drops a digit would turn it into a
  // different real.
  b.correlation_r = 0.99999994f;
  b.return_code = 1;
  b.intercept_choice = "Z";
  b.host_extra = nlohmann::ordered_json::array({1, "two", 3.5});
  return b;
}

float from_bits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

// Random blocks with reals of every kind: any bit pattern, values below the
// normal range, integers beyond 2^24, zeros of both signs, NaN, infinities;
// texts and the main program's fields of every kind.
SharedBlock random_block(std::mt19937& rng) {
  // Gives 0 to n - 1, so n must be above 0. Each call advances the shared generator, so adding or
  // removing one changes every block drawn afterwards from the same seed.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto real = [&]() -> float {
    switch (pick(8)) {
      case 0:
        // The mask keeps the sign bit and the 23 fraction bits and clears the exponent, which
        // leaves a subnormal or a zero of either sign.
        return from_bits(rng() & 0x807FFFFFu);  // below the normal range
      case 1:
        // A 32-bit number shifted by up to 39 places can pass bit 63. In C++20 the shift then
        // wraps, so negative integers turn up here as well as large positive ones.
        return static_cast<float>(static_cast<std::int64_t>(rng()) << pick(40));
      case 2:
        return pick(2) ? 0.0f : -0.0f;
      case 3:
        // Only the one quiet NaN is drawn, because the file writes NaN as a bare word without its
        // payload bits. Another NaN pattern would not come back bit for bit.
        return pick(2) ? std::numeric_limits<float>::quiet_NaN()
                       : (pick(2) ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
      case 4:
        return static_cast<float>(pick(2000001) - 1000000) / 1000.0f;
      default: {
        // A raw pattern may be a NaN with some payload or an infinity. Both are replaced by 1.5,
        // since case 3 already supplies them in the form that survives a round trip.
        float x = from_bits(static_cast<std::uint32_t>(rng()));
        return std::isfinite(x) ? x : 1.5f;
      }
    }
  };
  // Draws 0 to 20 variables, and 20 is the most a block may have: 21 is refused on loading. The
  // counts below may also come out as 0, which covers empty arrays and columns.
  const int variables = pick(21);
  SharedBlock b = SharedBlock::sized(variables, pick(20), pick(40));
  for (auto* values : {&b.coefficients, &b.fitted_values})
    for (float& x : *values)
      x = real();
  for (auto* table : {&b.transformed_data, &b.original_data})
    for (auto& column : *table)
      for (float& x : column)
        x = real();
  b.drive_letter = static_cast<std::int16_t>('A' + pick(26));
  // 0..65535 less 32768 covers the whole signed 16-bit range, -32768 to 32767, so both ends can
  // occur.
  b.term_count = static_cast<std::int16_t>(pick(65536) - 32768);
  b.continue_at = static_cast<std::int16_t>(pick(65536) - 32768);
  b.host_flag = static_cast<std::int16_t>(pick(65536) - 32768);
  b.return_code = static_cast<std::int16_t>(pick(3));
  b.correlation_r = real();
  std::string text;
  // Up to five bytes from 1 to 255, so control characters, quotes and bytes above 127 all reach
  // the writer's escaping and character conversion. The text may also be empty, and then the
  // substr below gives an empty text too.
  for (int i = pick(6); i > 0; --i)
    text += static_cast<char>(1 + pick(255));  // NUL is no character of a text
  b.printer_answer = text;
  b.intercept_choice = text.substr(0, 1);
  // The host value can be of several JSON kinds, so each is drawn: a small integer, a double, a
  // text and a negative integer. The last reaches about -4.3e12, well outside 32 bits.
  switch (pick(4)) {
    case 0:
      b.host_value = pick(1000);
      break;
    case 1:
      // Scaling a 32-bit integer by a power of two is exact in a double, so this gives fractions
      // down to about 2^-79 with no rounding of their own.
      b.host_value = static_cast<double>(std::ldexp(static_cast<double>(rng()), -pick(80)));
      break;
    case 2:
      b.host_value = "FILE " + std::to_string(pick(100));
      break;
    default:
      b.host_value = -static_cast<std::int64_t>(rng()) * 1000;
      break;
  }
  // Mixes a number, a text whose tab must be escaped and an object holding a double, so that
  // nested values pass through the writer as well.
  b.host_extra = nlohmann::ordered_json::array(
      {pick(100), "x\ty", nlohmann::ordered_json::object({{"k", 0.1 * pick(9)}})});
  return b;
}

// Equal as the file holds them: every real's bits (NaN, -0 and +0 apart)
// and every other field.
void expect_same_block(const SharedBlock& a, const SharedBlock& b) {
  EXPECT_EQ(block_file_text(a), block_file_text(b));
  // Turns reals into their bit patterns, because == would call two NaNs different and -0 equal to
  // +0.
  const auto bits = [](const std::vector<float>& v) {
    std::vector<std::uint32_t> out;
    for (float x : v)
      out.push_back(std::bit_cast<std::uint32_t>(x));
    return out;
  };
  EXPECT_EQ(bits(a.coefficients), bits(b.coefficients));
  EXPECT_EQ(bits(a.fitted_values), bits(b.fitted_values));
  // The sizes must match before the loop indexes both tables. ASSERT leaves only this helper, so
  // the calling test goes on after the failure has been recorded.
  ASSERT_EQ(a.transformed_data.size(), b.transformed_data.size());
  for (std::size_t c = 0; c < a.transformed_data.size(); ++c)
    EXPECT_EQ(bits(a.transformed_data[c]), bits(b.transformed_data[c]));
  ASSERT_EQ(a.original_data.size(), b.original_data.size());
  for (std::size_t v = 0; v < a.original_data.size(); ++v)
    EXPECT_EQ(bits(a.original_data[v]), bits(b.original_data[v]));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.correlation_r),
            std::bit_cast<std::uint32_t>(b.correlation_r));
}

// Fixture that gives each test its own folder, since GoogleTest builds a new fixture object for
// every test. File names can therefore repeat from test to test without clashing.
class TempDir : public ::testing::Test {
 protected:
  void write(const fs::path& file, const std::string& text) {
    testing_support::write_text(file, text);
  }
  // Must stay declared before dir_: members are initialised in order of declaration, and dir_
  // takes its path from this one.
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
  // Works on copies so that the NaN can be set to 0 on both sides. After that, operator== covers
  // the remaining fields in one step.
  SharedBlock a = b, c = back;
  a.coefficient(3) = c.coefficient(3) = 0.0f;
  EXPECT_EQ(a, c);
  EXPECT_EQ(back.fitted(2), 16777217.0f);
  EXPECT_EQ(back.correlation_r, 0.99999994f);
}

// Collects the first quoted word of each line, which works because the writer puts each field on a
// line of its own. The order is more than a matter of looks: the direct reader does not take a
// block whose fields stand in another order.
TEST_F(BlockFile, FieldsStandInTheirFixedOrder) {
  save_block(sample(), dir_ / "block.json");
  std::ifstream in(dir_ / "block.json");
  std::string line;
  std::vector<std::string> keys;
  while (std::getline(in, line)) {
    const auto q = line.find('"');
    // For a line that starts with two spaces and "format", q is 2 and the closing quote is at 9,
    // so 9 - 2 - 1 = 6 characters are taken. Lines without a quote, such as the braces, are passed
    // over.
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
  // The second save meets a file already in place, so replacing one is covered as well as creating
  // one.
  save_block(sample(), dir_ / "block.json");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// What the suite writes it can read again: arrays longer than their counts
// are written at the counts (the rest is no module's, and would grow the
// file at each hand-over), and a text beyond a block file's size is
// refused before anything is written.
TEST_F(BlockFile, WhatIsWrittenIsBoundedAsTheReaderIs) {
  const SharedBlock exact = sample();
  SharedBlock longer = exact;
  for (auto* values : {&longer.coefficients, &longer.fitted_values})
    values->resize(values->size() + 1000, 0.5f);
  for (auto* table : {&longer.transformed_data, &longer.original_data}) {
    for (auto& column : *table)
      column.resize(column.size() + 1000, 0.25f);
    // One whole column beyond the counts, and longer than the others, to show that surplus columns
    // are dropped just like surplus elements.
    table->push_back(std::vector<float>(5000, 1.0f));
  }
  // Arrays longer than their counts are valid in memory; only shorter ones are refused. If this
  // did not hold, the comparisons below would test nothing.
  ASSERT_NO_THROW(longer.validate());
  EXPECT_EQ(block_file_text(longer), block_file_text(exact));
  save_block(longer, dir_ / "block.json");
  const SharedBlock back = load_block(dir_ / "block.json");
  EXPECT_EQ(block_file_text(back), block_file_text(exact));
  EXPECT_EQ(back.coefficients.size(), static_cast<std::size_t>(exact.variable_count));
  // One more than the variable count, because column 0 holds the constant.
  EXPECT_EQ(back.transformed_data.size(), static_cast<std::size_t>(exact.variable_count) + 1);

  // The main program's own fields are carried as they come; one too large
  // for a block file is refused, and the file in place stays.
  const std::string before = testing_support::read_text(dir_ / "block.json");
  SharedBlock huge = exact;
  // This text alone is as long as the limit, so with its quotes and the other fields the file must
  // exceed it.
  huge.host_value = std::string(kMaxInputFileSize, 'x');
  try {
    save_block(huge, dir_ / "block.json");
    // Reached only if the save did not throw. ADD_FAILURE records the failure without leaving the
    // test, so the checks on the old file still run.
    ADD_FAILURE() << "written";
  } catch (const BlockError& e) {
    EXPECT_NE(std::string(e.what()).find("more than the 64 MiB a block file may hold"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(testing_support::read_text(dir_ / "block.json"), before);
  // A default-constructed directory_iterator is the end, so this counts the entries. Just the
  // block is left, which shows that the refused save left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

// A writer that keeps the texts of the arrays from its last write writes,
// after any change, the bytes a fresh one writes: a changed element of each
// array, a sign of zero and a NaN (alike in value, not in text), counts
// that cut or grow the arrays, and the same block again.
TEST(BlockFileWriter, WritesAfterEachChangeWhatAFreshWriterWrites) {
  BlockFileWriter writer;
  SharedBlock b = sample();
  // The changes are applied in this order to the same block and add up, so some steps depend on
  // earlier ones: "that value back to 0" needs the -0 before it, and "a column less" needs the
  // column added just above.
  const std::vector<std::pair<const char*, std::function<void(SharedBlock&)>>> changes = {
      {"nothing", [](SharedBlock&) {}},
      {"a coefficient", [](SharedBlock& x) { x.coefficient(2) = 1.5f; }},
      {"a transformed value to -0", [](SharedBlock& x) { x.transformed(1, 2) = -0.0f; }},
      {"that value back to 0", [](SharedBlock& x) { x.transformed(1, 2) = 0.0f; }},
      {"an original value", [](SharedBlock& x) { x.original(2, 4) = 1e-45f; }},
      {"a fitted value to NaN",
       [](SharedBlock& x) { x.fitted(1) = std::numeric_limits<float>::quiet_NaN(); }},
      {"fewer points", [](SharedBlock& x) { x.point_count = 2; }},
      {"the points again", [](SharedBlock& x) { x.point_count = 4; }},
      {"a column more",
       [](SharedBlock& x) {
         // The count and both arrays must grow together, or the block would claim more than it
         // holds. The table already has columns 0 to 3, so the pushed one becomes column 4, with
         // one value for each of the 4 points.
         x.variable_count = 4;
         x.coefficients.push_back(7.0f);
         x.transformed_data.push_back({1.0f, 2.0f, 3.0f, 4.0f});
       }},
      {"a column less", [](SharedBlock& x) { x.variable_count = 3; }},
      {"a small field", [](SharedBlock& x) { x.continue_at = 99; }},
  };
  for (const auto& [what, change] : changes) {
    change(b);
    // block_file_text starts without any kept texts, so it serves as the reference for the writer
    // that has kept some.
    EXPECT_EQ(writer.text(b), block_file_text(b)) << "after " << what;
  }
}

// The writer must not create the folder itself: a mistyped path should end in an error, not in a
// block file where nobody looks for it.
TEST_F(BlockFile, SavingIntoAMissingFolderFailsAndWritesNothing) {
  EXPECT_THROW(save_block(sample(), dir_ / "nowhere" / "block.json"), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

// One way to damage a valid block: spoil edits the JSON tree of the sample in place, and
// message_part is a piece that the refusal must contain.
struct BadBlock {
  const char* what;
  std::function<void(nlohmann::ordered_json&)> spoil;
  const char* message_part;
};

TEST_F(BlockFile, BadBlocksAreRefusedWithOneLineNamingTheFault) {
  // Each case breaks one thing in an otherwise valid block. The sample has 4 points, so
  // point_count 5 exceeds its arrays, and erasing one element of a column leaves 3 where 4 are
  // needed.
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
    // A fresh tree for each case, so that the damage of one does not carry over into the next.
    auto j = block_to_json(sample());
    c.spoil(j);
    write(dir_ / "bad.json", j.dump());
    try {
      load_block(dir_ / "bad.json");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const BlockError& e) {
      const std::string m = e.what();
      // The message has to name the fault, stay on one line and name the file.
      EXPECT_NE(m.find(c.message_part), std::string::npos) << c.what << ": " << m;
      EXPECT_EQ(m.find('\n'), std::string::npos) << c.what;
      EXPECT_NE(m.find("bad.json"), std::string::npos) << c.what;
    }
  }
}

// Three stages at which loading can fail: the file cannot be opened, its text is cut off in the
// middle of an object, or it is valid JSON but not an object. Each must end in BlockError, not in
// an exception of the JSON library.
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
  // Replaces the first occurrence in a copy of the good text. If the piece is not there, the
  // expectation records which one, and replace then throws because npos is past the end.
  auto replaced = [&](const std::string& from, const std::string& to) {
    const auto at = good.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return std::string(good).replace(at, from.size(), to);
  };
  // Deep enough that a reader recursing once per level without a limit could exhaust the stack
  // instead of reporting an error.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // 18446744073709542276 is 2^64 - 9340; cast to a signed type it would become -9340 and pass a
  // 16-bit check, so the range must be tested first. In the nesting cases the block's object is
  // level 1 and the first bracket, at column 17, is level 2, so level 65 is at column 17 + 63 =
  // 80. The text after the NUL byte is built with an explicit length, since a plain C string would
  // end at that byte.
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
      // The last of two would be taken; text after a NUL byte would be dropped.
      {replaced("\"term_count\": 7,", "\"term_count\": 7, \"term_count\": 8,"),
       "the key \"term_count\" is given twice in one object"},
      {good + std::string("\0{\"format\": 1}", 15), "a NUL byte, which no file of the suite holds"},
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
      // rfind with position 0 can match only at the start, so this demands that the message begin
      // with the file's path.
      EXPECT_EQ(m.rfind("the block file " + (dir_ / "bad.json").string(), 0), 0u) << m;
      EXPECT_EQ(m.find('\n'), std::string::npos) << m;
      // The JSON library starts its own messages with this tag. They must be reworded before they
      // reach the user.
      EXPECT_EQ(m.find("json.exception"), std::string::npos) << m;
    }
  }
}

TEST_F(BlockFile, ValuesAtTheBoundsTravelUnchanged) {
  SharedBlock b = sample();
  b.continue_at = -32768;
  b.return_code = 32767;
  b.transformed(1, 1) = 1e-40f;  // below the normal range: fewer digits, same bits
  // The smallest single below zero, with just the lowest fraction bit set. A reader that flushes
  // subnormals to 0 would lose it.
  b.fitted(1) = -1.401298e-45f;
  // The shortest texts of the largest reals lie just beyond them.
  b.original(3, 1) = std::numeric_limits<float>::max();
  b.original(3, 2) = -std::numeric_limits<float>::max();
  nlohmann::ordered_json deep = nlohmann::ordered_json::array();
  // Starts from one list and wraps it once per pass. With a limit of 64 the loop runs 62 times and
  // gives 63 lists, and the block's object around them is the 64th level.
  for (int level = 2; level < kMaxJsonNesting; ++level)
    deep = nlohmann::ordered_json::array({deep});
  b.host_extra = deep;  // with the block's own object, as deep as a file may go
  save_block(b, dir_ / "block.json");
  const SharedBlock once = load_block(dir_ / "block.json");
  // Saves what was loaded, so that a drift which shows only on the second trip is caught. The two
  // files must also agree byte for byte.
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
  // Opening a pipe for reading normally waits for a writer, and none ever comes here. The loader
  // has to look at the kind of file first, or this test would hang.
  ASSERT_EQ(::mkfifo((dir_ / "fifo.json").c_str(), 0600), 0);
  { std::ofstream(dir_ / "huge.json") << "{"; }
  // One byte over the limit is the smallest size that must be refused.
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
      // Compares the whole message, not a part of it. For the missing file this includes the
      // system's own wording of the error.
      EXPECT_EQ(std::string(e.what()), "the block file " + (dir_ / name).string() + " " + message);
    }
  }
}

TEST_F(BlockFile, TemporaryFilesAreNewAndStaleOnesGo) {
  write(dir_ / "victim.txt", "KEEP");
  // Yields a process id that belongs to no running process. The child leaves by _exit so that it
  // runs none of the test program's exit handlers, and waitpid then reaps it: an unreaped child
  // still holds its id and would look alive.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string prefix = ".block.json.tmp-";
  // This name has our own process id but no random suffix, and it points at the victim file. A
  // writer that opened such a predictable name would write through the link and destroy the
  // victim's text.
  const fs::path planted = dir_ / (prefix + std::to_string(::getpid()));  // the name once used
  const fs::path stale_link = dir_ / (prefix + std::to_string(dead) + "-0000abcd");
  const fs::path stale_file = dir_ / (prefix + std::to_string(dead) + "-12345678");
  // The parent of this test is still running, so a temporary file under its id counts as in use
  // and must survive the clean-up.
  const fs::path live = dir_ / (prefix + std::to_string(::getppid()) + "-aaaaaaaa");
  fs::create_symlink(dir_ / "victim.txt", planted);
  fs::create_symlink(dir_ / "victim.txt", stale_link);
  write(stale_file, "half a block");
  write(live, "being written");
  // Saved twice, so that clean-up and the choice of a new temporary name are exercised with and
  // without a block already in place.
  save_block(sample(), dir_ / "block.json");
  save_block(sample(), dir_ / "block.json");
  EXPECT_EQ(read_text(dir_ / "victim.txt"), "KEEP");
  // symlink_status looks at the link itself. Following it would report a link left behind as gone
  // if its target had been deleted.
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

// Pins the exact text of single reals, then reads each one back through the cursor to show that no
// bit is lost.
TEST(BlockText, RealsAreWrittenAsTheJsonLibraryWritesTheirShortestDouble) {
  // The shortest text of the single, read as a double, in the library's
  // form: fixed from 10^-4 up to below 10^15, ".0" after an integer, two
  // exponent digits at least; the library's digits of that double, which
  // are not always the shortest; and the single's own value where its
  // shortest text, read as a double, would round to another single.
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"},
      {-2.5f, "-2.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {100.0f, "100.0"},
      {16777217.0f, "16777216.0"},
      {1099511627776.0f, "1099511627776.0"},  // 2^40: its text is the whole integer
      {1e15f, "1e+15"},
      {1e-4f, "0.0001"},
      {1e-5f, "1e-05"},
      {0.99999994f, "0.99999994"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {-std::numeric_limits<float>::denorm_min(), "-1e-45"},
      {from_bits(0x000048c6u), "2.6106000000000003e-41"},
      {from_bits(0x15ae43fdu), "7.038530691851209e-26"},
      {std::numeric_limits<float>::quiet_NaN(), "\"NaN\""},
      {std::numeric_limits<float>::infinity(), "\"Infinity\""},
      {-std::numeric_limits<float>::infinity(), "\"-Infinity\""},
  };
  for (const auto& [x, text] : cases) {
    std::string out;
    append_block_real(out, x);
    EXPECT_EQ(out, text);
    // And it reads back to the same bits.
    const std::string list = "[" + out + "]";
    BlockTextCursor in(list);
    std::vector<float> back;
    ASSERT_TRUE(in.reals(back)) << text;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back[0]), std::bit_cast<std::uint32_t>(x)) << text;
  }
}

TEST(BlockText, RealsOfEveryExponentAndPatternAreWrittenAsTheTreeWritesThem) {
  // Every 4093rd bit pattern, about a million reals across every exponent,
  // against the tree's text of the same reals.
  SharedBlock b;
  // The counter has 64 bits because the limit, 2^32, does not fit in 32: a 32-bit counter would
  // wrap and the loop would never end. The inner loop carries it on from batch to batch, so no
  // pattern is skipped or repeated.
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32);) {
    b.coefficients.clear();
    for (; bits < (std::uint64_t{1} << 32) && b.coefficients.size() < 8192; bits += 4093)
      b.coefficients.push_back(from_bits(static_cast<std::uint32_t>(bits)));
    // A batch holds at most 8192 reals, which fits the 16-bit count. The count must be set again
    // each time because the last batch is shorter.
    b.variable_count = static_cast<std::int16_t>(b.coefficients.size());  // the tree writes as many
    std::string text;
    append_block_reals(text, b.coefficients);
    ASSERT_EQ(text, block_to_json(b)["coefficients"].dump()) << "from bits " << bits;
  }
}

TEST(BlockText, NumbersAreReadAsTheJsonLibraryReadsThem) {
  // Random number texts of every length and exponent, some beyond the
  // ranges: taken alike, to the same bits, as the library's number read as
  // a double and then checked and rounded as the tree's reader does.
  std::mt19937 rng(99);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int n = 0; n < 20000; ++n) {
    std::string text = pick(2) ? "-" : "";
    // Up to 25 digits, more than a 64-bit integer can hold, so the reader cannot rely on gathering
    // them in one. With an exponent of at most 59 the value stays below 1e84, within a double's
    // range but often beyond a single's.
    const int whole = pick(4) == 0 ? 1 : 1 + pick(25);
    // JSON forbids leading zeros, so the first digit is drawn from 1 to 9 when more follow. A lone
    // digit may be 0.
    for (int k = 0; k < whole; ++k)
      text += static_cast<char>('0' + (k == 0 && whole > 1 ? 1 + pick(9) : pick(10)));
    if (pick(2)) {
      text += '.';
      for (int k = 1 + pick(25); k > 0; --k)
        text += static_cast<char>('0' + (pick(3) ? pick(10) : 0));
    }
    if (pick(2))
      text += std::string(pick(2) ? "e" : "E") + (pick(2) ? "-" : "") + std::to_string(pick(60));
    // Or the midpoint of two singles, an integer above 2^24, in the forms
    // that are read by a product, a quotient or from all digits: a double
    // off by one step would round it to the other single.
    if (n % 4 == 0) {
      // Setting bit 0 and bit 24 gives an odd integer between 2^24 and 2^25, where singles lie 2
      // apart. 16777217, for example, is halfway between 16777216 and 16777218 and must round to
      // the even one, 16777216; a double one step too high would give 16777218. The shift scales
      // the number and keeps it a midpoint.
      const auto midpoint = std::to_string(
          (static_cast<std::int64_t>(rng() % (1u << 24)) | 1 | (std::int64_t{1} << 24))
          << pick(14));
      // Five spellings of the same magnitude: appended zeros are undone by the exponent, and the
      // last form is negative.
      const std::string forms[] = {midpoint, midpoint + "000e-3", midpoint + ".0",
                                   midpoint + std::string(21, '0') + "e-21",
                                   "-" + midpoint + "0e-1"};
      text = forms[pick(5)];
    }
    SCOPED_TRACE(text);
    std::optional<float> expected;
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(text);
    const double d = j.get<double>();
    // Left empty when the library's number does not fit a single; the cursor must then refuse the
    // text as well.
    if (!single_input_fault(d)) expected = static_cast<float>(d);
    const std::string list = "[" + text + "]";
    BlockTextCursor in(list);
    std::vector<float> got;
    const bool taken = in.reals(got);
    ASSERT_EQ(taken, expected.has_value());
    if (taken) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[0]), std::bit_cast<std::uint32_t>(*expected));
    }
  }
}

TEST(BlockText, FilesAreWrittenByteForByteAsThroughTheTreeAndReadBackWhole) {
  // The sized(0, 0, 0) block covers empty arrays, which random drawing might not produce together.
  std::vector<SharedBlock> blocks = {sample(), SharedBlock::sized(0, 0, 0)};
  for (const char* fixture :
       {"regr-demo/block.json", "fore-demo/block.json", "atlas-demo/block.json", "view_block.json"})
    blocks.push_back(load_block(fs::path(TRAM_TEST_DATA) / fixture));
  std::mt19937 rng(20240611);
  for (int i = 0; i < 300; ++i)
    blocks.push_back(random_block(rng));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    const std::string text = block_file_text(blocks[i]);
    // Stops at the first difference, since reading back a wrongly written text would only add
    // failures that follow from it.
    ASSERT_EQ(text, testing_support::block_text_through_tree(blocks[i]));
    // What the writer gives, the reader of its shape takes.
    const std::optional<SharedBlock> fast = read_written_block(text);
    ASSERT_TRUE(fast.has_value());
    expect_same_block(*fast, blocks[i]);
    // The tree's reader gets the same text, so a mistake shared by the direct writer and its own
    // reader would still show.
    expect_same_block(parse_block_json(text, "the block"), blocks[i]);
  }
}

TEST(BlockText, LargeBlocksAreWrittenAndReadAsSmallOnes) {
  // Enough reals that their columns are written and read on several threads.
  std::mt19937 rng(7);
  // 21 columns of transformed data and 20 of original data, each with 3000 points, make 123000
  // reals.
  SharedBlock b = SharedBlock::sized(20, 19, 3000);
  for (auto* table : {&b.transformed_data, &b.original_data})
    for (auto& column : *table)
      for (float& x : column) {
        x = from_bits(static_cast<std::uint32_t>(rng()));
        if (std::isnan(x)) x = std::numeric_limits<float>::quiet_NaN();  // what "NaN" reads as
      }
  b.host_value = "LARGE";
  const std::string text = block_file_text(b);
  ASSERT_EQ(text, testing_support::block_text_through_tree(b));
  const std::optional<SharedBlock> fast = read_written_block(text);
  ASSERT_TRUE(fast.has_value());
  expect_same_block(*fast, b);
  // A fault in one column of many is found there.
  std::string spoilt = text;
  // Adds a number beyond the double range at the end of the column that closes first after the
  // middle of the text, so the fault lies far from both ends and among many good columns.
  spoilt.insert(spoilt.find("]", spoilt.size() / 2), ",1e400");
  EXPECT_FALSE(read_written_block(spoilt).has_value());
  EXPECT_THROW(parse_block(spoilt, "the block"), BlockError);
}

// Runs each text through the direct reader, the tree's reader and parse_block. The direct one may
// decline a valid block of another shape, but it must never take a text that the tree refuses or
// read a different value from it.
TEST(BlockText, BothReadersTakeOrRefuseEveryTextAlike) {
  const std::string good = block_file_text(sample());
  const std::string one_line = block_to_json(sample()).dump();
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // The first element of transformed_data[1], in its place.
  const std::string first = "[[1.0,1.0,1.0,1.0],[0.1,";
  auto element = [&](const std::string& text) {
    return replaced(good, first, "[[1.0,1.0,1.0,1.0],[" + text + ",");
  };
  // The block's own object counts as a level: 63 lists make 64 levels and are taken, 64 lists make
  // 65 and are refused.
  auto extra = [&](int levels) {
    return replaced(good, "\"host_extra\": [1,\"two\",3.5]",
                    "\"host_extra\": " + std::string(static_cast<std::size_t>(levels), '[') +
                        std::string(static_cast<std::size_t>(levels), ']'));
  };
  struct Case {
    const char* what;
    std::string text;
    bool fast;  // the reader of the written shape takes it
  };
  // Three groups: texts that both readers take, valid ones that only the tree takes, and ones that
  // both refuse. 3.4028235e38 lies just above the largest single but rounds back to it, while
  // 3.4028236e38 is past the halfway point to the next step and is refused. Likewise 1e-45 rounds
  // to the smallest single, and -1e-46 is nearer to 0.
  const Case cases[] = {
      {"as written", good, true},
      {"on one line", one_line, true},
      {"spaced", replaced(replaced(good, "[0.1,", "[ 0.1 ,\r\n\t"), "\": 7", "\" :\n7"), true},
      {"-0 is the integer 0", element("-0"), true},
      {"-0.0 is -0", element("-0.0"), true},
      {"E notation", element("2.5E-3"), true},
      {"exponent with a sign", element("1e+2"), true},
      {"integer beyond 64 bits", element("18446744073709551616"), true},
      {"integer below -2^63", element("-9223372036854775809"), true},
      {"long mantissa", element("0.1000000000000000055511151231257827021181583404541015625"), true},
      {"smallest single", element("1e-45"), true},
      {"largest single's shortest text", element("3.4028235e38"), true},
      {"NaN in place of a number", element("\"NaN\""), true},
      {"host_extra at the deepest", extra(63), true},
      // Valid blocks of another shape: read through the tree.
      {"fields in another order",
       replaced(good, "\"term_count\": 7,\n  \"point_count\": 4,",
                "\"point_count\": 4,\n  \"term_count\": 7,"),
       false},
      {"NaN with an escape", element("\"N\\u0061N\""), false},
      {"name with an escape", replaced(good, "\"coefficients\"", "\"\\u0063oefficients\""), false},
      {"format with an escape", replaced(good, "tram-block/1", "tram-block\\/1"), false},
      {"a field twice",
       replaced(good, "\"term_count\": 7,", "\"term_count\": 8,\"term_count\": 7,"), false},
      {"byte order mark", "\xEF\xBB\xBF" + good, false},
      // Refused by both.
      {"beyond the single range", element("3.4028236e38"), false},
      {"beyond the double range", element("1e400"), false},
      {"nearer 0 than a single", element("-1e-46"), false},
      {"nearer 0 than a double", element("1e-400"), false},
      {"leading zero", element("01"), false},
      {"point without digits", element("1."), false},
      {"no integer part", element(".5"), false},
      {"plus sign", element("+1"), false},
      {"exponent without digits", element("1e"), false},
      {"minus alone", element("-"), false},
      {"NaN bare", element("NaN"), false},
      {"nan as a text", element("\"nan\""), false},
      {"Infinity bare", element("Infinity"), false},
      {"null", element("null"), false},
      {"a list in a column", element("[1]"), false},
      {"empty element", element(""), false},
      {"two commas", replaced(good, "[0.1,", "[0.1,,"), false},
      {"trailing comma", replaced(good, "],\n  \"original_data\"", ",],\n  \"original_data\""),
       false},
      {"hexadecimal", element("0x10"), false},
      {"after the end", good + "x", false},
      {"no end", good.substr(0, good.size() - 2), false},
      {"host_extra too deep", extra(64), false},
      {"term_count beyond 16 bits", replaced(good, "\"term_count\": 7", "\"term_count\": 40000"),
       false},
      {"term_count a real", replaced(good, "\"term_count\": 7", "\"term_count\": 7.0"), false},
      {"NUL in a text",
       replaced(good, "\"printer_answer\": \"N\"", "\"printer_answer\": \"\\u0000\""), false},
      {"host_value a list", replaced(good, "\"LAST FILE\"", "[]"), false},
      {"point_count over the arrays", replaced(good, "\"point_count\": 4", "\"point_count\": 5"),
       false},
      {"unknown field", replaced(good, "\n}", ",\n  \"extra\": 1\n}"), false},
      {"not an object", "[" + good + "]", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<SharedBlock> fast = read_written_block(c.text);
    EXPECT_EQ(fast.has_value(), c.fast);
    std::optional<SharedBlock> tree;
    // Keeps the tree's message for the comparison below. It stays empty when the tree accepts the
    // text, so a parse_block that throws in that case fails the comparison too.
    std::string refusal;
    try {
      tree = parse_block_json(c.text, "the block file b.json");
    } catch (const BlockError& e) {
      refusal = e.what();
    }
    // Whatever the direct reader takes, the tree must take as well, with the same bits.
    if (fast) {
      ASSERT_TRUE(tree.has_value()) << refusal;
      expect_same_block(*fast, *tree);
    }
    // parse_block says what the tree's reader says.
    try {
      const SharedBlock b = parse_block(c.text, "the block file b.json");
      ASSERT_TRUE(tree.has_value()) << "parse_block took what the tree refuses: " << refusal;
      expect_same_block(b, *tree);
    } catch (const BlockError& e) {
      EXPECT_EQ(e.what(), refusal);
    }
  }
}

// Shows how the accessors' numbers map onto the vectors. Coefficients, points and original
// variables count from 1 and are stored one lower, whereas a transformed column keeps its number
// because column 0 exists.
TEST(SharedBlock, ElementsAreCountedFromOneAndChecked) {
  SharedBlock b = SharedBlock::sized(2, 1, 3);
  EXPECT_EQ(b.transformed(0, 3), 1.0f);  // column 0 is the constant
  b.coefficient(2) = 4.0f;
  EXPECT_EQ(b.coefficients[1], 4.0f);
  b.original(2, 1) = 9.0f;  // variable independent_count+1 is Y
  EXPECT_EQ(b.original_data[1][0], 9.0f);
  // The block has 2 variables, 1 independent and 3 points, so each call steps just outside one
  // bound, below 1 or one past the end. Without the check, index 0 would become -1 in the vector.
  EXPECT_THROW(b.coefficient(0), BlockError);
  EXPECT_THROW(b.coefficient(3), BlockError);
  EXPECT_THROW(b.transformed(3, 1), BlockError);
  EXPECT_THROW(b.transformed(1, 4), BlockError);
  EXPECT_THROW(b.original(0, 1), BlockError);
  EXPECT_THROW(b.fitted(0), BlockError);
}

// JSON text is UTF-8 while the block keeps single console bytes, so texts are converted both ways.
// The byte 0x9C must leave as U+00A3, which takes two bytes in UTF-8, and come back as the one
// byte it was.
TEST(SharedBlock, TextsTravelInTheConsoleCharacterSet) {
  SharedBlock b = SharedBlock::sized(1, 0, 0);
  b.printer_answer = std::string(1, static_cast<char>(0x9C));  // the pound sign in CP437
  const auto j = block_to_json(b);
  EXPECT_EQ(j["printer_answer"], "\u00a3");
  EXPECT_EQ(block_from_json(j).printer_answer, b.printer_answer);
}

}  // namespace
}  // namespace tram
