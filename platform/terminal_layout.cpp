#include "platform/terminal_layout.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "common/cp437.h"

namespace tram {
namespace {

int distance(Rgb a, Rgb b) {
  const int r = a.r - b.r;
  const int g = a.g - b.g;
  const int bl = a.b - b.b;
  return r * r + g * g + bl * bl;
}

// The sixteen text colours in the ANSI pens' order: the console counts
// blue, green, cyan, red; ANSI red, green, yellow, blue.
constexpr std::array<int, 16> kAnsiPen = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The levels of the 256-colour cube.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int nearest_level(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  return best;
}

bool blank(std::uint8_t ch) {
  return ch == ' ' || ch == 0;
}

// Whether a text goes on at column c: a character there, or within the
// next two columns.
bool text_follows(const std::array<Cell, kColumns>& row, int c) {
  for (int i = c; i < std::min(c + 3, kColumns); ++i)
    if (!blank(row[static_cast<std::size_t>(i)].ch)) return true;
  return false;
}

// Parses the digits at pos; -1 when there are none.
int read_number(std::string_view text, std::size_t& pos) {
  int value = -1;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && value < 100000) {
    value = (value < 0 ? 0 : value * 10) + (text[pos] - '0');
    ++pos;
  }
  return value;
}

}  // namespace

std::string CellGrid::row_text(int row) const {
  std::string out;
  for (int c = 0; c < columns; ++c)
    append_utf8(out, at(c, row).ch);
  return out;
}

CellGrid text_cells(const Screen& screen) {
  CellGrid grid(kColumns, kRows);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell& cell = screen.cells[r][c];
      grid.at(c, r) = {cp437_to_unicode(cell.ch), text_colour_rgb(cell.fg),
                       text_colour_rgb(cell.bg)};
    }
  }
  return grid;
}

PixelGrid reduce_pixels(const Screen& screen, int width, int height) {
  PixelGrid out{width, height, std::vector<Rgb>(static_cast<std::size_t>(width * height))};
  for (int y = 0; y < height; ++y) {
    const int top = y * kHeight / height;
    const int bottom = std::max(top + 1, (y + 1) * kHeight / height);
    for (int x = 0; x < width; ++x) {
      const int left = x * kWidth / width;
      const int right = std::max(left + 1, (x + 1) * kWidth / width);
      std::array<int, 4> count{};
      for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px)
          ++count[screen.pixels[py][px] & 3];
      int value = 0;
      for (int v = 1; v < 4; ++v)
        if (count[v] > 0 && count[v] >= count[value == 0 ? v : value]) value = v;
      out.pixels[static_cast<std::size_t>(y * width + x)] = screen.pixel_rgb(value);
    }
  }
  return out;
}

void overlay_text_layer(CellGrid& grid, const Screen& screen, int factor) {
  const Rgb background = screen.pixel_rgb(0);
  const int across = 2 * factor;  // cells of the grid for one console column
  for (int r = 0; r < kRows; ++r) {
    const auto& row = screen.cells[r];
    int c = 0;
    while (c < kColumns) {
      if (blank(row[c].ch)) {
        ++c;
        continue;
      }
      // A run: its words, and the blanks between them, up to two (a
      // number stands with a blank before it).
      int end = c + 1;
      while (end < kColumns && text_follows(row, end))
        ++end;
      const int length = end - c;
      const int left = c * across;
      const int width = length * across;
      for (int y = r * factor; y < (r + 1) * factor && y < grid.rows; ++y)
        for (int x = left; x < left + width && x < grid.columns; ++x)
          grid.at(x, y) = {U' ', background, background};
      const int y = r * factor + (factor - 1) / 2;
      const int start = left + (width - length) / 2;
      for (int i = 0; i < length && start + i < grid.columns && y < grid.rows; ++i) {
        const Cell& cell = row[c + i];
        grid.at(start + i, y) = {blank(cell.ch) ? U' ' : cp437_to_unicode(cell.ch),
                                 screen.pixel_rgb(cell.fg & 3), background};
      }
      c = end;
    }
  }
}

int ansi_pen(Rgb colour) {
  int best = 0;
  for (int i = 1; i < 16; ++i)
    if (distance(colour, text_colour_rgb(i)) < distance(colour, text_colour_rgb(best))) best = i;
  return kAnsiPen[best];
}

int pen_256(Rgb colour) {
  const int r = nearest_level(colour.r);
  const int g = nearest_level(colour.g);
  const int b = nearest_level(colour.b);
  const Rgb cube{static_cast<std::uint8_t>(kCubeLevels[r]),
                 static_cast<std::uint8_t>(kCubeLevels[g]),
                 static_cast<std::uint8_t>(kCubeLevels[b])};
  // The grey ramp: 232-255 are 8, 18, ..., 238.
  const int mean = (colour.r + colour.g + colour.b) / 3;
  const int step = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const auto level = static_cast<std::uint8_t>(8 + 10 * step);
  const Rgb grey{level, level, level};
  if (distance(colour, grey) < distance(colour, cube)) return 232 + step;
  return 16 + 36 * r + 6 * g + b;
}

ColourDepth colour_depth(const char* colorterm, bool entry_has_direct, int terminfo_colours) {
  const std::string said = colorterm ? colorterm : "";
  if (said == "truecolor" || said == "24bit" || entry_has_direct) return ColourDepth::kDirect;
  if (terminfo_colours >= 256) return ColourDepth::k256;
  return ColourDepth::k16;
}

TerminalLayout lay_out_terminal(ScreenMode mode, bool pictures, const TerminalSize& size) {
  TerminalLayout layout;
  if (mode == ScreenMode::kText) {
    if (size.columns >= kColumns && size.rows >= kRows) {
      layout.columns = kColumns;
      layout.rows = kRows;
      return layout;
    }
    return {TerminalLayout::Kind::kTooSmall, 1, 0, 0, kColumns, kRows};
  }
  const int cw = size.cell_width;
  const int ch = size.cell_height;
  if (pictures && cw > 0 && ch > 0) {
    // A row is kept below the picture: a picture that reached the last row
    // would scroll the terminal.
    int scale = std::min(size.columns * cw / kWidth, (size.rows - 1) * ch / kHeight);
    if (size.picture_width > 0 && size.picture_height > 0)
      scale = std::min({scale, size.picture_width / kWidth, size.picture_height / kHeight});
    if (scale >= 1) {
      return {TerminalLayout::Kind::kPicture,  scale, (kWidth * scale + cw - 1) / cw,
              (kHeight * scale + ch - 1) / ch, 0,     0};
    }
  }
  const int factor = std::min(size.columns / (2 * kColumns), size.rows / kRows);
  if (factor >= 1) {
    return {TerminalLayout::Kind::kBlocks, factor, 2 * kColumns * factor, kRows * factor, 0, 0};
  }
  return {TerminalLayout::Kind::kTooSmall, 1, 0, 0, 2 * kColumns, kRows};
}

std::string too_small_line(const TerminalLayout& layout, const TerminalSize& size) {
  const int columns = size.columns;
  std::string line = "The screen needs " + std::to_string(layout.needed_columns) + " x " +
                     std::to_string(layout.needed_rows) + "; the terminal is " +
                     std::to_string(columns) + " x " + std::to_string(size.rows) +
                     ". Enlarge it or press a key.";
  if (static_cast<int>(line.size()) > columns)
    line.resize(static_cast<std::size_t>(std::max(0, columns)));
  return line;
}

std::string terminal_questions() {
  // No library of ours asks these: the kitty graphics query (a one-pixel
  // image that is only checked, never stored), the size of a cell in
  // pixels, the largest sixel picture, and last the primary device
  // attributes, which every terminal answers, so that its answer ends the
  // wait for the others.
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
         "\x1b[16t"
         "\x1b[?2;1;0S"
         "\x1b[c";
}

TerminalAnswers read_terminal_answers(std::string_view bytes) {
  TerminalAnswers answers;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    if (bytes.substr(pos, 3) == "\x1b_G") {
      // ESC _ G <keys> ; <message> ESC \ : the kitty answer.
      const std::size_t end = bytes.find("\x1b\\", pos);
      if (end == std::string_view::npos) break;  // not whole yet
      const std::string_view body = bytes.substr(pos + 3, end - pos - 3);
      if (body.find("i=31") != std::string_view::npos && body.find(";OK") != std::string_view::npos)
        answers.kitty = true;
      pos = end + 2;
      continue;
    }
    if (bytes.substr(pos, 2) == "\x1b[") {
      std::size_t p = pos + 2;
      const bool private_mark = p < bytes.size() && bytes[p] == '?';
      if (private_mark) ++p;
      std::vector<int> numbers;
      for (;;) {
        numbers.push_back(read_number(bytes, p));
        if (p < bytes.size() && bytes[p] == ';') {
          ++p;
          continue;
        }
        break;
      }
      if (p >= bytes.size()) break;  // not whole yet
      const char final = bytes[p];
      if (private_mark && final == 'c') {
        // ESC [ ? 62 ; 4 ; ... c : the device attributes; 4 is sixel graphics.
        answers.complete = true;
        // The first number is the terminal's class, the others what it has.
        answers.sixel = std::find(numbers.begin() + 1, numbers.end(), 4) != numbers.end();
        pos = p + 1;
        continue;
      }
      if (private_mark && final == 'S' && numbers.size() >= 2 && numbers[0] == 2) {
        // ESC [ ? 2 ; status ; width ; height S : the largest sixel picture
        // (status 0), or that the terminal cannot say.
        if (numbers[1] == 0 && numbers.size() == 4) {
          answers.picture_width = std::max(0, numbers[2]);
          answers.picture_height = std::max(0, numbers[3]);
        }
        pos = p + 1;
        continue;
      }
      if (!private_mark && final == 't' && numbers.size() == 3 && numbers[0] == 6) {
        // ESC [ 6 ; height ; width t : the cell size in pixels.
        answers.cell_height = std::max(0, numbers[1]);
        answers.cell_width = std::max(0, numbers[2]);
        pos = p + 1;
        continue;
      }
    }
    answers.typed += bytes[start];
    pos = start + 1;
  }
  // What is left unparsed at the end (an answer cut short) counts as typed.
  answers.typed += std::string(bytes.substr(pos));
  return answers;
}

}  // namespace tram
