#pragma once
// What the terminal front-end puts on the terminal, worked out from the
// console's screen with no terminal in sight: the cells of the text screen,
// the graphics screen reduced to the sub-cell pixels of block characters,
// its text layer laid over them as real characters, the colours as the
// terminal's pens, where the picture fits, and the terminal's answers to
// the front-end's questions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen.h"

namespace tram {

struct TerminalCell {
  char32_t ch = U' ';
  Rgb fg{0xAA, 0xAA, 0xAA};
  Rgb bg{0, 0, 0};
  bool plain = false;  // in the terminal's own colours (the front-end's notes), not fg and bg
  bool operator==(const TerminalCell&) const = default;
};

// A rectangle of terminal cells, row-major.
struct CellGrid {
  int columns = 0;
  int rows = 0;
  std::vector<TerminalCell> cells;

  CellGrid() = default;
  CellGrid(int c, int r) : columns(c), rows(r), cells(static_cast<std::size_t>(c * r)) {}
  TerminalCell& at(int column, int row) {
    return cells[static_cast<std::size_t>(row * columns + column)];
  }
  const TerminalCell& at(int column, int row) const {
    return cells[static_cast<std::size_t>(row * columns + column)];
  }
  // Row `row` (from 0) as UTF-8, for tests and messages.
  std::string row_text(int row) const;
  bool operator==(const CellGrid&) const = default;
};

// The text screen, one cell for each of its 40 x 25, the characters
// through Unicode and the colours as the sixteen text colours.
CellGrid text_cells(const Screen& screen);

// The graphics screen as width x height sub-cell pixels, each one the
// colour that stands in its part of the screen: a pixel of a line or a
// mark wins over the background, so that one-pixel lines stay whole and
// in their colour; among several colours, the most frequent one.
struct PixelGrid {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row-major
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};
PixelGrid reduce_pixels(const Screen& screen, int width, int height);

// The graphics screen's text layer over cells of blocks in which each
// console cell is 2 * factor columns by factor rows: every run of text (its
// words, with up to two blanks between them) is written as real
// characters, centred in the cells its glyphs covered, which are cleared
// around it.
void overlay_text_layer(CellGrid& grid, const Screen& screen, int factor);

// Pens of terminals without direct colour: one of the sixteen ANSI pens
// (0 black, 1 red, ..., 8-15 bright), or of the 256-colour cube and grey
// ramp (16-255, whose colours are fixed, unlike the first sixteen).
int ansi_pen(Rgb colour);
int pen_256(Rgb colour);

enum class ColourDepth { k16, k256, kDirect };
// The depth to use: direct where COLORTERM says so or the terminal's entry
// has it, 256 where terminfo counts 256 colours, else 16.
ColourDepth colour_depth(const char* colorterm, bool entry_has_direct, int terminfo_colours);

// The terminal's size: its cells, and where known (else 0) the pixels of
// a cell and the largest picture it shows.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
  int cell_width = 0;
  int cell_height = 0;
  int picture_width = 0;
  int picture_height = 0;
};

// Where the screen goes on a terminal of that size; `pictures` when the
// terminal shows pictures.
struct TerminalLayout {
  enum class Kind {
    kText,      // the 40 x 25 text screen, a cell for a cell
    kBlocks,    // the graphics screen in block characters
    kPicture,   // the graphics screen as a picture (sixel or kitty)
    kTooSmall,  // nothing fits: one line says what is needed
  };
  Kind kind = Kind::kText;
  int factor = 1;   // blocks: each console cell 2 * factor x factor cells; picture: its scale
  int columns = 0;  // the cells it takes
  int rows = 0;
  int needed_columns = 0;  // kTooSmall: the size it needs
  int needed_rows = 0;
};
TerminalLayout lay_out_terminal(ScreenMode mode, bool pictures, const TerminalSize& size);

// The one line shown while the terminal is too small, cut to its width.
std::string too_small_line(const TerminalLayout& layout, const TerminalSize& size);

// What the terminal answered to the front-end's questions at the start: the
// kitty graphics query, the cell size in pixels, the largest sixel picture,
// and the primary device attributes, which every terminal answers and so
// end the wait. The bytes that are no part of an answer were typed meanwhile.
struct TerminalAnswers {
  bool complete = false;  // the device attributes came
  bool sixel = false;     // among them, sixel graphics
  bool kitty = false;     // the kitty query was answered OK
  int cell_width = 0;
  int cell_height = 0;
  int picture_width = 0;
  int picture_height = 0;
  std::string typed;
};
TerminalAnswers read_terminal_answers(std::string_view bytes);

// The questions, in the order the answers above expect.
std::string terminal_questions();

}  // namespace tram
