/*
 * Checks the console with no window: a key script is parsed into items, a front end plays them as
 * answers to polls and waits, and a recorder writes the screen to numbered files when a key is
 * waited for. The dump tests drive a real Console over both and then read the files back byte by
 * byte. The last tests cover printer bytes going to a file with faults planned per call, and a
 * whole module run from a script until it hands over or the keys run out.
 */
#include "platform/file_printer.h"
#include "platform/headless_front_end.h"
#include "platform/png_writer.h"
#include "platform/screen_dump.h"
#include "tests/support/test_doubles.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"
#include "tests/window_capture.h"

namespace tram {
namespace {

namespace fs = std::filesystem;

// Pauses and delays are dropped and the keys keep their order, so a test can compare a script's
// keys alone.
std::vector<Key> keys_of(const std::vector<ScriptItem>& items) {
  std::vector<Key> out;
  for (const auto& i : items) {
    if (i.kind == ScriptItem::kKey) out.push_back(i.key);
  }
  return out;
}

TEST(KeyScript, CharactersNamesAndLineEnds) {
  // CR LF gives one Enter, as a lone LF does. A literal "<" has to be written <lt>, since the bare
  // character opens a key name.
  const auto items = parse_key_script("aZ\n<F5><F12><Enter><Esc><Backspace><PrtSc><lt>\r\n\u00e9");
  const std::vector<Key> expected = {
      {'a'},         {'Z'}, {Key::kEnter}, {Key::kF5},          {Key::kF12},
      {Key::kEnter}, {27},  {8},           {Key::kPrintScreen}, {'<'},
      {Key::kEnter}, {0x82}};  // e acute is 130 in the console's set
  EXPECT_EQ(keys_of(items), expected);
}

TEST(KeyScript, PauseAndDelayItems) {
  const auto items = parse_key_script("<pause>x<delay 12>y");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].kind, ScriptItem::kPause);
  EXPECT_EQ(items[2].kind, ScriptItem::kDelay);
  EXPECT_EQ(items[2].polls, 12);
}

TEST(KeyScript, FaultsNameTheLine) {
  // Each message is a fragment looked for inside the exception's text, so an entry need not repeat
  // the "key script line" prefix.
  const std::pair<const char*, const char*> cases[] = {
      {"ok\n<F13>", "line 2: unknown key <F13>"},
      {"<Return>", "unknown key <Return>"},
      {"<F0>", "unknown key <F0>"},
      {"a<b", "\"<\" opens no key name"},
      {"<a<b>", "\"<\" opens no key name"},
      {"<delay>", "unknown key <delay>"},
      {"<delay x>", "needs a whole number"},
      {"\xff", "not valid UTF-8"},
      {"\u4e2d", "is not a key of the console"},
      // A control character is named by its code, so the message stays a line.
      {"ab\ncd\x01", "line 2: the control character (code 1) is not a key of the console"},
      // A name stands on one line, and a message shows it printable and short.
      {"<\n\x84>", "line 1: \"<\" opens no key name"},
      {"<F5\r\n>", "line 1: \"<\" opens no key name"},
      {"<\x84x\x01>", "unknown key <?x?>"},
      {"<delay 1\t>", "<delay 1?> needs a whole number"},
  };
  for (const auto& [script, message] : cases) {
    try {
      parse_key_script(script);
      ADD_FAILURE() << script << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
          << script << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
  }
  try {
    // The explicit length keeps the NUL: built from the literal alone, the string would end after
    // "a" and the script would be accepted.
    parse_key_script(std::string("a\0b", 3));
    ADD_FAILURE() << "a NUL accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "key script line 1: the control character (code 0) is not a key of the console");
  }
  try {
    // Of the 5000 characters the message keeps 40 and adds "...", so a faulty script cannot flood
    // it.
    parse_key_script("<" + std::string(5000, 'K') + ">");
    ADD_FAILURE() << "a long name accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "key script line 1: unknown key <" + std::string(40, 'K') + "...>");
  }
}

TEST(HeadlessFrontEnd, PollsAndWaitsFollowTheScript) {
  // Polls never get past <pause>, however many are made; the wait does and takes b. <delay 2> then
  // uses up two empty polls before c. After the last key a poll still returns nothing, while a
  // wait throws.
  HeadlessFrontEnd f(parse_key_script("a<pause>b<delay 2>c"));
  EXPECT_EQ(f.poll(), Key{'a'});
  EXPECT_EQ(f.poll(), std::nullopt);  // the pause: only a wait goes on
  EXPECT_EQ(f.poll(), std::nullopt);
  EXPECT_EQ(f.wait(), Key{'b'});
  EXPECT_EQ(f.poll(), std::nullopt);
  EXPECT_EQ(f.poll(), std::nullopt);
  EXPECT_EQ(f.poll(), Key{'c'});
  EXPECT_EQ(f.poll(), std::nullopt);
  EXPECT_THROW(f.wait(), KeysExhausted);
}

// GoogleTest builds a new fixture object for each test, so no test sees another's dumps. temp_
// must stay declared before dir_, which is initialised from it.
class DumpFolder : public ::testing::Test {
 protected:
  static std::string read(const fs::path& p) { return testing_support::read_text(p); }
  testing_support::TempFolder temp_;
  const fs::path dir_ = temp_.path();
};

TEST_F(DumpFolder, TextScreensAndGraphicsScreensAreNumberedInOrder) {
  // One key for each wait_key below: x ends the text screen and y the graphics screen, giving
  // dumps 0001 and 0002.
  HeadlessFrontEnd front_end(parse_key_script("xy"));
  DumpRecorder recorder(dir_ / "dumps", dir_);
  Console console(front_end, nullptr, &recorder);
  console.standard_setup();
  console.locate(2, 3);
  console.print({std::string("HI\x18")});
  console.wait_key();
  console.graphics_mode();
  console.graphics_colours(1, 1);
  console.pset(319, 199, 2);
  console.locate(1, 1);
  console.print({std::string("G")});
  console.wait_key();

  const std::string text = read(dir_ / "dumps" / "0001.txt");
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);)
    lines.push_back(line);
  // 25 rows of characters, a blank line and 25 rows of colour digits: lines[1] is screen row 2,
  // and lines[27] holds the colours of that same row.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[1], "  HI\u2191" + std::string(35, ' '));
  EXPECT_EQ(lines[25], "");
  EXPECT_EQ(lines[27], std::string(40, 'A'));  // colour 10 everywhere after the set-up
  EXPECT_FALSE(fs::exists(dir_ / "dumps" / "0001.png"));

  EXPECT_TRUE(fs::exists(dir_ / "dumps" / "0002.png"));
  const std::string pix = read(dir_ / "dumps" / "0002.pix");
  // 200 rows of 320 digits, each with its line end, so pixel (x, y) is at y * 321 + x.
  ASSERT_EQ(pix.size(), 200u * 321u);
  EXPECT_EQ(pix[199 * 321 + 319], '2');
  EXPECT_EQ(pix[0 * 321 + 319], '0');
  const std::string g = read(dir_ / "dumps" / "0002.txt");
  EXPECT_EQ(g.substr(0, 2), "G ");
  // 25 rows of 41 bytes and the blank line's end come to 1026, where the colours start. Byte
  // offsets work because this screen, unlike the first, has no multi-byte character.
  EXPECT_EQ(g.substr(25 * 41 + 1, 2), "33");  // graphics text stands in colour 3
  EXPECT_EQ(read(dir_ / "dumps" / "0002.png").substr(1, 3), "PNG");
}

TEST_F(DumpFolder, PrintScreenSavesTheNextFreePicture) {
  fs::create_directories(dir_);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // recorder looks for a free number.
  std::ofstream(dir_ / "prtsc-0001.png") << "taken";
  HeadlessFrontEnd front_end(parse_key_script("<PrtSc>k"));
  DumpRecorder recorder(std::nullopt, dir_);
  Console console(front_end, nullptr, &recorder);
  EXPECT_EQ(console.wait_key(), Key{'k'});  // the print-screen key is never delivered
  EXPECT_TRUE(fs::exists(dir_ / "prtsc-0002.png"));
  EXPECT_EQ(read(dir_ / "prtsc-0001.png"), "taken");
}

TEST_F(DumpFolder, PicturesAtTheirScaleThePixelDigitsAtOne) {
  HeadlessFrontEnd front_end(parse_key_script("<PrtSc>k"));
  DumpRecorder recorder(dir_ / "dumps", dir_, 2);
  Console console(front_end, nullptr, &recorder);
  console.graphics_mode();
  console.graphics_colours(1, 0);
  // The diagonal with one corner pixel has no symmetry, so a mirrored or turned picture would not
  // match.
  console.line(0, 199, 319, 0, 3);
  console.pset(0, 0, 2);
  console.wait_key();
  write_png(console.screen(), dir_ / "plain.png", 1);
  const RgbImage plain = read_png_image(dir_ / "plain.png");
  for (const char* name : {"dumps/0001.png", "prtsc-0001.png"}) {
    SCOPED_TRACE(name);
    const RgbImage picture = read_png_image(dir_ / name);
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 400);
    EXPECT_EQ(describe_difference(picture, scaled_up(plain, 2)), "");
  }
  EXPECT_EQ(read(dir_ / "dumps" / "0001.pix").size(), 200u * 321u);
}

TEST_F(DumpFolder, FilePrinterAppendsRawBytesAndTakesPlannedFaults) {
  fs::create_directories(dir_);
  // Each send takes the next planned code, and once the list is used up sends succeed with 0. A
  // send that returns a fault writes nothing: A and C are missing from the file.
  FilePrinter printer(dir_ / "printer.out", {27, 0, 3});
  EXPECT_EQ(printer.send("A\r\n"), 27);
  // The literal is split because a hex escape takes every hex digit that follows: "\x0eB" would be
  // read as a single escape.
  EXPECT_EQ(printer.send("\x0e"
                         "B\r\n"),
            0);
  EXPECT_EQ(printer.send("C"), 3);
  EXPECT_EQ(printer.send("\x1b"
                         "F"),
            0);
  EXPECT_EQ(read(dir_ / "printer.out"),
            "\x0e"
            "B\r\n\x1b"
            "F");
}

// A module in the form run_scripted takes: it leaves its result in the block and returns the name
// of the program to run next.
std::string tiny_module(Machine& m) {
  m.console.standard_setup();
  m.console.print_line({std::string("ANSWER")});
  m.block.return_code = static_cast<std::int16_t>(m.console.read_integer("N"));
  return kMainProgram;
}

TEST(ScriptedRun, HandsOverOrReportsTheKeysRunningOut) {
  const ScriptedRun done = run_scripted(tiny_module, SharedBlock::sized(2, 1, 3), "42\n");
  EXPECT_EQ(done.next_program, "TRAMBLEX.EXE");
  EXPECT_EQ(done.block.return_code, 42);
  ASSERT_EQ(done.screens.size(), 2u);  // the answer, the hand-over
  EXPECT_EQ(done.last().row_text(2).substr(0, 5), "N? 42");

  // Without Enter the integer is never completed, so the run ends inside the read: no next program
  // and no hand-over screen.
  const ScriptedRun cut = run_scripted(tiny_module, SharedBlock::sized(2, 1, 3), "4");
  EXPECT_TRUE(cut.keys_exhausted);
  EXPECT_EQ(cut.next_program, "");
  EXPECT_EQ(cut.screens.size(), 1u);
}

}  // namespace
}  // namespace tram
