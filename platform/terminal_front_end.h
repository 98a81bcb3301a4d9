#pragma once
// The terminal front-end: shows the console's screen in the terminal the
// program runs in and hands over the keys typed there. The text screen
// stands as characters in their colours; the graphics screen as a picture
// where the terminal shows sixel or kitty pictures, else in block
// characters with its text layer as real characters. chafa, libtermkey
// and terminfo underneath, loaded when it opens (terminal_libraries).
//
// The terminal is put back as it was on every way out: the end of the
// program or an error (the destructor), and the signals that end it. The
// first Ctrl-C, SIGTERM or SIGHUP ends the session at the next look at the
// keyboard or the screen, by SessionInterrupted; a second one, or SIGQUIT,
// puts the terminal back and ends the program at once. Ctrl-Z puts it back
// while the program is stopped.

#include <termkey.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "common/front_end.h"
#include "platform/terminal_layout.h"

typedef struct ChafaTermInfo ChafaTermInfo;

namespace tram {

// The console key for a key libtermkey decoded; nothing for keys the
// console has not (arrows, Tab, control and Alt combinations). F12 is the
// print-screen key, which terminals do not pass on.
std::optional<Key> terminal_key(const TermKeyKey& key);

class TerminalFrontEnd : public FrontEnd {
 public:
  // Throws PlatformError when standard input and output are no terminal,
  // the terminal is unknown to terminfo or cannot place the cursor, or a
  // library is missing.
  TerminalFrontEnd();
  ~TerminalFrontEnd() override;
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  // Whether standard input and output are a terminal that can show the
  // screen (the default of --display after the window).
  static bool terminal_available();

  std::optional<Key> poll() override;
  Key wait() override;
  void changed(const Screen& screen) override;
  void present(const Screen& screen) override;
  void notice(const std::string& text) override;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Pictures { kNone, kSixel, kKitty };

  void attend();
  void suspend();
  void measure();
  void read_input(int timeout_ms);
  void decode_keys();
  void take(const TermKeyKey& key);
  void draw();
  void draw_if_due();
  int wait_timeout() const;
  Clock::duration redraw_interval() const;
  void emit_cells(std::string& out, const CellGrid& grid, int top);
  void emit_colours(std::string& out, const TerminalCell& cell);
  void emit_picture(std::string& out, const TerminalLayout& layout);
  void write_out(const std::string& bytes);

  class Terminal;  // the terminal's state while the front-end holds it
  // In this order, so that the terminal is put back last, also when the
  // constructor fails halfway.
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<ChafaTermInfo, void (*)(ChafaTermInfo*)> term_info_{nullptr, nullptr};
  std::unique_ptr<TermKey, void (*)(TermKey*)> keys_in_{nullptr, nullptr};
  ColourDepth depth_ = ColourDepth::k16;
  Pictures pictures_ = Pictures::kNone;
  TerminalAnswers answers_;
  TerminalSize size_;

  Screen shown_;               // the last screen handed in
  bool dirty_ = true;          // what the terminal shows is behind
  bool picture_dirty_ = true;  // the picture, in picture layouts
  bool full_redraw_ = true;    // the terminal's contents are unknown
  bool go_on_small_ = false;   // a key was pressed at the too-small line
  bool too_small_shown_ = false;
  TerminalLayout last_layout_;
  CellGrid on_terminal_;                // what each cell shows; U+FFFF where unknown
  std::optional<Rgb> pen_fg_, pen_bg_;  // the colours the terminal writes in, where known
  bool pen_plain_ = false;              // its own colours
  Clock::time_point last_draw_{};
  std::string notice_text_;
  std::optional<Clock::time_point> notice_until_;
  std::optional<Clock::time_point> escape_since_;  // a key sequence begun, not ended
  std::deque<Key> keys_;
  bool ended_ = false;
};

}  // namespace tram
