#pragma once
// The console model: the screen, keyboard and printer every module talks
// to, with the print rules of the 40-column screen. Front-ends only show
// what it holds and feed it keys.

#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/front_end.h"
#include "common/geometry.h"
#include "common/key.h"
#include "common/print_layout.h"
#include "common/screen.h"

namespace tram {

// Where printed lines and screen pictures go; a platform supplies them.
class Printer {
 public:
  virtual ~Printer() = default;
  // Sends the bytes of one print statement; returns 0 when done or the
  // printer's fault number (27: switched off or out of paper), in which
  // case nothing was printed.
  virtual int send(const std::string& bytes) = 0;
};

class ScreenRecorder {
 public:
  virtual ~ScreenRecorder() = default;
  // The program waits for the person (a key, an answer) or hands over.
  virtual void record(const Screen& screen) = 0;
  // The person pressed the print-screen key.
  virtual std::string print_screen(const Screen&) { return {}; }
};

enum class TrapState { kOff, kOn, kHold };

class Console {
 public:
  explicit Console(FrontEnd& front_end, Printer* printer = nullptr,
                   ScreenRecorder* recorder = nullptr);

  const Screen& screen() const { return screen_; }

  // Screen modes and colours.
  void text_mode();      // 40 x 25 text; clears
  void graphics_mode();  // 320 x 200; clears; background 0, palette 1
  void clear_screen();   // the whole screen; cursor to row 1, column 1
  void colour(int foreground, int background, int border);  // text colours 0-15
  void graphics_colours(int background, int palette);
  // The set-up every module begins with: text mode, colour 10 on 0, border 0.
  void standard_setup();

  // Cursor, 1-based; values out of range are brought into it.
  void locate(int row, std::optional<int> column = std::nullopt);
  int cursor_row() const { return screen_.cursor_row; }
  int cursor_column() const { return screen_.cursor_column; }

  // Print statements: the items, then a line end (print_line) or none.
  void print(const PrintItems& items);
  void print_line(const PrintItems& items = {});

  // The printer: one print statement each; the result is 0 or the fault
  // number (27 for a printer that is off or out of paper). Line ends are
  // CR LF. Without a printer every statement fails with 27.
  int lprint(const PrintItems& items, bool line_end = true);

  // Keys. wait_key blocks for one key, without echo; keys typed earlier come
  // first, in order. The print-screen key is handled here and never seen.
  Key wait_key();
  // A key if one was typed, else nothing; never blocks.
  std::optional<Key> poll_key();

  // Line input: prompt (and "? " when asked), echo, Backspace edits, Esc
  // clears, Enter ends. A malformed or out-of-range number, and for
  // read_integer one that is not whole (2.5; 2.0 is whole), is refused with
  // a short message and asked again.
  int read_integer(std::string_view prompt, bool question_mark = true);
  float read_real(std::string_view prompt, bool question_mark = true);
  std::string read_text(std::string_view prompt, bool question_mark = true);

  // The F5 trap: while on, a press of F5 runs the handler at the next
  // check_events(); while held, a press is remembered until the trap is on
  // again; while off, F5 is an ordinary key.
  void set_f5_handler(std::function<void()> handler);
  void set_f5_trap(TrapState state);
  // Looks at the keys typed so far (between two steps of a computation).
  void check_events();
  // Blocks for the next key and handles it as check_events() does; other
  // keys stay queued for the next wait.
  void wait_event();

  // Free memory in bytes, as shown to the person.
  float free_memory() const { return free_memory_; }
  void set_free_memory(float bytes) { free_memory_ = bytes; }

  // Graphics (graphics mode only; pixels outside the screen are dropped).
  // The figures are drawn by the painter (painter.h).
  void pset(int x, int y, int colour = 3);
  int point(int x, int y) const;  // the pixel's colour, -1 outside
  void line(int x1, int y1, int x2, int y2, int colour = 3);
  void circle(int x, int y, int radius, int colour = 3);
  void guide(const GuideLine& guide, int colour = 3);
  void mark(const Mark& mark);

  // A saved screen rectangle, corners included.
  struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row-major colour numbers
    // The text layer of the cells that lie wholly inside the rectangle; the
    // first of them starts cell_x, cell_y pixels from the top-left corner.
    std::vector<Cell> cells;
    int cell_x = 0;
    int cell_y = 0;
    int cell_columns = 0;
    int cell_rows = 0;
  };
  Picture save_rectangle(int x1, int y1, int x2, int y2) const;
  void restore_rectangle(int x, int y, const Picture& picture);

  // Tells the recorder and the front-end that the program hands over.
  void hand_over();

  // A short note for the person beside the screen, as the print-screen key
  // gives one (the window's title, the terminal's row below the screen).
  void notice(const std::string& text) { front_end_.notice(text); }

 private:
  class ScreenLine;
  void put_char(std::uint8_t ch);
  void put_text(const std::string& text);
  void new_line();
  void scroll_up();
  void draw_cell(int row, int column, std::uint8_t ch);
  void fill_blank(int row, int column);
  void changed();
  void record();
  Key next_key(bool block);
  std::string read_line(std::string_view prompt, bool question_mark);
  bool is_console_key(Key key) const;
  void handle_console_key(Key key);
  void handle_queued_console_keys();
  void print_screen();

  FrontEnd& front_end_;
  Printer* printer_;
  ScreenRecorder* recorder_;
  Screen screen_;
  int foreground_ = 7;
  int background_ = 0;
  bool pending_wrap_ = false;  // the last print filled column 40
  std::deque<Key> typed_;      // keys taken from the front-end, not yet used
  std::function<void()> f5_handler_;
  TrapState f5_state_ = TrapState::kOff;
  bool f5_pending_ = false;
  float free_memory_ = 0.0f;
  int printer_column_ = 0;
  std::vector<std::pair<int, int>> echo_;  // cells of the answer being typed
};

}  // namespace tram
