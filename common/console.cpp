/*
 * Turns print statements, key presses and drawing calls into changes of one Screen value and gives
 * that value to the front-end to show. Printed items go through lay_out, which writes to a
 * LineOutput: ScreenLine puts characters into the cells at the cursor, PrinterLine gathers bytes
 * that are sent in one piece. Keys from the front-end pass through the queue typed_, where
 * print-screen and a trapped F5 are taken out before a caller gets them. The drawing calls change
 * no pixels outside graphics mode, so graphics_mode must come first.
 */
#include "common/console.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "common/painter.h"

namespace tram {

namespace {

constexpr int kPrinterWidth = 80;
// Once an answer is this long, further characters are ignored; Backspace, Esc and Enter still
// work.
constexpr std::size_t kMaxAnswer = 255;
constexpr const char* kNotANumber = "NOT A NUMBER, TRY AGAIN";
constexpr const char* kOutOfRange = "NUMBER OUT OF RANGE, TRY AGAIN";
constexpr const char* kNotWhole = "NOT A WHOLE NUMBER, TRY AGAIN";

// A printer line being built: control characters (14, 27 and the character
// after it) take no column; the line wraps as soon as column 80 is filled.
class PrinterLine : public LineOutput {
 public:
  explicit PrinterLine(int column) : column_(column) {}
  // column_ counts the columns filled, from 0, while a LineOutput reports the next column, from 1.
  int column() const override { return column_ + 1; }
  void put(char c) override {
    const auto u = static_cast<unsigned char>(c);
    bytes += c;
    // The byte after code 27 belongs to the control sequence, so even a printable one leaves the
    // column alone: 27 and then 'E' add two bytes and no column.
    if (after_escape_) {
      after_escape_ = false;
    } else if (u == 27) {
      after_escape_ = true;
    } else if (u >= 32 && ++column_ == kPrinterWidth) {
      // The 80th character ends the line at once, so a statement of exactly 80 characters with its
      // own line end sends CR LF twice.
      end_line();
    }
  }
  void end_line() override {
    bytes += "\r\n";
    column_ = 0;
  }
  int printed_column() const { return column_; }
  std::string bytes;

 private:
  int column_;  // columns filled on the current line
  bool after_escape_ = false;
};

}  // namespace

Console::Console(FrontEnd& front_end, Printer* printer, ScreenRecorder* recorder)
    : front_end_(front_end), printer_(printer), recorder_(recorder) {
  // This already calls the front-end, so the front-end must be fully built before the console is,
  // and must outlive it.
  clear_screen();
}

// ---- modes and colours ----

void Console::text_mode() {
  screen_.mode = ScreenMode::kText;
  clear_screen();
}

void Console::graphics_mode() {
  // The mode is set before the clearing, because clear_screen blanks pixels only in graphics mode
  // and fill_blank chooses the cell colours by the mode.
  screen_.mode = ScreenMode::kGraphics;
  screen_.graphics_background = 0;
  screen_.palette = 1;
  clear_screen();
}

void Console::clear_screen() {
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c)
      fill_blank(r, c);
  }
  // In text mode the pixels keep their old content; graphics_mode clears them on entry.
  if (screen_.mode == ScreenMode::kGraphics) {
    for (auto& row : screen_.pixels)
      row.fill(0);
  }
  screen_.cursor_row = 1;
  screen_.cursor_column = 1;
  pending_wrap_ = false;
  changed();
}

void Console::colour(int foreground, int background, int border) {
  // Larger numbers fold onto the lower ones: foreground 18 becomes 2 and background 9 becomes 1.
  // The colours apply to cells written from now on; those on the screen keep theirs.
  foreground_ = std::clamp(foreground, 0, 31) & 15;
  background_ = std::clamp(background, 0, 15) & 7;
  screen_.border = std::clamp(border, 0, 15);
  changed();
}

void Console::graphics_colours(int background, int palette) {
  screen_.graphics_background = std::clamp(background, 0, 15);
  screen_.palette = palette & 1;
  changed();
}

void Console::standard_setup() {
  // The colours come first, because text_mode clears the screen with the colours in force.
  colour(10, 0, 0);
  text_mode();
}

// ---- cursor and print ----

void Console::locate(int row, std::optional<int> column) {
  screen_.cursor_row = std::clamp(row, 1, kRows);
  if (column) screen_.cursor_column = std::clamp(*column, 1, kColumns);
  // A wrap still waiting from column 40 is dropped; otherwise the next character would leave the
  // position just set for the start of the line below.
  pending_wrap_ = false;
}

// Blanks the cell only. In graphics mode the pixels stay as they are, so a caller that needs them
// blank must clear them too.
void Console::fill_blank(int row, int column) {
  Cell& cell =
      screen_.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  if (screen_.mode == ScreenMode::kGraphics) {
    cell = Cell{' ', 3, 0};
  } else {
    cell =
        Cell{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
  }
}

void Console::draw_cell(int row, int column, std::uint8_t ch) {
  Cell& cell =
      screen_.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  if (screen_.mode == ScreenMode::kText) {
    cell = Cell{ch, static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
    return;
  }
  // Graphics: the glyph in colour 3 on colour 0, and the text layer.
  cell = Cell{ch, 3, 0};
  const auto& g = glyph(ch);
  const int top = (row - 1) * kCellSize;
  const int left = (column - 1) * kCellSize;
  for (int y = 0; y < kCellSize; ++y) {
    for (int x = 0; x < kCellSize; ++x) {
      // Bit 7 of a glyph row is its leftmost pixel: a row of 0x80 lights x = 0 alone. Unlit pixels
      // are written as 0, so a character wipes out the drawing under it.
      screen_.pixels[static_cast<std::size_t>(top + y)][static_cast<std::size_t>(left + x)] =
          ((g[static_cast<std::size_t>(y)] >> (7 - x)) & 1) ? 3 : 0;
    }
  }
}

void Console::scroll_up() {
  // Rows 1-24 move up one row; row 25 stays.
  for (int r = 1; r < kRows - 1; ++r) {
    screen_.cells[static_cast<std::size_t>(r - 1)] = screen_.cells[static_cast<std::size_t>(r)];
  }
  for (int c = 1; c <= kColumns; ++c)
    fill_blank(kRows - 1, c);
  if (screen_.mode == ScreenMode::kGraphics) {
    const int last = (kRows - 1) * kCellSize;  // pixel rows 0..191 scroll
    // Going from the top down, a row is read before it is overwritten. Rows 8-191 move to 0-183,
    // and the loop after this one clears 184-191.
    for (int y = 0; y + kCellSize < last; ++y) {
      screen_.pixels[static_cast<std::size_t>(y)] =
          screen_.pixels[static_cast<std::size_t>(y + kCellSize)];
    }
    for (int y = last - kCellSize; y < last; ++y)
      screen_.pixels[static_cast<std::size_t>(y)].fill(0);
  }
  // A position pushed off the top ends with row 0 or less; read_line then still drops its
  // character from the answer but has no cell to erase.
  for (auto& position : echo_)
    --position.first;
}

void Console::new_line() {
  // Clearing the waiting wrap here makes a line end after 40 characters move down one row, not
  // two.
  pending_wrap_ = false;
  screen_.cursor_column = 1;
  if (screen_.cursor_row < kRows - 1) {
    ++screen_.cursor_row;
    return;
  }
  // A line end on row 24 or 25 scrolls; the cursor stands on the new row 24.
  scroll_up();
  screen_.cursor_row = kRows - 1;
}

void Console::put_char(std::uint8_t ch) {
  // The wrap owed since column 40 is done only when another character comes, so filling the last
  // column of row 24 doesn't scroll the screen by itself.
  if (pending_wrap_) new_line();
  draw_cell(screen_.cursor_row, screen_.cursor_column, ch);
  if (screen_.cursor_column == kColumns) {
    pending_wrap_ = true;  // the next character, or a line end, goes to the next line
  } else {
    ++screen_.cursor_column;
  }
}

void Console::put_text(const std::string& text) {
  for (char c : text)
    put_char(static_cast<std::uint8_t>(c));
}

// The screen as a line output: the wrap waits for the next character.
class Console::ScreenLine : public LineOutput {
 public:
  explicit ScreenLine(Console& console) : c_(console) {}
  // While a wrap is waiting the cursor still stands in column 40, so 41 is reported to tell the
  // layout that the line is full.
  int column() const override { return c_.pending_wrap_ ? kColumns + 1 : c_.screen_.cursor_column; }
  void put(char ch) override { c_.put_char(static_cast<std::uint8_t>(ch)); }
  void end_line() override { c_.new_line(); }

 private:
  Console& c_;
};

void Console::print(const PrintItems& items) {
  ScreenLine line(*this);
  lay_out(items, kColumns, line);
  // The front-end hears of the whole statement once, not of each character.
  changed();
}

void Console::print_line(const PrintItems& items) {
  print(items);
  new_line();
  changed();
}

// ---- printer ----

int Console::lprint(const PrintItems& items, bool line_end) {
  if (!printer_) return 27;
  // The layout starts at the column where the last successful statement ended, so one sent without
  // a line end is continued by the next. Only the column is carried over: code 27 and the byte
  // after it must be in the same statement.
  PrinterLine line(printer_column_);
  lay_out(items, kPrinterWidth, line);
  if (line_end) line.end_line();
  const int fault = printer_->send(line.bytes);
  // A failed send has printed nothing, so the column stays as it was and the same statement can be
  // sent again.
  if (fault == 0) printer_column_ = line.printed_column();
  return fault;
}

// ---- keys ----

void Console::changed() {
  front_end_.changed(screen_);
}

// Called before each blocking wait for a key and at the hand-over. poll_key and check_events don't
// call it, so a polling loop records nothing.
void Console::record() {
  if (recorder_) recorder_->record(screen_);
  front_end_.present(screen_);
}

void Console::print_screen() {
  std::string name;
  if (recorder_) name = recorder_->print_screen(screen_);
  // Without a recorder, or when it returns no name, the key press passes without a notice.
  if (!name.empty()) front_end_.notice("SAVED " + name);
}

// The print-screen key, and F5 while the trap is on or held, belong to the
// console: handled here, never seen by the module.
bool Console::is_console_key(Key key) const {
  return key.code == Key::kPrintScreen || (key.code == Key::kF5 && f5_state_ != TrapState::kOff);
}

void Console::handle_console_key(Key key) {
  if (key.code == Key::kPrintScreen) {
    print_screen();
  } else if (f5_state_ == TrapState::kHold) {
    // A flag, not a count: three presses during a hold run the handler once.
    f5_pending_ = true;
  } else if (f5_handler_) {
    // The handler runs inside whatever call was taking the key, so wait_key and read_line can
    // start it as well as check_events. With no handler set, the press is dropped.
    f5_handler_();
  }
}

// Takes queued keys first, then asks the front-end. Console keys are handled on the way and the
// search goes on, so a blocking call returns only with a key meant for the caller. Without
// blocking, code -1 stands for no key, which poll_key turns into nullopt.
Key Console::next_key(bool block) {
  for (;;) {
    if (typed_.empty()) {
      if (block) {
        typed_.push_back(front_end_.wait());
      } else {
        const auto key = front_end_.poll();
        if (!key) return Key{-1};
        typed_.push_back(*key);
      }
    }
    const Key key = typed_.front();
    typed_.pop_front();
    if (!is_console_key(key)) return key;
    handle_console_key(key);
  }
}

Key Console::wait_key() {
  record();
  return next_key(true);
}

std::optional<Key> Console::poll_key() {
  const Key key = next_key(false);
  if (key.code < 0) return std::nullopt;
  return key;
}

// ---- line input ----

std::string Console::read_line(std::string_view prompt, bool question_mark) {
  print({std::string(prompt) + (question_mark ? "? " : "")});
  record();
  std::string answer;
  echo_.clear();
  for (;;) {
    const Key key = next_key(true);
    if (key.code == Key::kEnter) break;
    if (key.code == Key::kBackspace || key.code == Key::kEscape) {
      // After "AB", Backspace keeps 1 character and Esc keeps 0. With an empty answer both keep 0
      // and the loop has nothing to do.
      const std::size_t keep =
          key.code == Key::kBackspace && !answer.empty() ? answer.size() - 1 : 0;
      while (answer.size() > keep) {
        answer.pop_back();
        const auto [row, column] = echo_.back();
        echo_.pop_back();
        if (row >= 1) {
          fill_blank(row, column);
          // fill_blank leaves the pixels alone, so in graphics mode a blank is drawn over the old
          // glyph as well.
          if (screen_.mode == ScreenMode::kGraphics) draw_cell(row, column, ' ');
          // The cursor goes back to the erased cell and the wrap is cancelled, so the next
          // character lands there even when that is column 40.
          screen_.cursor_row = row;
          screen_.cursor_column = column;
          pending_wrap_ = false;
        }
      }
      changed();
      continue;
    }
    const std::string text = key.text();
    if (text.empty() || answer.size() >= kMaxAnswer) continue;
    // The wrap is done here, not left to put_char, so that the position noted next is the cell the
    // character really gets. Any scroll then also comes before the new position is added, and
    // shifts only the earlier ones.
    if (pending_wrap_) new_line();
    echo_.emplace_back(screen_.cursor_row, screen_.cursor_column);
    put_char(static_cast<std::uint8_t>(text[0]));
    answer += text;
    changed();
  }
  echo_.clear();
  new_line();
  changed();
  return answer;
}

// Asks until the answer is a whole number from -32768 to 32767. parse_whole_number can return a
// fraction, so that is tested here, and before the range: 40000.5 is refused as not whole, 40000
// as out of range.
int Console::read_integer(std::string_view prompt, bool question_mark) {
  for (;;) {
    const auto value = parse_whole_number(read_line(prompt, question_mark));
    if (!value) {
      print_line({std::string(kNotANumber)});
    } else if (std::floor(*value) != *value) {
      // 2.5 asked for a number of curves is no answer to round.
      print_line({std::string(kNotWhole)});
    } else if (*value < -32768.0 || *value > 32767.0) {
      print_line({std::string(kOutOfRange)});
    } else {
      // The value is whole and within 16 bits by now, so the cast loses nothing.
      return static_cast<int>(*value);
    }
  }
}

float Console::read_real(std::string_view prompt, bool question_mark) {
  for (;;) {
    const auto value = parse_whole_number(read_line(prompt, question_mark));
    if (!value) {
      print_line({std::string(kNotANumber)});
    } else if (const std::optional<float> single = single_from_input(*value); !single) {
      // Beyond the single range, or so small it would silently become 0.
      print_line({std::string(kOutOfRange)});
    } else {
      return *single;
    }
  }
}

std::string Console::read_text(std::string_view prompt, bool question_mark) {
  std::string answer = read_line(prompt, question_mark);
  // Only the outer blanks go: "  A B " gives "A B". An answer that is empty or all blanks gives
  // empty text.
  const auto first = answer.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return answer.substr(first, answer.find_last_not_of(' ') - first + 1);
}

// ---- the F5 trap ----

void Console::set_f5_handler(std::function<void()> handler) {
  f5_handler_ = std::move(handler);
}

void Console::set_f5_trap(TrapState state) {
  f5_state_ = state;
  // Switching off forgets a remembered press. Switching on doesn't run it at once; it waits for
  // the next check_events or wait_event.
  if (state == TrapState::kOff) f5_pending_ = false;
}

void Console::handle_queued_console_keys() {
  // Other keys keep their places for the next wait.
  for (auto it = typed_.begin(); it != typed_.end();) {
    const Key key = *it;
    if (is_console_key(key)) {
      it = typed_.erase(it);
      handle_console_key(key);
    } else {
      ++it;
    }
  }
  if (f5_state_ == TrapState::kOn && f5_pending_) {
    // The flag is cleared before the handler runs, so a check_events inside the handler doesn't
    // start it again for the same press.
    f5_pending_ = false;
    if (f5_handler_) f5_handler_();
  }
}

void Console::check_events() {
  // All keys typed so far join the queue before one is handled; ordinary keys stay there in their
  // order for a later wait_key, poll_key or line input.
  while (const auto key = front_end_.poll())
    typed_.push_back(*key);
  handle_queued_console_keys();
}

void Console::wait_event() {
  record();
  // This waits for a new key even when the queue already holds ordinary ones, where next_key would
  // return at once with the first of those.
  typed_.push_back(front_end_.wait());
  handle_queued_console_keys();
}

// ---- graphics ----

void Console::pset(int x, int y, int colour) {
  if (screen_.mode != ScreenMode::kGraphics) return;
  Painter(screen_).set({x, y}, colour);
  changed();  // a curve traced point by point is seen growing
}

int Console::point(int x, int y) const {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return -1;
  return screen_.pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

void Console::line(int x1, int y1, int x2, int y2, int colour) {
  if (screen_.mode != ScreenMode::kGraphics) return;
  Painter(screen_).line({{x1, y1}, {x2, y2}}, colour);
  changed();
}

void Console::circle(int cx, int cy, int radius, int colour) {
  if (screen_.mode != ScreenMode::kGraphics) return;
  Painter(screen_).circle({cx, cy}, radius, colour);
  changed();
}

void Console::guide(const GuideLine& guide, int colour) {
  if (screen_.mode != ScreenMode::kGraphics) return;
  Painter(screen_).guide(guide, colour);
  changed();
}

void Console::mark(const Mark& mark) {
  if (screen_.mode != ScreenMode::kGraphics) return;
  Painter(screen_).mark(mark);
  changed();
}

Console::Picture Console::save_rectangle(int x1, int y1, int x2, int y2) const {
  Picture p;
  // The corners may come in either order and lie off the screen. After sorting and clamping, the
  // picture is at least 1 x 1 pixel.
  const int left = std::clamp(std::min(x1, x2), 0, kWidth - 1);
  const int right = std::clamp(std::max(x1, x2), 0, kWidth - 1);
  const int top = std::clamp(std::min(y1, y2), 0, kHeight - 1);
  const int bottom = std::clamp(std::max(y1, y2), 0, kHeight - 1);
  p.width = right - left + 1;
  p.height = bottom - top + 1;
  p.pixels.reserve(static_cast<std::size_t>(p.width * p.height));
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x)
      p.pixels.push_back(static_cast<std::uint8_t>(point(x, y)));
  }
  // The text layer of the cells that lie wholly inside the rectangle.
  const int first_column = (left + kCellSize - 1) / kCellSize;
  const int first_row = (top + kCellSize - 1) / kCellSize;
  // The first cell is rounded up and the end rounded down. With left 4 and right 23, first_column
  // is 1 and the end is 3, so two columns are saved and cell_x is 4. With left 1 and right 6 the
  // difference is -1, which becomes 0: no whole cell fits.
  p.cell_columns = std::max(0, (right + 1) / kCellSize - first_column);
  p.cell_rows = std::max(0, (bottom + 1) / kCellSize - first_row);
  p.cell_x = first_column * kCellSize - left;
  p.cell_y = first_row * kCellSize - top;
  for (int r = 0; r < p.cell_rows; ++r) {
    for (int c = 0; c < p.cell_columns; ++c) {
      p.cells.push_back(screen_.cells[static_cast<std::size_t>(first_row + r)]
                                     [static_cast<std::size_t>(first_column + c)]);
    }
  }
  return p;
}

void Console::restore_rectangle(int x, int y, const Picture& picture) {
  if (screen_.mode == ScreenMode::kGraphics) {
    Painter painter(screen_);
    for (int j = 0; j < picture.height; ++j) {
      for (int i = 0; i < picture.width; ++i)
        painter.set({x + i, y + j},
                    picture.pixels[static_cast<std::size_t>(j * picture.width + i)]);
    }
  }
  // The saved text goes back only where it lands on whole cells again.
  const int cx = x + picture.cell_x;
  const int cy = y + picture.cell_y;
  // A picture with cell_x 4 gets its text back at x = 4 or 12, but not at x = 5, where 5 + 4 = 9
  // is no multiple of 8. Its pixels are drawn in either case.
  if (screen_.mode == ScreenMode::kGraphics && cx % kCellSize == 0 && cy % kCellSize == 0) {
    for (int r = 0; r < picture.cell_rows; ++r) {
      for (int c = 0; c < picture.cell_columns; ++c) {
        const int row = cy / kCellSize + r;
        const int column = cx / kCellSize + c;
        // A multiple of 8 can be negative: cx = -8 puts the first cell in column -1, which is
        // skipped, while the cells after it still land on the screen.
        if (row < 0 || column < 0 || row >= kRows || column >= kColumns) continue;
        screen_.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
            picture.cells[static_cast<std::size_t>(r * picture.cell_columns + c)];
      }
    }
  }
  changed();
}

void Console::hand_over() {
  record();
}

}  // namespace tram
