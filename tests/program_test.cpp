/*
 * Tests the command line of a module program and how it starts, hands over and fails. Option
 * parsing is called directly; the other tests start the probe program through the shell and judge
 * it from outside, by exit status, standard error, the block file, dumps and pictures. The probe
 * shows the first text of the state file, waits for a key, reads a number into return_code, and
 * stores the results of two printed lines in continue_at and term_count. A successful run rewrites
 * block.json, so tests that run again save the block first where they need a known start.
 */
#include "platform/program.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/temp_folder.h"
#include "tests/window_capture.h"

#include "common/session_files.h"
#include "common/shared_block.h"
#include "common/state_file.h"

namespace tram {
namespace {

namespace fs = std::filesystem;

// The value of an option may follow as the next argument or after an equals sign, so
// "--drive=C=/tmp/y" is split at its first one. Drive letters are accepted in lower case, and a
// drive that was not named is the current folder. The second parameter lists further options that
// take a value; these end up in `extra`, while words that belong to no option go to `arguments`.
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
  EXPECT_EQ(chosen_display(o), Display::kHeadless);  // a key script means headless
}

// A drive needs exactly one letter and a folder that is not empty, and both scales run from 1 to
// 16. A number must fill its whole argument, so "2x" is refused and not read as 2.
TEST(CommandLine, FaultsAreOneClearLine) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--colour", "3"}, "unknown option --colour"},
      {{"--block"}, "--block needs a value"},
      {{"--drive", "BB=/x"}, "--drive wants L=DIR"},
      {{"--drive", "1=/x"}, "--drive wants L=DIR"},
      {{"--drive", "B="}, "--drive wants L=DIR"},
      {{"--display", "tty"}, "--display is headless, window or terminal"},
      {{"--printer-fault", "27,x"}, "--printer-fault wants a whole number"},
      {{"--scale", "0"}, "--scale wants a whole number from 1 to 16"},
      {{"--png-scale", "17"}, "--png-scale wants a whole number from 1 to 16"},
      {{"--png-scale", "2x"}, "--png-scale wants a whole number from 1 to 16"},
  };
  for (const auto& [args, message] : cases) {
    try {
      parse_common_options(args);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << message << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

// Gives each test a fresh folder with a state file, a block and room for the probe's output. The
// probe runs as a separate process, so files and the exit status are the only things it shares
// with the test.
class ProbeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "b");
    write_state_file(dir_ / "b" / kStateFileName, {"HELLO FROM B"});
    // The last argument makes room for 3 points, which is why a point_count of 4 is refused
    // further down.
    block_ = SharedBlock::sized(2, 1, 3);
    // Must name the drive that run() maps to the folder b, since the probe looks for its state
    // file on the block's drive.
    block_.drive_letter = 'B';
    save_block(block_, dir_ / "block.json");
  }
  static std::string read(const fs::path& p) { return testing_support::read_text(p); }
  // Runs the probe with the keys and extra options; returns its exit status.
  int run(const std::string& keys, const std::string& options = "") {
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the shell starts.
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << keys;
    // The probe starts inside the test folder, so the relative names here and in `options` land
    // there; PROBE_PROGRAM must be a path that still works after the cd. The options are left
    // unquoted so that a test can pass several words or a redirection.
    const std::string command = std::string("cd '") + dir_.string() + "' && '" + PROBE_PROGRAM +
                                "' --block block.json --drive B=b --keys keys.txt --dump dumps " +
                                options + " 2>stderr.txt";
    const int status = std::system(command.c_str());
    stderr_ = read(dir_ / "stderr.txt");
    // WEXITSTATUS means something only after a normal exit; -1 cannot be mistaken for a real
    // status, which is 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Counts only the .txt dumps, and gives 0 when the probe never created the folder.
  int dump_count() const {
    int n = 0;
    if (!fs::exists(dir_ / "dumps")) return 0;
    for (const auto& e : fs::directory_iterator(dir_ / "dumps"))
      n += e.path().extension() == ".txt";
    return n;
  }
  // Must stay declared before dir_, whose initializer asks it for the path; members are
  // initialized in the order of their declaration.
  testing_support::TempFolder temp_;
  const fs::path dir_ = temp_.path();
  // The block as SetUp saved it. Running the probe changes only the file, so saving this again
  // restores the start.
  SharedBlock block_;
  std::string stderr_;
};

TEST_F(ProbeRun, HandOverWritesTheBlockAndTheLastDump) {
  // "x" satisfies the wait for a key and "17" with Enter answers the number. The fault 27 is meant
  // for the first printed line: that call returns 27 and its "P" is lost, while the second returns
  // 0 and prints "Q".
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

// "x" is used by the wait and "1" by the number, but the Enter is missing, so the script ends in
// the middle of the answer. The hand-over is never reached, and the block must stay as it was,
// byte for byte.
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
  // The first run has written its results into the block; both runs should start from the same
  // one.
  save_block(block_, dir_ / "block.json");
  ASSERT_EQ(run("<PrtSc>x17\n", "--png-scale 3"), 0) << stderr_;
  // The second run must not overwrite the first picture, so it takes the next number.
  const RgbImage large = read_png_image(dir_ / "prtsc-0002.png");
  EXPECT_EQ(large.width, 960);
  EXPECT_EQ(large.height, 600);
  // An empty description means no difference: the large picture is the plain one with its pixels
  // repeated, not a smoothed copy.
  EXPECT_EQ(describe_difference(large, scaled_up(plain, 3)), "");
}

TEST_F(ProbeRun, BadBlocksAndScriptsExit2WithOneLineAndWriteNothing) {
  // `spoil` damages a copy of the good block, and `message` is a part of the expected line. Cases
  // whose fault lies in the keys or options leave the block alone.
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
    // Read after the spoiled block is written, so the comparison below shows whether the probe
    // touched the file.
    const std::string before = read(dir_ / "block.json");
    fs::remove_all(dir_ / "dumps");
    EXPECT_EQ(run(c.keys, c.options), 2) << c.what;
    EXPECT_NE(stderr_.find(c.message), std::string::npos) << c.what << ": " << stderr_;
    // One newline means exactly one line, so a second message or a trace of the failure would be
    // noticed.
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << c.what << ": " << stderr_;
    EXPECT_EQ(read(dir_ / "block.json"), before) << c.what;
  }
}

// What a start maps, as the dynamic loader reports it: a headless run no
// SDL, no X library and none of the terminal's, and libpng only once it
// writes a picture; the window loads SDL when it opens, and says in one
// line why it cannot when there is no display; the terminal says so when
// there is no terminal.
TEST_F(ProbeRun, LibrariesAreLoadedWhenUsed) {
  // `environment` is pasted directly before the program as shell assignments, so a value that is
  // not empty must end in a blank. `loads_sdl` also stands for the X library, which is expected
  // exactly when SDL is.
  struct Case {
    const char* what;
    const char* keys;
    const char* environment;
    const char* options;
    int status;
    bool loads_sdl;
    bool loads_png;
    const char* message;
  };
  const Case cases[] = {
      {"key script", "x17\n", "", "", 0, false, false, ""},
      {"headless, text dumps", "x17\n", "", "--display headless --dump dumps", 0, false, false, ""},
      {"a picture", "<PrtSc>x17\n", "", "", 0, false, true, ""},
#ifdef TRAM_HAVE_WINDOW
      {"window on no X server", "x17\n", "DISPLAY= SDL_VIDEODRIVER=x11 ", "--display window", 2,
       true, false, "cannot open the window: x11 not available"},
      // Not an invisible window waiting for ever: SDL is not even loaded.
      {"window with no display at all", "x17\n", "", "--display window", 2, false, false,
       "cannot open the window: there is no display"},
#endif
#ifdef TRAM_HAVE_TERMINAL
      {"terminal on no terminal", "x17\n", "", "--display terminal </dev/null", 2, false, false,
       "cannot use the terminal: standard input and output are no terminal"},
#endif
  };
  for (const Case& c : cases) {
    save_block(block_, dir_ / "block.json");
    // The loader writes one file per process, with the process number in its name, so traces of an
    // earlier case would otherwise be read again.
    fs::remove_all(dir_ / "trace");
    fs::create_directories(dir_ / "trace");
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << c.keys;
    // run() is not used because the variables must be set for the probe. The display variables of
    // the surrounding session are removed first, so that the result does not depend on where the
    // tests run; a case may then set its own. LD_DEBUG stands before the program only, which keeps
    // the shell out of the trace.
    const std::string command =
        std::string("cd '") + dir_.string() +
        "' && unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER && " + c.environment +
        "LD_DEBUG=libs LD_DEBUG_OUTPUT=trace/libs '" + PROBE_PROGRAM +
        "' --block block.json --drive B=b --keys keys.txt " + c.options + " 2>stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.what;
    std::string trace;
    for (const auto& e : fs::directory_iterator(dir_ / "trace"))
      trace += read(e.path());
    // The trace is the probe's own: it lists the C++ library it starts with.
    ASSERT_NE(trace.find("libstdc++.so.6"), std::string::npos) << c.what << ": " << trace;
    EXPECT_EQ(trace.find("libSDL2") != std::string::npos, c.loads_sdl) << c.what;
    EXPECT_EQ(trace.find("libX11") != std::string::npos, c.loads_sdl) << c.what;
    EXPECT_EQ(trace.find("libpng16") != std::string::npos, c.loads_png) << c.what;
    // The terminal's libraries only for a terminal.
    EXPECT_EQ(trace.find("libchafa"), std::string::npos) << c.what;
    EXPECT_EQ(trace.find("libtermkey"), std::string::npos) << c.what;
    EXPECT_EQ(trace.find("libtinfo"), std::string::npos) << c.what;
    const std::string err = read(dir_ / "stderr.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    // A successful run must leave standard error empty, and a refused one must write a single
    // line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.status == 0 ? 0 : 1)
        << c.what << ": " << err;
  }
}

// --help and --version need no block and end at once with status 0.
TEST(ProgramHelp, HelpAndVersionExitZeroWithoutABlock) {
  // No block is created here, and the command names none, so the options must be handled before a
  // block is asked for.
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

// Faults only a text can have, through the real program: exit 2, one
// line, and the block as it was.
TEST_F(ProbeRun, BadBlockTextsExit2WithOneLineAndWriteNothing) {
  const std::string good = block_file_text(block_);
  // Changes one place in a valid text, so the fault under test is the only one. The check cannot
  // be an ASSERT, which needs a function returning void; if `from` is missing, replace() throws
  // and the test fails anyway.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // Deep enough to exhaust the stack of a reader that recurses without a limit; the probe must
  // instead stop with a message at its own limit of 64 levels.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // 18446744073709542276 is 2^64 - 9340. Forced into a signed 64-bit number it would turn into
  // -9340, which fits 16 bits, so the range has to be checked before any such conversion. The line
  // numbers in the messages follow the layout of the block's text and change when a field is added
  // above.
  const std::pair<std::string, const char*> cases[] = {
      {replaced("\"host_extra\": []", "\"host_extra\": " + deep),
       "line 19, column 80: lists and objects are nested more than 64 levels deep"},
      {replaced("\"host_value\": 0", "\"host_value\": " + deep),
       "line 8, column 80: lists and objects are nested more than 64 levels deep"},
      {replaced("\"continue_at\": 0", "\"continue_at\": 18446744073709542276"),
       "continue_at (18446744073709542276) is outside the 16-bit range"},
      {replaced("\"correlation_r\": 0.0", "\"correlation_r\": 1e400"),
       "the number 1e400 is beyond the single-precision range"},
      {replaced("\"printer_answer\": \"\"", "\"printer_answer\": \"\\u0000\""),
       "printer_answer holds a NUL character"},
  };
  for (const auto& [text, message] : cases) {
    testing_support::write_text(dir_ / "block.json", text);
    EXPECT_EQ(run("x1\n"), 2) << message;
    EXPECT_NE(stderr_.find(message), std::string::npos) << message << ": " << stderr_;
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_.substr(0, 200);
    // The JSON library starts its own messages with this prefix; the user should see only the
    // program's wording.
    EXPECT_EQ(stderr_.find("json.exception"), std::string::npos) << stderr_;
    EXPECT_EQ(read(dir_ / "block.json"), text);
  }
  fs::remove(dir_ / "block.json");
  // Opening a pipe for reading normally waits until somebody opens it for writing. Nobody does so
  // here, so a probe that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "block.json").c_str(), 0600), 0);
  EXPECT_EQ(run("x1\n"), 2);  // refused at once, not waited on
  EXPECT_NE(stderr_.find("is not a regular file"), std::string::npos) << stderr_;
  fs::remove(dir_ / "block.json");
  // A good block is needed again, or the run would stop at the block before it came to the key
  // script.
  save_block(block_, dir_ / "block.json");
  fs::remove(dir_ / "keys.txt");
  fs::create_directories(dir_ / "keys.txt");
  // run() cannot open keys.txt for writing while it is a folder, and the stream's failure is
  // silent, so the probe still finds the folder.
  EXPECT_EQ(run(""), 2);
  EXPECT_NE(stderr_.find("key script keys.txt: it is a folder, not a file"), std::string::npos)
      << stderr_;
}

// A block and a state file that are not a pair: the module is not given
// the wrong texts; a preparation stopped after its commit: the module
// takes the block that was being put in place.
TEST_F(ProbeRun, TheBlockAndTheStateFileArePaired) {
  const std::string state = state_file_bytes({"HELLO FROM B"});
  // The stamp ties the block to the exact bytes of the state file. SetUp wrote the same single
  // text, so the two match and the first run is accepted.
  set_block_state_stamp(block_, state_file_stamp(state));
  save_block(block_, dir_ / "block.json");
  EXPECT_EQ(run("x17\n"), 0) << stderr_;

  // Only the state file is replaced, so the stamp in block.json no longer fits it.
  write_state_file(dir_ / "b" / kStateFileName, {"ANOTHER PROJECT"});
  const std::string before = read(dir_ / "block.json");
  EXPECT_EQ(run("x17\n"), 2);
  EXPECT_NE(stderr_.find("B:TRAMSTAT.DAT (b/TRAMSTAT.DAT) is not the state file of this block"),
            std::string::npos)
      << stderr_;
  EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
  EXPECT_EQ(read(dir_ / "block.json"), before);

  // Plays the part of a preparation that had replaced the state file but not yet the block. The
  // pending block carries the stamp of the new state file, and its host_value marks it, so the
  // result shows which of the two blocks was used.
  SharedBlock pending = block_;
  pending.return_code = 0;
  pending.host_value = "PENDING";
  set_block_state_stamp(pending, state_file_stamp(read(dir_ / "b" / kStateFileName)));
  // The pending block lies beside the real one, under its name with a dot in front and ".pending"
  // behind.
  testing_support::write_text(dir_ / ".block.json.pending", block_file_text(pending));
  EXPECT_EQ(run("x23\n"), 0) << stderr_;
  const SharedBlock after = load_block(dir_ / "block.json");
  EXPECT_EQ(after.host_value, "PENDING");
  EXPECT_EQ(after.return_code, 23);
  // The title in the first dump comes from the new state file, so block and texts belong together
  // again.
  EXPECT_NE(read(dir_ / "dumps" / "0001.txt").find("ANOTHER PROJECT"), std::string::npos);
}

}  // namespace
}  // namespace tram
