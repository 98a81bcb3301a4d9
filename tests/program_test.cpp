#include "platform/program.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"
#include "tests/window_capture.h"

#include "common/shared_block.h"
#include "common/state_file.h"

namespace tram {
namespace {

namespace fs = std::filesystem;

TEST(CommandLine, CommonOptions) {
  const CommonOptions o = parse_common_options({"--block",
                                                "b.json",
                                                "--drive",
                                                "b=/tmp/x",
                                                "--drive=C=/tmp/y",
                                                "--keys",
                                                "-",
                                                "--dump",
                                                "d",
                                                "--printer",
                                                "p.out",
                                                "--printer-fault",
                                                "27,0,3",
                                                "--scale",
                                                "3",
                                                "--png-scale",
                                                "4",
                                                "project.json",
                                                "--work",
                                                "w"},
                                               {"--work"});
  EXPECT_EQ(o.block, fs::path("b.json"));
  EXPECT_EQ(o.drives.folder('B'), fs::path("/tmp/x"));
  EXPECT_EQ(o.drives.folder('C'), fs::path("/tmp/y"));
  EXPECT_EQ(o.drives.folder('D'), fs::path("."));
  EXPECT_EQ(o.keys, fs::path("-"));
  EXPECT_EQ(o.printer_faults, (std::vector<int>{27, 0, 3}));
  EXPECT_EQ(o.scale, 3);
  EXPECT_EQ(o.png_scale, 4);
  EXPECT_EQ(o.arguments, std::vector<std::string>{"project.json"});
  EXPECT_EQ(o.extra.at("--work"), "w");
  EXPECT_FALSE(wants_window(o));  // a key script means headless
}

TEST(CommandLine, FaultsAreOneClearLine) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--colour", "3"}, "unknown option --colour"},
      {{"--block"}, "--block needs a value"},
      {{"--drive", "BB=/x"}, "--drive wants L=DIR"},
      {{"--drive", "1=/x"}, "--drive wants L=DIR"},
      {{"--drive", "B="}, "--drive wants L=DIR"},
      {{"--display", "tty"}, "--display is headless or window"},
      {{"--printer-fault", "27,x"}, "--printer-fault wants a whole number"},
      {{"--scale", "0"}, "--scale wants a whole number from 1 to 16"},
      {{"--png-scale", "17"}, "--png-scale wants a whole number from 1 to 16"},
      {{"--png-scale", "2x"}, "--png-scale wants a whole number from 1 to 16"},
  };
  for (const auto& [args, message] : cases) {
    try {
      parse_common_options(args);
      ADD_FAILURE() << message << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

class ProbeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "b");
    write_state_file(dir_ / "b" / kStateFileName, {"HELLO FROM B"});
    block_ = SharedBlock::sized(2, 1, 3);
    block_.drive_letter = 'B';
    save_block(block_, dir_ / "block.json");
  }
  static std::string read(const fs::path& p) { return testing_support::read_text(p); }
  // Runs the probe with the keys and extra options; returns its exit status.
  int run(const std::string& keys, const std::string& options = "") {
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << keys;
    const std::string command = std::string("cd '") + dir_.string() + "' && '" + PROBE_PROGRAM +
                                "' --block block.json --drive B=b --keys keys.txt --dump dumps " +
                                options + " 2>stderr.txt";
    const int status = std::system(command.c_str());
    stderr_ = read(dir_ / "stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int dump_count() const {
    int n = 0;
    if (!fs::exists(dir_ / "dumps")) return 0;
    for (const auto& e : fs::directory_iterator(dir_ / "dumps"))
      n += e.path().extension() == ".txt";
    return n;
  }
  testing_support::TempFolder temp_;
  const fs::path dir_ = temp_.path();
  SharedBlock block_;
  std::string stderr_;
};

TEST_F(ProbeRun, HandOverWritesTheBlockAndTheLastDump) {
  EXPECT_EQ(run("x17\n", "--printer out.prn --printer-fault 27"), 0) << stderr_;
  EXPECT_EQ(stderr_, "");
  const SharedBlock after = load_block(dir_ / "block.json");
  EXPECT_EQ(after.return_code, 17);
  EXPECT_EQ(after.continue_at, 27);  // the planned fault
  EXPECT_EQ(after.term_count, 0);
  EXPECT_EQ(read(dir_ / "out.prn"), "Q\r\n");
  EXPECT_EQ(dump_count(), 3);  // the key, the answer, the hand-over
  EXPECT_EQ(read(dir_ / "dumps" / "0001.txt").substr(0, 12), "HELLO FROM B");
  EXPECT_NE(read(dir_ / "dumps" / "0003.txt").find("N? 17"), std::string::npos);
}

TEST_F(ProbeRun, KeysRunningOutGiveALastDumpAndExit3) {
  const std::string before = read(dir_ / "block.json");
  EXPECT_EQ(run("x1"), 3);
  EXPECT_EQ(dump_count(), 2);
  EXPECT_EQ(read(dir_ / "block.json"), before);
  EXPECT_NE(stderr_.find("key script ended"), std::string::npos);
}

TEST_F(ProbeRun, PrintScreenPicturesAtThePngScale) {
  // The same screen each run: 320 x 200 by default, each pixel 3 x 3 with
  // --png-scale 3, saved in the working folder.
  ASSERT_EQ(run("<PrtSc>x17\n"), 0) << stderr_;
  const RgbImage plain = read_png_image(dir_ / "prtsc-0001.png");
  EXPECT_EQ(plain.width, 320);
  EXPECT_EQ(plain.height, 200);
  save_block(block_, dir_ / "block.json");
  ASSERT_EQ(run("<PrtSc>x17\n", "--png-scale 3"), 0) << stderr_;
  const RgbImage large = read_png_image(dir_ / "prtsc-0002.png");
  EXPECT_EQ(large.width, 960);
  EXPECT_EQ(large.height, 600);
  EXPECT_EQ(describe_difference(large, scaled_up(plain, 3)), "");
}

TEST_F(ProbeRun, BadBlocksAndScriptsExit2WithOneLineAndWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(SharedBlock&)> spoil;
    std::string keys;
    std::string options;
    const char* message;
  };
  const Case cases[] = {
      {"point_count over the arrays", [](SharedBlock& b) { b.point_count = 4; }, "x1\n", "",
       "point_count 4"},
      {"variable_count 21", [](SharedBlock& b) { b.variable_count = 21; }, "x1\n", "",
       "variable_count 21"},
      {"drive_letter 47", [](SharedBlock& b) { b.drive_letter = 47; }, "x1\n", "",
       "drive_letter 47"},
      {"unknown key", [](SharedBlock&) {}, "x<F99>", "", "unknown key <F99>"},
      {"unknown option", [](SharedBlock&) {}, "x1\n", "--fast", "unknown option --fast"},
      {"missing state file", [](SharedBlock& b) { b.drive_letter = 'C'; }, "x1\n",
       "--drive C=nowhere", "C:TRAMSTAT.DAT"},
  };
  for (const Case& c : cases) {
    SharedBlock b = block_;
    c.spoil(b);
    // Write the spoiled block without the checks of save_block's reader.
    nlohmann::ordered_json j = block_to_json(b);
    std::ofstream(dir_ / "block.json") << j.dump();
    const std::string before = read(dir_ / "block.json");
    fs::remove_all(dir_ / "dumps");
    EXPECT_EQ(run(c.keys, c.options), 2) << c.what;
    EXPECT_NE(stderr_.find(c.message), std::string::npos) << c.what << ": " << stderr_;
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << c.what << ": " << stderr_;
    EXPECT_EQ(read(dir_ / "block.json"), before) << c.what;
  }
}

// --help and --version need no block and end at once with status 0.
TEST(ProgramHelp, HelpAndVersionExitZeroWithoutABlock) {
  testing_support::TempFolder temp;
  const struct {
    const char* option;
    const char* expected;
  } cases[] = {
      {"--help", "usage: probe_module --block FILE [options]"},
      {"-h", "--printer-fault LIST"},
      {"--version", "probe_module (TRAM curve-fitting suite) "},
  };
  for (const auto& c : cases) {
    const std::string command = std::string("'") + PROBE_PROGRAM + "' " + c.option + " >'" +
                                (temp.path() / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.option;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.option;
    const std::string out = testing_support::read_text(temp.path() / "out.txt");
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.option << ": " << out;
  }
}

}  // namespace
}  // namespace tram
