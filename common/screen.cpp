/*
 * Turns the state of the console into UTF-8 rows or a 320 x 200 RGB picture without changing it.
 * The picture comes either from the graphics pixels, coloured through background and palette, or
 * from the text cells, drawn with the 8 x 8 font.
 */
#include "common/screen.h"

#include "common/cp437.h"

namespace tram {

extern const std::array<std::array<std::uint8_t, 8>, 256> kFontGlyphs;

namespace {

constexpr Rgb kTextColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Pixel colours 1-3 of the two graphics palettes, as text colours.
constexpr int kPalettes[2][3] = {{2, 4, 6}, {3, 5, 7}};

}  // namespace

Rgb text_colour_rgb(int colour) {
  // Only the low four bits count, so 17 shows as colour 1 and no value indexes past the table.
  return kTextColours[colour & 15];
}

const std::array<std::uint8_t, 8>& glyph(std::uint8_t ch) {
  return kFontGlyphs[ch];
}

std::string Screen::row_text(int row) const {
  std::string out;
  for (const Cell& c : cells[static_cast<std::size_t>(row - 1)]) {
    // Code 0 becomes a blank, which keeps NUL out of the text.
    append_utf8(out, c.ch == 0 ? U' ' : cp437_to_unicode(c.ch));
  }
  return out;
}

std::string Screen::to_string() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r)
    out += row_text(r) + "\n";
  return out;
}

Rgb Screen::pixel_rgb(int value) const {
  if (value == 0) return text_colour_rgb(graphics_background);
  // With palette 1, value 2 picks entry 1 of the second row: text colour 5.
  return text_colour_rgb(kPalettes[palette & 1][(value - 1) % 3]);
}

std::array<Rgb, kWidth * kHeight> Screen::render() const {
  std::array<Rgb, kWidth * kHeight> out{};
  if (mode == ScreenMode::kGraphics) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        out[static_cast<std::size_t>(y * kWidth + x)] = pixel_rgb(pixels[y][x]);
      }
    }
    return out;
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell& cell = cells[r][c];
      const auto& g = glyph(cell.ch);
      const Rgb fg = text_colour_rgb(cell.fg);
      const Rgb bg = text_colour_rgb(cell.bg);
      for (int y = 0; y < kCellSize; ++y) {
        for (int x = 0; x < kCellSize; ++x) {
          const bool on = (g[y] >> (7 - x)) & 1;
          // For r = 1, c = 2, y = 3, x = 4 the index is 11 * 320 + 20 = 3540.
          out[static_cast<std::size_t>((r * kCellSize + y) * kWidth + c * kCellSize + x)] =
              on ? fg : bg;
        }
      }
    }
  }
  return out;
}

}  // namespace tram
