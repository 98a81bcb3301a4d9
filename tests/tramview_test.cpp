/*
 * Runs tramview through scripted keys and checks the screens it shows, the block it hands on and,
 * at the end, the real program with its dump files. Most tests build a block with view_block, pass
 * it to run and read the recorded screens: index 0 is the instructions, 1 the plot, 2 the state at
 * the hand-over. Text is compared row by row on 1-based rows and columns, pixels on 0-based
 * coordinates with colour 3 as the drawn one. Expected positions are those after the text screen
 * has scrolled, so they can differ by one row from the layout's own.
 */
#include "view/tramview.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/temp_folder.h"

#include "common/shared_block.h"
#include "tests/support/test_doubles.h"

namespace tram {
namespace {

namespace fs = std::filesystem;

// A block whose every field holds something, so that a change shows.
SharedBlock view_block(const std::vector<float>& observed, const std::vector<float>& fitted) {
  // The count comes from the observed values alone, and fitted is indexed without a check, so it
  // must be at least as long. The observed values go under first index 2 of transformed; index 1
  // gets filler that the plot must not pick up.
  const int n = static_cast<int>(observed.size());
  SharedBlock b = SharedBlock::sized(2, 1, n);
  for (int i = 1; i <= n; ++i) {
    b.transformed(1, i) = 0.25f * static_cast<float>(i);
    b.transformed(2, i) = observed[static_cast<std::size_t>(i - 1)];
    b.original(1, i) = static_cast<float>(i);
    b.original(2, i) = -static_cast<float>(i);
    b.fitted(i) = fitted[static_cast<std::size_t>(i - 1)];
  }
  b.coefficients = {0.5f, -1.5f};
  b.drive_letter = 'C';
  b.host_value = "PROJECT";
  b.term_count = 3;
  b.continue_at = 9340;
  b.printer_answer = "n";
  b.host_flag = -4;
  b.correlation_r = 0.875f;
  // The starting code differs from the 4 that a finished run leaves, so a test can tell whether
  // the code was written at all.
  b.return_code = 2;
  b.intercept_choice = "Z";
  b.host_extra = nlohmann::ordered_json::array({"X", 2.5});
  return b;
}

std::string trimmed_row(const Screen& s, int row) {
  std::string t = s.row_text(row);
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row is
  // erased and compares equal to an empty string.
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

std::string at(int column, const std::string& text) {
  // Columns count from 1: column 8 gives seven spaces before the text. Column 0 would turn into a
  // huge unsigned length, so it must not be passed.
  return std::string(static_cast<std::size_t>(column - 1), ' ') + text;
}

// The rows of the vertical label: "Y", an empty row, the word predicted.
void add_label(std::map<int, std::string>& rows, int row, int column) {
  rows[row] = at(column, "Y");
  const std::string word = "predicted";
  for (std::size_t k = 0; k < word.size(); ++k) {
    // With row 4 the "Y" is on row 4, row 5 stays blank and the nine letters fill rows 6 to 14.
    // Assigning replaces any text already expected on those rows, so the label must not share a
    // row with another entry.
    rows[row + 2 + static_cast<int>(k)] = at(column, std::string(1, word[k]));
  }
}

void expect_rows(const Screen& s, const std::map<int, std::string>& rows) {
  for (int r = 1; r <= kRows; ++r) {
    // Walks every screen row, not just the listed ones: a row without an entry must be blank,
    // which catches stray text and leftovers of a scroll. Entries beyond kRows would go unnoticed.
    const auto it = rows.find(r);
    EXPECT_EQ(trimmed_row(s, r), it == rows.end() ? "" : it->second) << "row " << r;
  }
}

int pixel(const Screen& s, int x, int y) {
  // The row index comes first in storage although callers pass x first. There is no bounds check,
  // and a negative coordinate becomes a huge index.
  return s.pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

// The circle of radius 2 and the 3 x 3 square around (x, y); the corners of
// the 5 x 5 box are not part of either.
void expect_marker(const Screen& s, int x, int y) {
  SCOPED_TRACE(testing::Message() << "marker at " << x << ", " << y);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx)
      EXPECT_EQ(pixel(s, x + dx, y + dy), 3);
  }
  // These twelve offsets are the border of the 5 x 5 box less its four corners. Since they reach
  // two pixels out, the centre must lie in 2..317 across and 2..197 down, the same limits the plot
  // applies to its points.
  const int ring[][2] = {{2, 0},  {-2, 0},  {0, 2}, {0, -2}, {2, 1},  {2, -1},
                         {-2, 1}, {-2, -1}, {1, 2}, {-1, 2}, {1, -2}, {-1, -2}};
  for (const auto& d : ring)
    EXPECT_EQ(pixel(s, x + d[0], y + d[1]), 3);
}

// The two default keys are one for the instructions and one for the plot. Which keys they are does
// not matter; how many there are decides whether the run reaches the hand-over.
ScriptedRun run(const SharedBlock& block, const char* keys = "ab") {
  return run_scripted(run_tramview, block, keys);
}

TEST(Tramview, InstructionScreen) {
  const ScriptedRun r = run(view_block({1.0f}, {1.0f}));
  ASSERT_GE(r.screens.size(), 1u);
  const Screen& s = r.screens[0];
  EXPECT_EQ(s.mode, ScreenMode::kText);
  expect_rows(s, {
                     {2, "THE PLOT OF TRANSFORMED DATA WILL SOON"},
                     {3, "APPEAR. THE LABEL `Y' WILL STAND FOR"},
                     {4, "YOUR DEPENDENT VARIABLE. ONCE YOU HAVE"},
                     {5, "SEEN THE PLOT AND WISH TO CONTINUE, PUSH"},
                     {6, "ANY KEY. IF YOU WISH TO PRINT THE PLOT"},
                     {7, "ON THE PRINTER, PUSH `SHIFT (\u2191)' AND"},
                     {8, "`PrtSc'."},
                     {10, "THERE WILL BE NO FURTHER INSTRUCTIONS."},
                     {12, "PRESS ANY KEY NOW TO OBSERVE THE PLOT.."},
                 });
  // The cell holds character code 24, while row_text gives the same cell as the Unicode up arrow
  // expected above. Column 30 follows the 29 characters up to the opening bracket.
  EXPECT_EQ(s.cell_at(7, 30).ch, 24);
  EXPECT_EQ(s.cell_at(2, 1).fg, 10);
  EXPECT_EQ(s.cell_at(8, 1).fg, 10);
  EXPECT_EQ(s.cell_at(10, 1).fg, 4);
  // Column 38 is the full stop that ends the sentence, so the first and last characters show that
  // the colour spans the whole text.
  EXPECT_EQ(s.cell_at(10, 38).fg, 4);
  EXPECT_EQ(s.cell_at(12, 1).fg, 10);
  EXPECT_EQ(s.cell_at(12, 1).bg, 0);
  EXPECT_EQ(s.border, 0);
}

TEST(Tramview, WorkedExample) {
  // low -1, high 9: b = 1, axes at x = 31 and y = 179.
  const ScriptedRun r = run(view_block({-1.0f, 9.0f, 3.0f, 5.0f}, {-1.0f, 9.0f, 3.0f, 1.0f}));
  ASSERT_EQ(r.screens.size(), 3u);  // the two keys and the hand-over
  const Screen& s = r.screens[1];
  EXPECT_EQ(s.mode, ScreenMode::kGraphics);
  EXPECT_EQ(s.graphics_background, 1);
  EXPECT_EQ(s.palette, 1);

  // The line end after "Y observed" on row 25 moved rows 1-24 up by one.
  std::map<int, std::string> rows = {
      {1, at(8, "Y min = -1")},
      {2, at(8, "Y max =  9")},
      {25, "Press any key toY observed.."},
  };
  // The layout puts the label on row 5 and the range texts on rows 2 and 3; the scroll brings them
  // to 4, 1 and 2. Row 25 keeps its prompt, of which "Y observed" covers columns 17 to 26, leaving
  // the last two dots.
  add_label(rows, 4, 3);
  expect_rows(s, rows);

  for (int y = 0; y < kHeight; ++y)
    EXPECT_EQ(pixel(s, 31, y), 3) << "vertical axis, y " << y;
  for (int x = 0; x < kWidth; ++x)
    EXPECT_EQ(pixel(s, x, 179), 3) << "horizontal axis, x " << x;
  // Ticks: right of the axis below zero, left above; below the horizontal
  // axis right of zero, the one left of zero at the frame.
  for (const auto& t : std::vector<std::pair<int, int>>{
           {30, 0}, {32, 199}, {30, 159}, {30, 19}, {0, 178}, {63, 180}, {159, 180}, {319, 180}}) {
    EXPECT_EQ(pixel(s, t.first, t.second), 3) << "tick " << t.first << ", " << t.second;
  }
  EXPECT_EQ(pixel(s, 32, 159), 0);  // no tick right of the axis above zero
  EXPECT_EQ(pixel(s, 63, 178), 0);  // none above the axis right of zero
  EXPECT_EQ(pixel(s, 300, 100), 0);
  EXPECT_EQ(pixel(s, 200, 100), 0);

  // Observed values run across and fitted ones up. For 3: 31 + 289 * 3 / 9 = 127.3 and 179 * 6 / 9
  // = 119.3. The point (5, 1) has different values, so swapping the two axes would show.
  expect_marker(s, 127, 119);  // (3, 3)
  expect_marker(s, 192, 159);  // (5, 1)
  // (9, 9) and (-1, -1) land on the frame's corners and are drawn on its edge.
  expect_marker(s, 317, 2);
  expect_marker(s, 2, 197);

  // The point with equal values sits on the perfect-fit line: the line's
  // pixels just left and right of the marker pass within a pixel of it.
  const auto line_row = [&](int x) {
    // Returns the topmost drawn pixel of the column within rows 100 to 139, a band that leaves out
    // the horizontal axis on row 179; -1 means nothing was found.
    for (int y = 100; y < 140; ++y) {
      if (pixel(s, x, y) == 3) return y;
    }
    return -1;
  };
  // Columns 124 and 130 are three away from the marker's centre at 127, one beyond its reach of
  // two, so the pixel found belongs to the line. The mean of the two heights estimates the line's
  // height at column 127.
  const int left = line_row(124);
  const int right = line_row(130);
  ASSERT_NE(left, -1);
  ASSERT_NE(right, -1);
  EXPECT_LE(std::abs((left + right) / 2 - 119), 1) << left << " " << right;
}

TEST(Tramview, TextRowsOfTheOtherLayoutsAfterTheScroll) {
  struct Case {
    const char* what;
    std::vector<float> observed, fitted;
    std::map<int, std::string> rows;
    int label_row, label_column;
  };
  const std::string press = "Press any key to continue...";
  const Case cases[] = {
      {"all non-negative",
       {2.0f, 12.0f, 7.0f},
       {2.5f, 11.0f, 7.0f},
       {{1, at(7, "Y min =  2")},
        {2, at(7, "Y max =  12")},
        {23, at(16, "Y observed")},
        {25, press}},
       5,
       2},
      // The line end of "Y max = " on row 24 scrolls the range texts up.
      {"all negative",
       {-12.0f, -2.0f, -7.0f},
       {-11.0f, -3.0f, -7.0f},
       {{22, at(20, "Y min = -12")},
        {23, at(20, "Y max = -2")},
        {2, at(14, "Y observed")},
        {25, press}},
       9,
       39},
      {"mixed, b = 5",
       {-5.04f, 4.96f},
       {0.0f, 1.0f},
       {{22, at(22, "Y min = -5.04")},
        {23, at(22, "Y max =  4.96")},
        {15, at(25, "Y observed")},
        {25, press}},
       1,
       19},
      {"mixed, b = 8: column 0 is column 1",
       {-8.4f, 1.6f},
       {0.0f, 0.0f},
       {{1, "Y min = -8.4"}, {2, "Y max =  1.6"}, {4, at(11, "Y observed")}, {25, press}},
       11,
       34},
      {"above the starting bound",
       {200000.0f, 300000.0f},
       {250000.0f, 300000.0f},
       {{1, at(7, "Y min =  100000")},
        {2, at(7, "Y max =  300000")},
        {23, at(16, "Y observed")},
        {25, press}},
       5,
       2},
      {"below the starting bound",
       {-200000.0f, -300000.0f},
       {-250000.0f, -300000.0f},
       {{22, at(20, "Y min = -300000")},
        {23, at(20, "Y max = -100000")},
        {2, at(14, "Y observed")},
        {25, press}},
       9,
       39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScriptedRun r = run(view_block(c.observed, c.fitted));
    ASSERT_EQ(r.screens.size(), 3u);
    std::map<int, std::string> rows = c.rows;
    // Here the label rows equal the layout's own rows. Where the range texts start on row 23, the
    // scroll happens after "Y max" and before the label is printed, so only the range texts move,
    // to rows 22 and 23.
    add_label(rows, c.label_row, c.label_column);
    expect_rows(r.screens[1], rows);
  }
}

TEST(Tramview, AxesOfTheOtherLayouts) {
  {
    SCOPED_TRACE("all non-negative: left and bottom");
    // The screen is copied because the run it belongs to is a temporary that ends with this
    // statement; a reference into it would dangle.
    const Screen s = run(view_block({2.0f, 12.0f}, {2.0f, 12.0f})).screens[1];
    for (int y = 0; y <= 167; ++y)
      EXPECT_EQ(pixel(s, 29, y), 3) << y;
    for (int x = 29; x < kWidth; ++x)
      EXPECT_EQ(pixel(s, x, 167), 3) << x;
    // The marker centred on row 167 reaches down to row 169, so row 170 is the first that shows
    // whether the axis stops at the corner.
    EXPECT_EQ(pixel(s, 29, 170), 0);
    EXPECT_EQ(pixel(s, 20, 167), 0);
    expect_marker(s, 29, 167);  // low
    expect_marker(s, 317, 2);   // high, on the frame's edge
  }
  {
    SCOPED_TRACE("all negative: right and top");
    const Screen s = run(view_block({-12.0f, -2.0f}, {-12.0f, -2.0f})).screens[1];
    for (int y = 20; y < kHeight; ++y)
      EXPECT_EQ(pixel(s, 290, y), 3) << y;
    for (int x = 0; x <= 290; ++x)
      EXPECT_EQ(pixel(s, x, 20), 3) << x;
    EXPECT_EQ(pixel(s, 300, 20), 0);
    // Row 15 is clear of both the marker, which reaches up to row 18, and the tick on row 19, so a
    // drawn pixel here could only mean that the axis runs past its corner.
    EXPECT_EQ(pixel(s, 290, 15), 0);
    expect_marker(s, 290, 20);  // high
    expect_marker(s, 2, 197);   // low, on the frame's edge
  }
}

TEST(Tramview, DegenerateRangesDrawThePointOnTheAxis) {
  struct Case {
    const char* what;
    std::vector<float> observed, fitted;
    std::vector<std::pair<int, int>> markers;
  };
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"all equal", {5.0f, 5.0f}, {5.0f, 5.0f}, {{29, 167}}},
      {"all equal and negative", {-5.0f}, {-5.0f}, {{290, 20}}},
      {"mixed with high exactly 0", {-1.0f, 0.0f}, {-1.0f, 0.0f}, {{2, 197}, {287, 19}}},
      // Values no fit should leave: the block file can carry them.
      {"not a number", {kNaN}, {kNaN}, {{290, 20}}},
      {"infinite", {kInf}, {-kInf}, {{287, 19}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScriptedRun r = run(view_block(c.observed, c.fitted));
    ASSERT_EQ(r.screens.size(), 3u);
    // Ranges without extent, or not finite, must still end in a normal hand-over and not stop the
    // program at the plot.
    EXPECT_EQ(r.block.return_code, 4);
    for (const auto& m : c.markers)
      expect_marker(r.screens[1], m.first, m.second);
  }
}

TEST(Tramview, ReturnCode4AndEveryOtherFieldUnchanged) {
  const SharedBlock before = view_block({-1.0f, 9.0f, 3.0f}, {-0.5f, 8.0f, 3.5f});
  const ScriptedRun r = run(before);
  EXPECT_EQ(r.next_program, "TRAMBLEX.EXE");
  EXPECT_FALSE(r.keys_exhausted);
  // Copying the input and changing one field makes the comparison cover the whole block, which is
  // why view_block gives the other fields distinct values.
  SharedBlock expected = before;
  expected.return_code = 4;
  EXPECT_EQ(r.block, expected);
  EXPECT_EQ(r.printed, "");
  // The plot still shows at the hand-over.
  EXPECT_EQ(r.last(), r.screens[1]);
}

TEST(Tramview, KeysRunningOutAtThePlotLeaveTheReturnCode) {
  const SharedBlock before = view_block({1.0f}, {1.0f});
  const ScriptedRun r = run(before, "a");
  EXPECT_TRUE(r.keys_exhausted);
  // A screen is recorded when a key is asked for, even if none is left, so one key gives two
  // screens and no third for the hand-over.
  ASSERT_EQ(r.screens.size(), 2u);
  EXPECT_EQ(r.screens[1].mode, ScreenMode::kGraphics);
  EXPECT_EQ(r.block, before);
}

using testing_support::read_text;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  // A final line end adds no empty entry, so the counts checked below are those of the written
  // lines.
  for (std::string line; std::getline(s, line);)
    lines.push_back(line);
  return lines;
}

TEST(TramviewProgram, RunsHeadlessOnABlockFile) {
  const testing_support::TempFolder temp;
  const fs::path& dir = temp.path();
  // The program writes its result back into the block file, so it works on a copy and the test
  // data stays as it was.
  fs::copy_file(fs::path(TRAM_TEST_DATA) / "view_block.json", dir / "block.json");
  // The stream is a temporary and closes at the end of this statement, so the keys are on disk
  // before the program starts.
  std::ofstream(dir / "keys.txt", std::ios::binary) << "xy";
  const std::string command = "cd '" + dir.string() + "' && '" + TRAMVIEW_PROGRAM +
                              "' --block block.json --keys keys.txt --dump dumps 2>stderr.txt";
  const int status = std::system(command.c_str());
  // The value from std::system is a wait status, not an exit code; WEXITSTATUS has a meaning only
  // after a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(dir / "stderr.txt");
  EXPECT_EQ(read_text(dir / "stderr.txt"), "");

  // Instructions, plot, hand-over.
  for (const char* name : {"0001.txt", "0002.txt", "0002.png", "0002.pix", "0003.txt"}) {
    EXPECT_TRUE(fs::exists(dir / "dumps" / name)) << name;
  }
  // A text screen has no pixel dump, and a fourth dump would mean an additional key request or
  // screen.
  EXPECT_FALSE(fs::exists(dir / "dumps" / "0001.pix"));
  EXPECT_FALSE(fs::exists(dir / "dumps" / "0004.txt"));

  const std::vector<std::string> text1 = lines_of(read_text(dir / "dumps" / "0001.txt"));
  ASSERT_EQ(text1.size(), 51u);
  EXPECT_EQ(text1[1], "THE PLOT OF TRANSFORMED DATA WILL SOON  ");
  EXPECT_EQ(text1[6], "ON THE PRINTER, PUSH `SHIFT (\u2191)' AND    ");
  // A text dump has 25 rows of characters, one line between, then 25 rows of colours. The colours
  // therefore start at index 26, and row 10 is index 26 + 9.
  EXPECT_EQ(text1[26 + 9].substr(0, 38), std::string(38, '4'));  // the red row 10

  const std::vector<std::string> text2 = lines_of(read_text(dir / "dumps" / "0002.txt"));
  ASSERT_EQ(text2.size(), 51u);
  EXPECT_EQ(text2[0], at(8, "Y min = -1") + std::string(23, ' '));
  EXPECT_EQ(text2[24], "Press any key toY observed.." + std::string(12, ' '));

  const std::vector<std::string> pix = lines_of(read_text(dir / "dumps" / "0002.pix"));
  ASSERT_EQ(pix.size(), 200u);
  EXPECT_EQ(pix[179], std::string(320, '3'));
  for (int y = 0; y < kHeight; ++y)
    EXPECT_EQ(pix[static_cast<std::size_t>(y)][31], '3') << y;
  EXPECT_EQ(pix[119].substr(126, 3), "333");  // the marker of the point (3, 3)

  SharedBlock expected = load_block(fs::path(TRAM_TEST_DATA) / "view_block.json");
  expected.return_code = 4;
  EXPECT_EQ(load_block(dir / "block.json"), expected);
}

}  // namespace
}  // namespace tram
