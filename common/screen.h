#pragma once
// The picture of the console: a plain value that front-ends show and tests
// read. It holds no rules; the console model (console.h) changes it.

#include <array>
#include <cstdint>
#include <string>

namespace tram {

constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kCellSize = 8;

enum class ScreenMode { kText, kGraphics };

struct Cell {
  std::uint8_t ch = ' ';  // console character code
  std::uint8_t fg = 7;    // text colour 0-15; in graphics mode the pixel colour of the text
  std::uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The sixteen text colours.
Rgb text_colour_rgb(int colour);

struct Screen {
  ScreenMode mode = ScreenMode::kText;
  // Text screen, or in graphics mode the text layer: which character was
  // drawn into which 8 x 8 cell. Rows and columns from 0 here.
  std::array<std::array<Cell, kColumns>, kRows> cells{};
  // Graphics pixels, colour numbers 0-3, [y][x].
  std::array<std::array<std::uint8_t, kWidth>, kHeight> pixels{};
  int graphics_background = 0;  // text colour shown for pixel colour 0
  int palette = 1;
  int border = 0;
  int cursor_row = 1;  // 1-based, as the modules count
  int cursor_column = 1;

  const Cell& cell_at(int row, int column) const { return cells[row - 1][column - 1]; }
  // Row `row` (1-based) as UTF-8 text of 40 characters.
  std::string row_text(int row) const;
  // All 25 rows, each followed by a line end.
  std::string to_string() const;
  // The colour a pixel value shows in the current background and palette.
  Rgb pixel_rgb(int value) const;
  // The picture as the eye sees it: 320 x 200 in graphics mode, 320 x 200
  // from the 8x8 font in text mode. Row-major RGB triples.
  std::array<Rgb, kWidth * kHeight> render() const;

  bool operator==(const Screen&) const = default;
};

// The glyph of a console character: 8 rows, bit 7 leftmost.
const std::array<std::uint8_t, 8>& glyph(std::uint8_t ch);

}  // namespace tram
