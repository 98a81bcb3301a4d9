/*
 * Checks how console screens, colours and keys are carried over to a character terminal, without
 * opening one. Screens are built in memory, turned into grids of terminal cells or reduced pixels,
 * and compared at chosen places. The colour, layout, answer and key tests pass small values or
 * tables of cases to the conversion functions and compare the results. In the table loops, the
 * text, colour number or key name streamed after a check tells which row failed.
 */
#include "platform/terminal_layout.h"

#include <gtest/gtest.h>

#include "common/painter.h"
#include "platform/terminal_front_end.h"

namespace tram {
namespace {

// A blank graphics screen. The tests take the expected colours from its pixel_rgb, so they follow
// the palette and background set here instead of repeating RGB values.
Screen graphics_screen() {
  Screen s;
  s.mode = ScreenMode::kGraphics;
  s.graphics_background = 1;
  s.palette = 1;
  return s;
}

// Writes the character layer alone, in colour 3, and leaves the pixels as they are. Row and column
// count from 0, and the text has to fit in the row.
void put_text(Screen& s, int row, int column, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    Cell& cell = s.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column) + i];
    cell.ch = static_cast<std::uint8_t>(text[i]);
    cell.fg = 3;
  }
}

TEST(TerminalCells, TextScreenIsItsCharactersInTheirColours) {
  Screen s;
  s.cells[0][0] = {'A', 6, 0};
  s.cells[0][1] = {24, 10, 1};  // the up arrow
  s.cells[24][39] = {0, 7, 0};  // code 0 shows as a blank
  const CellGrid grid = text_cells(s);
  ASSERT_EQ(grid.columns, 40);
  ASSERT_EQ(grid.rows, 25);
  // The grid is addressed by column and then row, the reverse of s.cells: at(39, 24) is
  // cells[24][39]. Colour 6 is brown, with its green at 0x55, not the dark yellow that 0xAA would
  // give.
  EXPECT_EQ(grid.at(0, 0), (TerminalCell{U'A', {0xAA, 0x55, 0x00}, {0, 0, 0}}));
  EXPECT_EQ(grid.at(1, 0), (TerminalCell{U'\u2191', {0x55, 0xFF, 0x55}, {0, 0, 0xAA}}));
  EXPECT_EQ(grid.at(39, 24).ch, U' ');
}

// Reduced to sub-cells, a line one pixel thin keeps its colour whole, and
// where two colours meet the more frequent one stands.
TEST(TerminalCells, ReducedPixelsKeepThinLinesInTheirColour) {
  Screen s = graphics_screen();
  Painter(s).line({{0, 101}, {319, 101}}, 3);  // across, one pixel high
  Painter(s).line({{161, 0}, {161, 199}}, 2);  // down, one pixel wide
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x)
      s.pixels[y][x] = 2;  // most of the top-left sub-cell of 2 x 4 pixels
  s.pixels[3][1] = 3;
  // 320 x 200 pixels reduced to 160 x 50 make sub-cells of 2 x 4 pixels. The horizontal line fills
  // 2 of the 8 pixels in its sub-cells and still has to win over 6 of background.
  const PixelGrid reduced = reduce_pixels(s, 160, 50);
  const Rgb background = s.pixel_rgb(0);
  const Rgb white = s.pixel_rgb(3);
  const Rgb magenta = s.pixel_rgb(2);
  EXPECT_EQ(reduced.at(40, 25), white);    // pixels 80-81, rows 100-103
  EXPECT_EQ(reduced.at(80, 10), magenta);  // pixels 160-161
  // Rows 96-99, directly above the sub-cells with the line: its colour must not spread into them.
  EXPECT_EQ(reduced.at(40, 24), background);
  // Seven pixels of colour 2 against one of colour 3.
  EXPECT_EQ(reduced.at(0, 0), magenta);
}

// The text layer over the blocks: each run centred in the cells its glyphs
// covered, which are cleared around it; up to two blanks stay in a run.
TEST(TerminalCells, TextLayerStandsAsCharactersCentredInItsCells) {
  Screen s = graphics_screen();
  put_text(s, 23, 15, "Y observed");
  put_text(s, 0, 0, "Y min =  2.5");
  put_text(s, 5, 0, "1");
  put_text(s, 5, 4, "2");  // three blanks apart: two runs
  CellGrid grid(80, 25);
  // A filling that the overlay would not write itself, so cells it left alone can be told from
  // cells it cleared.
  for (TerminalCell& cell : grid.cells)
    cell = {U'\u2588', {1, 2, 3}, {4, 5, 6}};
  overlay_text_layer(grid, s, 1);
  // "Y observed": 10 console cells, 20 terminal cells from column 30.
  const std::string row23 = grid.row_text(23);
  EXPECT_NE(row23.find("     Y observed     "), std::string::npos) << row23;
  // At factor 1 a console cell is two terminal cells wide. Ten characters in cells 30-49 leave
  // five blanks on each side, so the Y stands at 30 + 5 = 35, and 29 and 50 are the first cells
  // outside.
  EXPECT_EQ(grid.at(35, 23).ch, U'Y');
  EXPECT_EQ(grid.at(35, 23).fg, s.pixel_rgb(3));
  EXPECT_EQ(grid.at(30, 23).bg, s.pixel_rgb(0));
  EXPECT_EQ(grid.at(29, 23).ch, U'\u2588');  // outside the run: the blocks
  EXPECT_EQ(grid.at(50, 23).ch, U'\u2588');
  EXPECT_NE(grid.row_text(0).find("Y min =  2.5"), std::string::npos) << grid.row_text(0);
  // One character in two cells leaves one over, which goes to the right: the 1 stands in column 0,
  // and the 2 from console column 4 in column 8. Column 2 lies in the gap between the runs and
  // keeps its block.
  EXPECT_EQ(grid.at(0, 5).ch, U'1');
  EXPECT_EQ(grid.at(8, 5).ch, U'2');
  EXPECT_EQ(grid.at(2, 5).ch, U'\u2588');
}

TEST(TerminalCells, TextLayerAtLargerFactorsStandsInTheMiddleRow) {
  Screen s = graphics_screen();
  put_text(s, 2, 10, "AB");
  // At factor 3 a console cell takes 6 columns and 3 rows, so 40 x 25 of them fill 240 x 75.
  CellGrid grid(240, 75);
  overlay_text_layer(grid, s, 3);
  // Console cells 10-11: columns 60-71, rows 6-8; the text in row 7.
  EXPECT_EQ(grid.at(65, 7).ch, U'A');
  // Two characters in 12 cells leave five on each side: 60 + 5 = 65 for the A, 66 for the B. The
  // rows above and below the text still get the background.
  EXPECT_EQ(grid.at(66, 7).ch, U'B');
  EXPECT_EQ(grid.at(65, 6).bg, s.pixel_rgb(0));
}

TEST(TerminalColours, PensOfTerminalsWithoutDirectColour) {
  // The console numbers have blue in bit 0 and red in bit 2, the ANSI pens the other way round: 1
  // becomes 4, 3 becomes 6, 9 becomes 12, while 2, 5 and 7 stay. The expected 256-colour pens
  // start at 16, clear of the first sixteen, which users can redefine. Colour 6 is 170, 85, 0; the
  // nearest cube levels 175, 95, 0 are steps 3, 1, 0, hence 16 + 3 * 36 + 1 * 6 = 130.
  const struct {
    int colour;
    int ansi;
    int pen256;
  } cases[] = {
      {0, 0, 16},   {1, 4, 19},    {2, 2, 34},    {3, 6, 37},    {4, 1, 124},  {5, 5, 127},
      {6, 3, 130},  {7, 7, 248},   {8, 8, 240},   {9, 12, 63},   {10, 10, 83}, {11, 14, 87},
      {12, 9, 203}, {13, 13, 207}, {14, 11, 227}, {15, 15, 231},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ansi_pen(text_colour_rgb(c.colour)), c.ansi) << c.colour;
    EXPECT_EQ(pen_256(text_colour_rgb(c.colour)), c.pen256) << c.colour;
  }
  EXPECT_EQ(ansi_pen({250, 250, 240}), 15);  // a mixed colour: the nearest
}

TEST(TerminalColours, DepthFromTheEnvironmentTheEntryAndTerminfo) {
  // A sign of direct colour, from the environment or from the entry, outranks the number of
  // colours: here the number is just 8 and the depth is direct all the same.
  EXPECT_EQ(colour_depth("truecolor", false, 8), ColourDepth::kDirect);
  EXPECT_EQ(colour_depth("24bit", false, 8), ColourDepth::kDirect);
  EXPECT_EQ(colour_depth(nullptr, true, 256), ColourDepth::kDirect);
  EXPECT_EQ(colour_depth(nullptr, false, 256), ColourDepth::k256);
  EXPECT_EQ(colour_depth("", false, 8), ColourDepth::k16);
  // A negative number, as terminfo queries return when they have none to give, falls to the lowest
  // depth expected here, like 8 colours.
  EXPECT_EQ(colour_depth(nullptr, false, -2), ColourDepth::k16);  // no colours capability
}

TEST(TerminalLayoutChoice, WhatFitsWhere) {
  using Kind = TerminalLayout::Kind;
  // Blocks need 80 x 25 cells for each step of the factor: 200 x 55 holds two steps, 160 x 50. A
  // picture is measured in pixels: 80 x 25 cells of 10 x 20 are 800 x 500, where 320 x 200 fits
  // twice, and 640 x 400 pixels take 64 x 20 cells.
  const struct {
    const char* what;
    ScreenMode mode;
    bool pictures;
    // Columns and rows, then the width and height of a cell in pixels, then the largest picture
    // the terminal takes. With 700 x 1000 as the largest, factor 3 would need 960 pixels across,
    // so it stays at 2 although the window has room for more.
    TerminalSize size;
    // Kind, factor, the columns and rows used, then those needed. The needed size is filled in for
    // kTooSmall alone, where the used size is 0 instead.
    TerminalLayout expected;
  } cases[] = {
      {"text", ScreenMode::kText, false, {40, 25}, {Kind::kText, 1, 40, 25, 0, 0}},
      {"text, too narrow", ScreenMode::kText, false, {39, 30}, {Kind::kTooSmall, 1, 0, 0, 40, 25}},
      {"text, too low",
       ScreenMode::kText,
       true,
       {80, 24, 10, 20},
       {Kind::kTooSmall, 1, 0, 0, 40, 25}},
      {"blocks", ScreenMode::kGraphics, false, {80, 25}, {Kind::kBlocks, 1, 80, 25, 0, 0}},
      {"blocks, twice", ScreenMode::kGraphics, false, {200, 55}, {Kind::kBlocks, 2, 160, 50, 0, 0}},
      {"blocks, too small",
       ScreenMode::kGraphics,
       false,
       {79, 40},
       {Kind::kTooSmall, 1, 0, 0, 80, 25}},
      {"picture at 2",
       ScreenMode::kGraphics,
       true,
       {80, 25, 10, 20},
       {Kind::kPicture, 2, 64, 20, 0, 0}},
      {"picture at the terminal's largest",
       ScreenMode::kGraphics,
       true,
       {200, 60, 10, 20, 700, 1000},
       {Kind::kPicture, 2, 64, 20, 0, 0}},
      {"picture, a row left below",
       ScreenMode::kGraphics,
       true,
       {40, 11, 8, 20},
       {Kind::kPicture, 1, 40, 10, 0, 0}},
      {"no room for a picture: blocks",
       ScreenMode::kGraphics,
       true,
       {80, 25, 3, 6},
       {Kind::kBlocks, 1, 80, 25, 0, 0}},
      {"cell size unknown: blocks",
       ScreenMode::kGraphics,
       true,
       {80, 25, 0, 0},
       {Kind::kBlocks, 1, 80, 25, 0, 0}},
  };
  for (const auto& c : cases) {
    const TerminalLayout got = lay_out_terminal(c.mode, c.pictures, c.size);
    EXPECT_EQ(got.kind, c.expected.kind) << c.what;
    EXPECT_EQ(got.factor, c.expected.factor) << c.what;
    EXPECT_EQ(got.columns, c.expected.columns) << c.what;
    EXPECT_EQ(got.rows, c.expected.rows) << c.what;
    EXPECT_EQ(got.needed_columns, c.expected.needed_columns) << c.what;
    EXPECT_EQ(got.needed_rows, c.expected.needed_rows) << c.what;
  }
}

TEST(TerminalLayoutChoice, TooSmallIsOneLineCutToTheWidth) {
  const TerminalLayout layout = lay_out_terminal(ScreenMode::kGraphics, false, {60, 20});
  // The size needed comes from the layout, the present size from the second argument. Passing 200
  // columns here, not the 60 of the layout, gives the line uncut.
  EXPECT_EQ(too_small_line(layout, {200, 20}),
            "The screen needs 80 x 25; the terminal is 200 x 20. Enlarge it or press a key.");
  // Cut after exactly 30 characters, the last of them a blank.
  EXPECT_EQ(too_small_line(layout, {30, 20}), "The screen needs 80 x 25; the ");
}

TEST(TerminalAnswersTest, WhatTheTerminalSaysAndWhatWasTyped) {
  // The attributes reply, ending in c, marks the answers as complete. Its first number is the
  // terminal's class, so a 4 means sixels just in a later place. The cell size arrives height
  // first: 20;10 is 10 wide and 20 high. A size reply whose second number is not 0 reports a
  // failure and leaves the picture size at 0.
  const struct {
    const char* what;
    // Bytes that belong to no reply are kept in typed, in their order, so keys pressed during the
    // query are not lost. An unfinished reply stays there too, with complete still false.
    std::string bytes;
    TerminalAnswers expected;
  } cases[] = {
      {"a sixel terminal",
       "\x1b[6;20;10t\x1b[?2;0;800;480S\x1b[?63;1;2;4;6;9;15;22c",
       {true, true, false, 10, 20, 800, 480, ""}},
      {"no sixels (tmux)", "\x1b[?1;2c", {true, false, false, 0, 0, 0, 0, ""}},
      {"class 4 is no sixel", "\x1b[?4;6c", {true, false, false, 0, 0, 0, 0, ""}},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", {true, false, true, 0, 0, 0, 0, ""}},
      {"kitty refusing",
       "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c",
       {true, false, false, 0, 0, 0, 0, ""}},
      {"no sixel size", "\x1b[?2;3;0S\x1b[?62c", {true, false, false, 0, 0, 0, 0, ""}},
      {"keys typed meanwhile",
       "x\x1b[15~\x1b[?62;4c\x1bOPy",
       {true, true, false, 0, 0, 0, 0, "x\x1b[15~\x1bOPy"}},
      {"no answer yet", "\x1b[?62;4", {false, false, false, 0, 0, 0, 0, "\x1b[?62;4"}},
      {"nothing", "", {false, false, false, 0, 0, 0, 0, ""}},
  };
  for (const auto& c : cases) {
    const TerminalAnswers got = read_terminal_answers(c.bytes);
    EXPECT_EQ(got.complete, c.expected.complete) << c.what;
    EXPECT_EQ(got.sixel, c.expected.sixel) << c.what;
    EXPECT_EQ(got.kitty, c.expected.kitty) << c.what;
    EXPECT_EQ(got.cell_width, c.expected.cell_width) << c.what;
    EXPECT_EQ(got.cell_height, c.expected.cell_height) << c.what;
    EXPECT_EQ(got.picture_width, c.expected.picture_width) << c.what;
    EXPECT_EQ(got.picture_height, c.expected.picture_height) << c.what;
    EXPECT_EQ(got.typed, c.expected.typed) << c.what;
  }
}

// In libtermkey the code is a union, so just the member that the type selects is written.
TermKeyKey decoded(TermKeyType type, long code, int modifiers = 0) {
  TermKeyKey key{};
  key.type = type;
  key.modifiers = modifiers;
  if (type == TERMKEY_TYPE_UNICODE) key.code.codepoint = code;
  if (type == TERMKEY_TYPE_FUNCTION) key.code.number = static_cast<int>(code);
  if (type == TERMKEY_TYPE_KEYSYM) key.code.sym = static_cast<TermKeySym>(code);
  return key;
}

TEST(TerminalKeys, TheConsoleKeysOfDecodedKeys) {
  const struct {
    TermKeyKey key;
    // Empty where the console has no such key. Shift is already contained in the character and is
    // let through, while Ctrl and Alt make a letter no key at all. F12 stands in for PrintScreen.
    std::optional<Key> expected;
  } cases[] = {
      {decoded(TERMKEY_TYPE_UNICODE, 'r'), Key{'r'}},
      {decoded(TERMKEY_TYPE_UNICODE, 'R', TERMKEY_KEYMOD_SHIFT), Key{'R'}},
      {decoded(TERMKEY_TYPE_UNICODE, U'\u00e9'), Key{130}},      // in the console's set
      {decoded(TERMKEY_TYPE_UNICODE, U'\u20ac'), std::nullopt},  // not in it
      {decoded(TERMKEY_TYPE_UNICODE, 'c', TERMKEY_KEYMOD_CTRL), std::nullopt},
      {decoded(TERMKEY_TYPE_UNICODE, 'x', TERMKEY_KEYMOD_ALT), std::nullopt},
      {decoded(TERMKEY_TYPE_KEYSYM, TERMKEY_SYM_SPACE), Key{' '}},
      {decoded(TERMKEY_TYPE_KEYSYM, TERMKEY_SYM_ENTER), Key{Key::kEnter}},
      {decoded(TERMKEY_TYPE_KEYSYM, TERMKEY_SYM_KPENTER), Key{Key::kEnter}},
      {decoded(TERMKEY_TYPE_KEYSYM, TERMKEY_SYM_BACKSPACE), Key{Key::kBackspace}},
      {decoded(TERMKEY_TYPE_KEYSYM, TERMKEY_SYM_DEL), Key{Key::kBackspace}},
      {decoded(TERMKEY_TYPE_KEYSYM, TERMKEY_SYM_ESCAPE), Key{Key::kEscape}},
      {decoded(TERMKEY_TYPE_KEYSYM, TERMKEY_SYM_TAB), std::nullopt},
      {decoded(TERMKEY_TYPE_KEYSYM, TERMKEY_SYM_UP), std::nullopt},
      {decoded(TERMKEY_TYPE_FUNCTION, 1), Key{Key::kF1}},
      {decoded(TERMKEY_TYPE_FUNCTION, 5), Key{Key::kF5}},
      {decoded(TERMKEY_TYPE_FUNCTION, 10), Key::function(10)},
      {decoded(TERMKEY_TYPE_FUNCTION, 12), Key{Key::kPrintScreen}},
      {decoded(TERMKEY_TYPE_FUNCTION, 13), std::nullopt},
  };
  for (const auto& c : cases) {
    // When no key is expected, Key{0} merely supplies a name for the failure message.
    EXPECT_EQ(terminal_key(c.key), c.expected) << key_name(c.expected.value_or(Key{0}));
  }
}

}  // namespace
}  // namespace tram
