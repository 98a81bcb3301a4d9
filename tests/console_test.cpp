/*
 * Drives a Console with scripted keys and checks what it leaves behind: characters and colours in
 * the cells, pixels, the cursor, the answers read, and the output of the printer and recorder
 * doubles. Apart from the printer tests, each test builds a Rig, whose key script is used up by
 * reads, waits and event polls, so the order of calls decides which key a call sees. Text runs on
 * 40 columns and 25 rows, and the graphics tests read the same screen as pixels, 8 by 8 to a cell.
 * The printer tests build the console themselves, to script faults or to leave the printer out.
 */
#include "common/console.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless_front_end.h"
#include "tests/support/test_doubles.h"

namespace tram {
namespace {

// A console on a key script; screens recorded in memory.
struct Rig {
  explicit Rig(std::string_view keys = "")
      : front_end(parse_key_script(keys)), console(front_end, &printer, &recorder) {
    console.standard_setup();
  }
  std::string row(int r) const { return console.screen().row_text(r); }
  HeadlessFrontEnd front_end;
  MemoryPrinter printer;
  MemoryRecorder recorder;
  // Declared last, because members are built in the order of declaration: the console is handed
  // the front end, printer and recorder, so they must exist before it and outlive it.
  Console console;
};

// row_text gives the full width of a row, so an expected text needs its trailing blanks before the
// two can be equal. resize would also cut a longer text at kColumns.
std::string pad(std::string s) {
  s.resize(kColumns, ' ');
  return s;
}

TEST(Print, ItemsZonesAndNumbers) {
  struct Case {
    const char* name;
    PrintItems items;
    std::vector<std::string> rows;  // rows 1.. as they must read
    int row, column;                // cursor afterwards
  };
  // A number prints with a sign position before it and a blank after it. After "AB" at columns 1
  // and 2, 2.5 takes columns 3 to 7 and leaves the cursor at 8. The trailing blank counts when the
  // fit is judged: after 36 characters, " 1.5 " needs five columns, four are left, so the number
  // moves to row 2 and the cursor ends at 6. Zones start at columns 1, 15 and 29.
  const Case cases[] = {
      {"semicolons join", {std::string("A"), std::string("B"), 2.5f}, {"AB 2.5"}, 1, 8},
      {"negative number", {std::string("X="), -1.25f}, {"X=-1.25"}, 1, 9},
      {"zones of 14",
       {std::string("A"), Zone{}, std::string("B"), Zone{}, std::string("C")},
       {"A             B             C"},
       1,
       30},
      {"zone from column 15 goes to 29",
       {Tab{15}, Zone{}, std::string("C")},
       {"                            C"},
       1,
       30},
      {"no zone after 29: next line", {Tab{30}, Zone{}, std::string("D")}, {"", "D"}, 2, 2},
      {"empty item then zone",
       {std::string(""), Zone{}, std::string("Y")},
       {"              Y"},
       1,
       16},
      {"tab forward", {std::string("AB"), Tab{10}, std::string("C")}, {"AB       C"}, 1, 11},
      {"tab backward: next line",
       {std::string("ABCDE"), Tab{3}, std::string("C")},
       {"ABCDE", "  C"},
       2,
       4},
      {"blanks", {std::string("A"), Spc{3}, std::string("B")}, {"A   B"}, 1, 6},
      {"item too long for the rest starts the next line",
       {std::string(30, 'x'), std::string("0123456789AB")},
       {std::string(30, 'x'), "0123456789AB"},
       2,
       13},
      {"item that just fits stays",
       {std::string(30, 'x'), std::string("0123456789")},
       {std::string(30, 'x') + "0123456789", ""},
       1,
       40},
      {"number that does not fit starts the next line",
       {std::string(36, 'x'), 1.5f},
       {std::string(36, 'x'), " 1.5"},
       2,
       6},
      {"long text at column 1 wraps at 40",
       {std::string(45, 'y')},
       {std::string(40, 'y'), "yyyyy"},
       2,
       6},
      {"long text after a start wraps from the next line",
       {std::string("AB"), std::string(41, 'z')},
       {"AB", std::string(40, 'z'), "z"},
       3,
       2},
  };
  for (const Case& c : cases) {
    // A new console for each case, so that printing starts at row 1, column 1 on an empty screen.
    Rig rig;
    rig.console.print(c.items);
    // Just the listed rows are compared. An empty string in the list is therefore a check of its
    // own: that row must have stayed blank.
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(rig.row(static_cast<int>(r) + 1), pad(c.rows[r])) << c.name << ", row " << r + 1;
    }
    // The case that fills row 1 to its last column carries 40 and skips the cursor check. What a
    // full row does at the next line end is checked in AFullLineThenALineEndAdvancesOnce.
    if (c.column != 40) {
      EXPECT_EQ(rig.console.cursor_row(), c.row) << c.name;
      EXPECT_EQ(rig.console.cursor_column(), c.column) << c.name;
    }
  }
}

// Filling column 40 and ending the line must together move down one row, not two. If both
// advanced, "b" would land on row 3 and leave row 2 blank.
TEST(Print, AFullLineThenALineEndAdvancesOnce) {
  Rig rig;
  rig.console.print_line({std::string(40, 'a')});
  rig.console.print_line({std::string("b")});
  EXPECT_EQ(rig.row(1), std::string(40, 'a'));
  EXPECT_EQ(rig.row(2), pad("b"));
  EXPECT_EQ(rig.console.cursor_row(), 3);
}

TEST(Print, ZoneMovesAndBlanksUseTheCurrentColours) {
  Rig rig;
  rig.console.colour(6, 1, 0);
  // The zone move writes the blanks in columns 2 to 14, so they take the background 1 as the
  // letters do. Column 16 lies after "B" and is not written.
  rig.console.print({std::string("A"), Zone{}, std::string("B")});
  EXPECT_EQ(rig.console.screen().cell_at(1, 5).fg, 6);
  EXPECT_EQ(rig.console.screen().cell_at(1, 5).bg, 1);
  EXPECT_EQ(rig.console.screen().cell_at(1, 16).bg, 0);  // beyond what was printed
}

// Fills rows 1..25 with their numbers, then ends a line on `row`.
void fill_rows(Console& console) {
  for (int r = 1; r <= 25; ++r) {
    console.locate(r, 1);
    console.print({std::string("R") + std::to_string(r)});
  }
}

// Traced for row 24: "END" joins the label at column 10, the line end moves rows 2 to 24 up by
// one, and "R24      END" is found on row 23 with row 24 blank. A line end on row 25 scrolls the
// same rows but leaves row 25 itself alone, and the cursor goes to row 24 in both cases.
TEST(Print, LineEndOnRows24And25ScrollsRows1To24) {
  for (const bool graphics : {false, true}) {
    for (const int row : {23, 24, 25}) {
      Rig rig;
      if (graphics) rig.console.graphics_mode();
      fill_rows(rig.console);
      rig.console.locate(row, 10);
      rig.console.print_line({std::string("END")});
      const std::string what =
          std::string(graphics ? "graphics" : "text") + " row " + std::to_string(row);
      // Row 23 is the control case: there is still a row to move to, so nothing scrolls and "R1"
      // keeps its place.
      if (row == 23) {
        EXPECT_EQ(rig.row(1), pad("R1")) << what;
        EXPECT_EQ(rig.console.cursor_row(), 24) << what;
        continue;
      }
      EXPECT_EQ(rig.row(1), pad("R2")) << what;
      if (row == 25) {
        EXPECT_EQ(rig.row(23), pad("R24")) << what;
      }
      EXPECT_EQ(rig.row(24), pad("")) << what;
      // Row 25 stays where it is, with whatever was printed there.
      EXPECT_EQ(rig.row(25), pad(row == 25 ? "R25      END" : "R25")) << what;
      if (row == 24) {
        EXPECT_EQ(rig.row(23), pad("R24      END")) << what;
      }
      EXPECT_EQ(rig.console.cursor_row(), 24) << what;
      EXPECT_EQ(rig.console.cursor_column(), 1) << what;
    }
  }
}

TEST(Print, GraphicsTextIsDrawnAndScrollsWithThePixels) {
  Rig rig;
  rig.console.graphics_mode();
  rig.console.locate(3, 2);
  rig.console.print({std::string("H")});
  // Taken by value, because the console goes on drawing and the pixels from before the scroll are
  // needed for the comparison below.
  const Screen before = rig.console.screen();
  // The glyph of "H" lies in the cell at pixels x 8..15, y 16..23, in colour 3.
  int lit = 0;
  for (int y = 16; y < 24; ++y) {
    for (int x = 8; x < 16; ++x) {
      const int p = before.pixels[y][x];
      EXPECT_TRUE(p == 0 || p == 3);
      lit += p == 3;
    }
  }
  // A loose bound, so that the test shows a glyph was drawn without fixing the shape of the font.
  EXPECT_GT(lit, 8);
  EXPECT_EQ(before.cell_at(3, 2).ch, 'H');
  rig.console.pset(100, 190, 2);  // row 24 of pixels: scrolls
  rig.console.pset(100, 195, 1);  // row 25: stays
  // The line end on row 24 moves the picture up by one text row, 8 pixels: the dot at y 190 goes
  // to 182 and the one at y 195, in row 25, does not move.
  rig.console.locate(24);
  rig.console.print_line();
  const Screen& after = rig.console.screen();
  EXPECT_EQ(after.cell_at(2, 2).ch, 'H');
  // The whole cell is compared, dark pixels included, so character and glyph must have moved
  // together from row 3 to row 2.
  for (int y = 8; y < 16; ++y) {
    for (int x = 8; x < 16; ++x)
      EXPECT_EQ(after.pixels[y][x], before.pixels[y + 8][x]);
  }
  EXPECT_EQ(after.pixels[182][100], 2);
  EXPECT_EQ(after.pixels[190][100], 0);
  EXPECT_EQ(after.pixels[195][100], 1);
}

TEST(Print, LocateClampsAndClearHomes) {
  Rig rig;
  rig.console.locate(30, 50);
  EXPECT_EQ(rig.console.cursor_row(), 25);
  EXPECT_EQ(rig.console.cursor_column(), 40);
  // Values below 1 are raised to 1. The column 1 checked after the next locate also comes from
  // here.
  rig.console.locate(0, 0);
  EXPECT_EQ(rig.console.cursor_row(), 1);
  rig.console.locate(7);
  EXPECT_EQ(rig.console.cursor_column(), 1);  // the column stays when not given
  rig.console.print({std::string("X")});
  rig.console.clear_screen();
  EXPECT_EQ(rig.row(7), pad(""));
  EXPECT_EQ(rig.console.cursor_row(), 1);
}

TEST(ReadAnswer, EchoEditingAndTheQuestionMark) {
  struct Case {
    const char* keys;
    bool question_mark;
    std::string answer;
    std::string row1;
  };
  // Backspace stops at the start of the answer and cannot eat the prompt, Esc drops what was typed
  // so far, and function keys add nothing. Blanks around the answer are removed from the result
  // but stay in the echo, as "  SPACED  " shows.
  const Case cases[] = {
      {"HELLO\n", true, "HELLO", "NAME? HELLO"},
      {"HELLO\n", false, "HELLO", "NAMEHELLO"},
      {"HX<Backspace>I\n", true, "HI", "NAME? HI"},
      {"<Backspace><Backspace>OK\n", true, "OK", "NAME? OK"},
      {"WRONG<Esc>RIGHT\n", true, "RIGHT", "NAME? RIGHT"},
      {"  SPACED  \n", true, "SPACED", "NAME?   SPACED"},
      {"\n", true, "", "NAME?"},
      {"<F5><F1>A\n", true, "A", "NAME? A"},
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    EXPECT_EQ(rig.console.read_text("NAME", c.question_mark), c.answer) << c.keys;
    EXPECT_EQ(rig.row(1), pad(c.row1)) << c.keys;
    EXPECT_EQ(rig.console.cursor_row(), 2) << c.keys;
    EXPECT_EQ(rig.recorder.screens.size(), 1u) << "one dump per answer: " << c.keys;
  }
}

TEST(ReadAnswer, BackspaceCrossesAWrappedLine) {
  // The 40 letters fill row 1 and "b" goes to row 2. The first Backspace removes "b", the second
  // has to step back to column 40 of row 1, and "c" then takes that place.
  Rig rig(std::string(40, 'a') + "b<Backspace><Backspace>c\n");
  EXPECT_EQ(rig.console.read_text("", false), std::string(39, 'a') + "c");
  EXPECT_EQ(rig.row(1), std::string(39, 'a') + "c");
  EXPECT_EQ(rig.row(2), pad(""));
}

TEST(ReadAnswer, MalformedNumbersAreAskedAgain) {
  // Each refused answer uses two rows, one for the question and one for the message, so try number
  // k stands on row 2k - 1 and the eighth, "-8", on row 15. 32767.5 is reported as not whole
  // rather than out of range.
  Rig rig("12X\n\n1 2\n40000\n-7.6\n0.5\n32767.5\n-8\n");
  EXPECT_EQ(rig.console.read_integer("N"), -8);
  EXPECT_EQ(rig.row(1), pad("N? 12X"));
  EXPECT_EQ(rig.row(2), pad("NOT A NUMBER, TRY AGAIN"));
  EXPECT_EQ(rig.row(3), pad("N?"));
  EXPECT_EQ(rig.row(5), pad("N? 1 2"));
  EXPECT_EQ(rig.row(7), pad("N? 40000"));
  EXPECT_EQ(rig.row(8), pad("NUMBER OUT OF RANGE, TRY AGAIN"));
  // A number that is not whole is no answer to a whole-number question:
  // it is asked again, never rounded.
  EXPECT_EQ(rig.row(9), pad("N? -7.6"));
  EXPECT_EQ(rig.row(10), pad("NOT A WHOLE NUMBER, TRY AGAIN"));
  EXPECT_EQ(rig.row(11), pad("N? 0.5"));
  EXPECT_EQ(rig.row(12), pad("NOT A WHOLE NUMBER, TRY AGAIN"));
  EXPECT_EQ(rig.row(13), pad("N? 32767.5"));
  EXPECT_EQ(rig.row(14), pad("NOT A WHOLE NUMBER, TRY AGAIN"));
  EXPECT_EQ(rig.row(15), pad("N? -8"));
  // One recorded screen for each of the eight tries, the refused ones included.
  EXPECT_EQ(rig.recorder.screens.size(), 8u);
}

TEST(ReadAnswer, WholeNumbersMayBeWrittenAsReals) {
  // What counts is the value, not the notation: a decimal point or an exponent is accepted when
  // the number comes out whole.
  Rig rig("2.0\n-3E2\n");
  EXPECT_EQ(rig.console.read_integer("N"), 2);
  EXPECT_EQ(rig.console.read_integer("N"), -300);
}

TEST(ReadAnswer, RealsKeepSinglePrecision) {
  // 1E39 is above the largest single, about 3.4E38, and is asked again. The second answer must be
  // the single nearest to 0.1.
  Rig rig("1E39\n.1\n");
  EXPECT_EQ(rig.console.read_real("X", false), 0.1f);
  EXPECT_EQ(rig.row(2), pad("NUMBER OUT OF RANGE, TRY AGAIN"));
}

// A typed real follows the rule of every input: refused beyond the single
// range and where it would silently become 0; the largest real, as the
// number format prints it, is taken.
TEST(ReadAnswer, TypedRealsFollowTheInputRule) {
  // 1E-50 is an ordinary double but would become 0 as a single. 1E-400 is already too small for a
  // double, so it has to be caught when the text is converted.
  Rig rig("1E-50\n1E-400\n3.4028235E+38\n");
  EXPECT_EQ(rig.console.read_real("X", false), std::numeric_limits<float>::max());
  EXPECT_EQ(rig.row(2), pad("NUMBER OUT OF RANGE, TRY AGAIN"));
  EXPECT_EQ(rig.row(4), pad("NUMBER OUT OF RANGE, TRY AGAIN"));  // below the doubles too
  // A typed zero loses nothing and is accepted. The comparison does not see the sign, since -0
  // equals 0.
  Rig zero("-0\n");
  EXPECT_EQ(zero.console.read_real("X", false), 0.0f);
}

TEST(ReadAnswer, KeysRunningOutEndTheRun) {
  Rig rig("12");
  EXPECT_THROW(rig.console.read_integer("N"), KeysExhausted);
  // The unfinished answer still leaves one recorded screen when the script runs out.
  EXPECT_EQ(rig.recorder.screens.size(), 1u);
}

TEST(Keys, WaitKeyTakesKeysInOrderWithoutEcho) {
  Rig rig("ab<F5>");
  EXPECT_EQ(rig.console.wait_key(), Key{'a'});
  EXPECT_EQ(rig.console.wait_key(), Key{'b'});
  EXPECT_EQ(rig.console.wait_key(), Key{Key::kF5});
  EXPECT_EQ(rig.row(1), pad(""));
  EXPECT_THROW(rig.console.wait_key(), KeysExhausted);
  // Three keys and the final wait that throws: one screen for each call.
  EXPECT_EQ(rig.recorder.screens.size(), 4u);
}

TEST(F5Trap, OnRunsTheHandlerAndLeavesOtherKeysQueued) {
  Rig rig("xy<F5>z");
  int runs = 0;
  rig.console.set_f5_handler([&] { ++runs; });
  rig.console.set_f5_trap(TrapState::kOn);
  rig.console.check_events();
  // The handler ran although "x" and "y" were ahead of F5 in the queue.
  EXPECT_EQ(runs, 1);
  rig.console.set_f5_trap(TrapState::kOff);
  EXPECT_EQ(rig.console.wait_key(), Key{'x'});
  EXPECT_EQ(rig.console.wait_key(), Key{'y'});
  EXPECT_EQ(rig.console.wait_key(), Key{'z'});
}

TEST(F5Trap, HoldRemembersAPressUntilOn) {
  Rig rig("<F5>");
  int runs = 0;
  rig.console.set_f5_handler([&] { ++runs; });
  rig.console.set_f5_trap(TrapState::kHold);
  rig.console.check_events();
  EXPECT_EQ(runs, 0);
  // Switching the trap on does not by itself replace the check: the remembered press is delivered
  // by the following check_events, and once only.
  rig.console.set_f5_trap(TrapState::kOn);
  rig.console.check_events();
  EXPECT_EQ(runs, 1);
  rig.console.check_events();
  EXPECT_EQ(runs, 1);
}

TEST(F5Trap, OffLeavesF5AnOrdinaryKey) {
  Rig rig("<F5>");
  int runs = 0;
  rig.console.set_f5_handler([&] { ++runs; });
  // No trap state is set here, so this also fixes the starting state: a handler alone does not
  // catch F5.
  rig.console.check_events();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(rig.console.wait_key(), Key{Key::kF5});
}

TEST(F5Trap, PauseHidesKeysUntilTheProgramWaits) {
  Rig rig("a<pause><F5>");
  int runs = 0;
  rig.console.set_f5_handler([&] { ++runs; });
  rig.console.set_f5_trap(TrapState::kOn);
  // Polling, however often repeated here, must not get past the pause; it takes a wait to release
  // the keys behind it.
  for (int step = 0; step < 100; ++step)
    rig.console.check_events();
  EXPECT_EQ(runs, 0);
  // Waiting for F5: other keys do not end the wait and stay queued.
  while (runs == 0)
    rig.console.wait_event();
  EXPECT_EQ(runs, 1);
  rig.console.set_f5_trap(TrapState::kOff);
  EXPECT_EQ(rig.console.wait_key(), Key{'a'});
}

TEST(F5Trap, DelayHidesTheNextKeyFromSomePolls) {
  Rig rig("<delay 3><F5>");
  int runs = 0;
  int step = 0;
  rig.console.set_f5_handler([&] { runs += 1; });
  rig.console.set_f5_trap(TrapState::kOn);
  // The limit of 10 ends the loop if F5 never appears. Three checks find nothing and the fourth
  // runs the handler, hence 4.
  while (runs == 0 && step < 10) {
    rig.console.check_events();
    ++step;
  }
  EXPECT_EQ(step, 4);
}

// The scan goes row by row, so the result is ordered by y and then x. Tests that list pixels by x
// sort it first; two scans can be compared as they are.
std::vector<std::pair<int, int>> lit_pixels(const Screen& s, int colour) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (s.pixels[y][x] == colour) out.emplace_back(x, y);
    }
  }
  return out;
}

TEST(Graphics, LinePixelsIncludeBothEnds) {
  Rig rig;
  rig.console.graphics_mode();
  // The line falls 2 rows over 6 columns: x = 1 gives 0.33, row 0; x = 2 gives 0.67, row 1; x = 5
  // gives 1.67, row 2.
  rig.console.line(6, 2, 0, 0, 2);  // either direction gives the same pixels
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {2, 1}, {3, 1},
                                                     {4, 1}, {5, 2}, {6, 2}};
  auto got = lit_pixels(rig.console.screen(), 2);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

TEST(Graphics, LineLeavingTheScreenKeepsItsPixels) {
  Rig rig;
  rig.console.graphics_mode();
  // Columns 0 to 10 remain on the screen, 11 pixels, in colour 3 because none is given.
  rig.console.line(-10, 5, 10, 5);
  EXPECT_EQ(lit_pixels(rig.console.screen(), 3).size(), 11u);
  EXPECT_EQ(rig.console.point(0, 5), 3);
  EXPECT_EQ(rig.console.point(-1, 5), -1);
}

TEST(Graphics, CirclesAreSymmetricAndRepeatable) {
  const std::vector<std::pair<int, int>> radius1 = {{9, 10}, {10, 9}, {10, 11}, {11, 10}};
  Rig rig;
  rig.console.graphics_mode();
  rig.console.circle(10, 10, 1, 2);
  auto got = lit_pixels(rig.console.screen(), 2);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, radius1);

  rig.console.circle(100, 100, 7, 1);
  const auto first = lit_pixels(rig.console.screen(), 1);
  // With the centre at 100, the mirror image of x is 200 - x. Exchanging the two offsets checks
  // the diagonal as well.
  for (auto [x, y] : first) {
    // Every pixel has its mirror images, and lies within half a pixel of the radius.
    EXPECT_EQ(rig.console.point(200 - x, y), 1);
    EXPECT_EQ(rig.console.point(x, 200 - y), 1);
    EXPECT_EQ(rig.console.point(100 + (y - 100), 100 + (x - 100)), 1);
    const double d = std::hypot(x - 100, y - 100);
    EXPECT_NEAR(d, 7.0, 0.75);
  }
  // Entering graphics mode again clears the picture, so the second circle is compared on an empty
  // screen.
  rig.console.graphics_mode();
  rig.console.circle(100, 100, 7, 1);
  EXPECT_EQ(lit_pixels(rig.console.screen(), 1), first);
  rig.console.circle(0, 0, 0, 2);
  EXPECT_EQ(rig.console.point(0, 0), 2);
}

TEST(Graphics, SaveAndRestoreARectangle) {
  Rig rig;
  rig.console.graphics_mode();
  rig.console.line(78, 0, 319, 184, 2);
  rig.console.locate(2, 12);
  rig.console.print({std::string("AB")});  // cells at x 88..103, y 8..15: inside
  const Screen drawn = rig.console.screen();
  const auto picture = rig.console.save_rectangle(319, 184, 78, 0);  // corners in any order
  // Both corners belong to the rectangle: 319 - 78 + 1 = 242 and 184 - 0 + 1 = 185.
  EXPECT_EQ(picture.width, 242);
  EXPECT_EQ(picture.height, 185);
  rig.console.graphics_mode();
  rig.console.pset(10, 10, 1);  // outside: untouched by the restore
  rig.console.restore_rectangle(78, 0, picture);
  Screen expected = drawn;
  expected.pixels[10][10] = 1;
  EXPECT_EQ(rig.console.screen().pixels, expected.pixels);
  // The characters of the cells come back with the pixels; column 12 is index 11 of the row text.
  EXPECT_EQ(rig.row(2).substr(11, 2), "AB");
  // Put back elsewhere, the pixels move with it and what falls off is dropped.
  rig.console.graphics_mode();
  // From (100, 20) the picture would reach x 341 and y 204, beyond the screen on both sides. The
  // line's first pixel moves from (78, 0) to the new corner.
  rig.console.restore_rectangle(100, 20, picture);
  EXPECT_EQ(rig.console.point(100, 20), 2);
  EXPECT_EQ(rig.console.point(78, 0), 0);
}

TEST(Printer, StatementsLineEndsAndFaults) {
  HeadlessFrontEnd front_end({});
  // One result for each of the first three statements; the fourth goes beyond the list and
  // succeeds.
  MemoryPrinter printer({0, 27, 0});
  Console console(front_end, &printer, nullptr);
  EXPECT_EQ(console.lprint({std::string("\x0e") + "TITLE"}), 0);
  EXPECT_EQ(console.lprint({std::string("X="), 2.5f}), 27);  // nothing printed
  EXPECT_EQ(console.lprint({std::string("X="), 2.5f}), 0);
  // The literal is split because F is a hexadecimal digit and would otherwise be read as part of
  // the escape. The false leaves out the line end, so the expected output stops at "B".
  EXPECT_EQ(console.lprint({std::string("\x1b"
                                        "F"),
                            std::string("A"), Zone{}, std::string("B")},
                           false),
            0);
  EXPECT_EQ(printer.output,
            "\x0eTITLE\r\nX= 2.5 \r\n\x1b"
            "FA             B");
}

TEST(Printer, NoPrinterFaultsEveryStatement) {
  HeadlessFrontEnd front_end({});
  // Without a printer, lprint returns the same 27 as a faulted statement instead of failing on the
  // null pointer.
  Console console(front_end);
  EXPECT_EQ(console.lprint({std::string("X")}), 27);
}

}  // namespace
}  // namespace tram
