/*
 * Shows the console screen in a terminal and turns typed bytes into console keys. Construction
 * checks the terminal, enters full-screen raw mode through the nested Terminal, then asks the
 * terminal which pictures it can show. After that, poll, wait, changed and present first act on
 * pending signal flags in attend, and draw compares the wanted cells with on_terminal_ so that
 * only differences are sent. Signal handlers share the g_ globals with the front-end and wake its
 * poll through a pipe. Those globals hold one terminal's state, so the code relies on one Terminal
 * existing at a time.
 */
#include "platform/terminal_front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "platform/terminal_libraries.h"

extern char** environ;

namespace tram {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// How long the terminal may take to answer the questions at the start; a
// terminal answers at once, so only one that never answers waits so long.
constexpr auto kAnswerWait = std::chrono::milliseconds(1000);
// Redraws during a burst of changes: cells at most this often, pictures
// (tens of kilobytes each) less often.
constexpr auto kCellInterval = std::chrono::milliseconds(20);
constexpr auto kPictureInterval = std::chrono::milliseconds(100);
// How long a notice stays on the row below the screen.
constexpr auto kNoticeTime = std::chrono::seconds(3);
// A cell whose contents are unknown (after a clear, or under a picture).
constexpr char32_t kUnknown = 0xFFFF;

const ChafaLibrary& chafa() {
  return chafa_library();
}
const TermKeyLibrary& termkey() {
  return termkey_library();
}

// ---- what the signal handlers share with the front-end ----
//
// The handlers only set these flags and wake the wait through a pipe; the
// front-end acts on them at its next call. Only what must happen at once
// (a second ending signal, SIGQUIT) happens in a handler, with the
// async-signal-safe calls write, tcsetattr and raise.

volatile std::sig_atomic_t g_end_signal = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;
// Read end first, write end second. Both are -1 while no Terminal exists.
int g_wake[2] = {-1, -1};
// The modes found at the start. Every entry into raw mode is built from them and every restore
// returns to them.
termios g_saved{};
// What puts the terminal back, ready before any handler can need it.
char g_restore[512];
std::size_t g_restore_size = 0;

// The position in this list is also the index into Terminal's previous_ and installed_, so the
// three must stay in step.
constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// A write may take only part of the data, so the loop goes on from where it stopped. It uses
// nothing but write and errno because the signal handler reaches it through restore_terminal.
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal gone; nothing more to do for it
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Runs in the destructor, in stop and inside the signal handler, so it works only on globals
// filled beforehand and allocates nothing. The sequences go out first, and TCSADRAIN lets them
// leave before the modes change.
void restore_terminal() {
  write_all(kOut, g_restore, g_restore_size);
  ::tcsetattr(kIn, TCSADRAIN, &g_saved);
}

// The pipe does not block. When it is full the write fails, which loses nothing: the bytes already
// in it will wake the poll just as well.
void wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(g_wake[1], &byte, 1);
}

extern "C" void on_signal(int signal_number) {
  // The handler may interrupt code that is about to read errno, so the calls made here must not
  // leave their own value in it.
  const int saved_errno = errno;
  switch (signal_number) {
    case SIGWINCH:
      g_resized = 1;
      break;
    case SIGCONT:
      g_continued = 1;
      break;
    case SIGTSTP:
      g_suspend = 1;
      break;
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
      // The first ending signal is only noted, and attend turns it into SessionInterrupted. If the
      // program does not get that far, a second Ctrl-C finds the flag set and falls through to the
      // immediate end below.
      if (g_end_signal == 0) {
        g_end_signal = signal_number;
        break;
      }
      [[fallthrough]];
    // SIGQUIT comes straight here; the ending signals come here only the second time.
    default:
      // The signal is held until this handler returns, and then ends the
      // program as it would have without the handler.
      restore_terminal();
      std::signal(signal_number, SIG_DFL);
      std::raise(signal_number);
      break;
  }
  wake();
  errno = saved_errno;
}

std::string terminfo_string(const char* name) {
  char* value = terminfo_library().tigetstr(name);
  // tigetstr returns null for a capability the terminal lacks and -1 for a name that is no string
  // capability. Both become an empty string, so callers can join the results without checking each
  // one.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// A sequence of chafa's, by the emitter for it.
template <typename Emit, typename... Args>
std::string sequence(Emit emit, const ChafaTermInfo* info, Args... args) {
  char buffer[CHAFA_TERM_SEQ_LENGTH_MAX + 1];
  // The emitter returns the end of what it wrote, and the length is taken from that, not from a
  // closing zero byte. A sequence the terminal info lacks gives an empty string.
  char* end = emit(info, buffer, args...);
  return std::string(buffer, end);
}

// Takes a colour packed as 0xRRGGBB apart; the casts to eight bits drop the higher parts. 0xFF8000
// gives 255, 128, 0.
Rgb unpack(gint packed) {
  const auto value = static_cast<std::uint32_t>(packed);
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value)};
}

// The graphics screen in block characters: its pixels reduced to the
// sub-cells of the symbols (two by two, or two by three with sextants),
// each cell of them 8 x 8 pixels for chafa, which picks each cell's symbol
// and colours; then the text layer over them.
CellGrid block_cells(const Screen& screen, int factor) {
  const char* symbols = std::getenv("TRAM_TERMINAL_BLOCKS");
  // Only the exact value "sextant" selects the finer symbols; unset or anything else means two by
  // two.
  const bool sextants = symbols != nullptr && std::string_view(symbols) == "sextant";
  const int columns = 2 * kColumns * factor;
  const int rows = kRows * factor;
  const int down = sextants ? 3 : 2;
  const PixelGrid reduced = reduce_pixels(screen, columns * 2, rows * down);
  const int width = columns * 8;
  const int height = rows * 8;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
  for (int y = 0; y < height; ++y) {
    // Spreads the sub-cells of a cell over its eight pixel rows. With down = 2, rows 0-3 take the
    // first and 4-7 the second. With down = 3 the integer division gives rows 0-2, 3-5 and 6-7, so
    // the last band is one row shorter.
    const int sub_y = (y / 8) * down + (y % 8) * down / 8;
    for (int x = 0; x < width; ++x) {
      const Rgb& c = reduced.at((x / 8) * 2 + (x % 8) / 4, sub_y);
      std::uint8_t* out = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
    }
  }
  const ChafaLibrary& c = chafa();
  ChafaSymbolMap* map = c.chafa_symbol_map_new();
  // chafa may pick only from the symbols named here, so sextants stay out unless asked for; a font
  // without them would show gaps or boxes.
  c.chafa_symbol_map_add_by_tags(
      map, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                        CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF |
                                        (sextants ? CHAFA_SYMBOL_TAG_SEXTANT : 0)));
  ChafaCanvasConfig* config = c.chafa_canvas_config_new();
  c.chafa_canvas_config_set_geometry(config, columns, rows);
  c.chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  c.chafa_canvas_config_set_symbol_map(config, map);
  c.chafa_canvas_config_set_work_factor(config, 1.0f);
  // The colours are to reach the cells as the screen has them, without chafa adjusting the image
  // first.
  c.chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  ChafaCanvas* canvas = c.chafa_canvas_new(config);
  c.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), width, height, width * 3);
  CellGrid grid(columns, rows);
  // The canvas is read back cell by cell and not printed, so that emit_cells can compare it with
  // what the terminal already shows.
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      gint fg = 0;
      gint bg = 0;
      c.chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
      grid.at(x, y) = {static_cast<char32_t>(c.chafa_canvas_get_char_at(canvas, x, y)), unpack(fg),
                       unpack(bg)};
    }
  }
  c.chafa_canvas_unref(canvas);
  c.chafa_canvas_config_unref(config);
  c.chafa_symbol_map_unref(map);
  // Has to come after the symbols are in the grid, since it writes over them.
  overlay_text_layer(grid, screen, factor);
  return grid;
}

}  // namespace

std::optional<Key> terminal_key(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      // A letter typed with Ctrl or Alt is dropped, not passed on as the bare letter. Shift needs
      // no check, as the code point already reflects it.
      if (key.modifiers & (TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_ALT)) return std::nullopt;
      if (const auto code = unicode_to_cp437(static_cast<char32_t>(key.code.codepoint)))
        return Key{*code};
      return std::nullopt;
    case TERMKEY_TYPE_FUNCTION:
      // F12 is taken out before the range check, so only 1 to 11 become function keys; F13 and
      // above give nothing.
      if (key.code.number == 12) return Key{Key::kPrintScreen};
      if (key.code.number >= 1 && key.code.number <= 11) return Key::function(key.code.number);
      return std::nullopt;
    case TERMKEY_TYPE_KEYSYM:
      switch (key.code.sym) {
        case TERMKEY_SYM_ENTER:
        case TERMKEY_SYM_KPENTER:
          return Key{Key::kEnter};
        // Terminals differ in which of the two codes their backspace key sends, so both count as
        // Backspace.
        case TERMKEY_SYM_BACKSPACE:
        case TERMKEY_SYM_DEL:
          return Key{Key::kBackspace};
        case TERMKEY_SYM_ESCAPE:
          return Key{Key::kEscape};
        case TERMKEY_SYM_SPACE:
          return Key{' '};
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

// The terminal as the front-end holds it: the signal handlers in place,
// the terminal's modes raw and its full-screen state entered; all put back
// by the destructor, also when the front-end's construction fails halfway.
class TerminalFrontEnd::Terminal {
 public:
  // Everything that can throw comes before the first change to the terminal or the handlers. The
  // destructor does not run for an object whose constructor threw, so a later failure would leave
  // them changed.
  Terminal(std::string enter, std::string restore) : enter_(std::move(enter)) {
    // The handler cannot allocate, so the sequences must fit the fixed buffer: 512 bytes pass, 513
    // throw.
    if (restore.size() > sizeof g_restore)
      throw PlatformError("the terminal's sequences are too long");
    if (::tcgetattr(kIn, &g_saved) != 0)
      throw PlatformError(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
      throw PlatformError(std::string("cannot make a pipe: ") + std::strerror(errno));
    std::memcpy(g_restore, restore.data(), restore.size());
    g_restore_size = restore.size();
    // The flags are cleared, and the restore data above is filled, before any handler is
    // installed, because a signal may arrive right after install.
    g_end_signal = 0;
    g_resized = 0;
    g_suspend = 0;
    g_continued = 0;
    for (std::size_t i = 0; i < std::size(kHandled); ++i)
      install(i);
    enter_terminal();
  }
  ~Terminal() {
    restore_terminal();
    // The old handlers return before the pipe is closed, so on_signal cannot write to a descriptor
    // that is closed or already reused. Signals that install left ignored are skipped.
    for (std::size_t i = 0; i < std::size(kHandled); ++i) {
      if (installed_[i]) ::sigaction(kHandled[i], &previous_[i], nullptr);
    }
    ::close(g_wake[0]);
    ::close(g_wake[1]);
    g_wake[0] = g_wake[1] = -1;
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Raw modes: every key at once and unechoed; Ctrl-C, Ctrl-Z and the quit
  // key still signals.
  void enter_terminal() {
    // Starts from the saved modes each time, so repeated entries after a stop do not build on
    // whatever the shell left behind.
    termios raw = g_saved;
    // Without ICRNL the Enter key arrives as a carriage return, unchanged. Without IXON Ctrl-S and
    // Ctrl-Q reach the program and do not halt the output.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_lflag |= ISIG;
    // A read returns as soon as one byte is there, with no timer of its own; the waiting is done
    // by poll.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(kIn, TCSADRAIN, &raw);
    write_all(kOut, enter_.data(), enter_.size());
  }

  // Ctrl-Z: the terminal as it was while the program is stopped.
  void stop() {
    restore_terminal();
    // The default action has to be in place for the raise to stop the process; on_signal would
    // only set g_suspend again.
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);  // returns once the program is continued
    install(static_cast<std::size_t>(std::find(std::begin(kHandled), std::end(kHandled), SIGTSTP) -
                                     std::begin(kHandled)));
    enter_terminal();
  }

 private:
  // Serves both the first installation and the return of SIGTSTP after a stop.
  void install(std::size_t i) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction before {};
    ::sigaction(kHandled[i], nullptr, &before);
    // A signal ignored when the program started (nohup, a background job)
    // stays ignored.
    if (before.sa_handler == SIG_IGN) return;
    // The previous action is saved the first time only. After stop the current action is the
    // SIG_DFL set there, and saving that would lose the one the destructor must put back.
    if (::sigaction(kHandled[i], &action, installed_[i] ? nullptr : &previous_[i]) == 0)
      installed_[i] = true;
  }

  std::string enter_;
  struct sigaction previous_[std::size(kHandled)]{};
  bool installed_[std::size(kHandled)] = {};
};

// A cheap test without side effects, used to choose a display. The constructor checks more and may
// still throw when this returns true.
bool TerminalFrontEnd::terminal_available() {
  const char* term = std::getenv("TERM");
  return ::isatty(kIn) && ::isatty(kOut) && term != nullptr && *term != 0 &&
         std::string_view(term) != "dumb";
}

TerminalFrontEnd::TerminalFrontEnd() {
  if (!::isatty(kIn) || !::isatty(kOut)) {
    throw PlatformError(
        "cannot use the terminal: standard input and output are no terminal; use --display "
        "headless");
  }
  const char* term = std::getenv("TERM");
  const std::string term_name = term ? term : "";
  const TerminfoLibrary& terminfo = terminfo_library();
  int error = 0;
  // With an error pointer given, setupterm returns a failure; with a null one it would print a
  // message and exit the program. The null name makes it read TERM itself.
  if (term_name.empty() || terminfo.setupterm(nullptr, kOut, &error) != 0) {
    throw PlatformError("cannot use the terminal: TERM=" + term_name +
                        " is unknown to terminfo; use --display headless");
  }
  if (terminfo_string("cup").empty()) {
    throw PlatformError("cannot use the terminal: TERM=" + term_name +
                        " cannot place the cursor; use --display headless");
  }
  const ChafaLibrary& c = chafa();
  termkey_library();  // fails here, before the terminal is touched
  c.chafa_set_n_threads(1);
  ChafaTermDb* db = c.chafa_term_db_get_default();
  term_info_ = {c.chafa_term_db_detect(db, environ), c.chafa_term_info_unref};
  // Asked before the fallback sequences are merged in below. Afterwards a direct colour sequence
  // could be present although the terminal's own entry has none.
  depth_ =
      colour_depth(std::getenv("COLORTERM"),
                   c.chafa_term_info_have_seq(term_info_.get(), CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT),
                   terminfo.tigetnum("colors"));
  // What the entry lacks (sixels and kitty pictures for a terminal that
  // says it has them) comes from chafa's common sequences.
  ChafaTermInfo* fallback = c.chafa_term_db_get_fallback_info(db);
  c.chafa_term_info_supplement(term_info_.get(), fallback);
  c.chafa_term_info_unref(fallback);

  const std::string reset = sequence(c.chafa_term_info_emit_reset_attributes, term_info_.get());
  // Wrapping is turned off so that writing the last cell of a row, above all the bottom one,
  // cannot move or scroll the screen.
  const std::string enter = terminfo_string("smcup") + terminfo_string("smkx") +
                            sequence(c.chafa_term_info_emit_disable_cursor, term_info_.get()) +
                            sequence(c.chafa_term_info_emit_disable_wrap, term_info_.get()) +
                            reset + sequence(c.chafa_term_info_emit_clear, term_info_.get());
  // Undoes the entry, leaving the alternate screen last, so the other changes are reversed before
  // the shell's screen returns.
  const std::string restore = reset + terminfo_string("rmkx") +
                              sequence(c.chafa_term_info_emit_enable_cursor, term_info_.get()) +
                              sequence(c.chafa_term_info_emit_enable_wrap, term_info_.get()) +
                              terminfo_string("rmcup");
  // Raw mode must be on before the questions go out; otherwise the answers would be echoed and
  // held back until a line end.
  terminal_ = std::make_unique<Terminal>(enter, restore);

  // The terminal's answers, and what was typed while they came.
  const std::string questions = terminal_questions();
  write_all(kOut, questions.data(), questions.size());
  std::string answered;
  const auto until = Clock::now() + kAnswerWait;
  while (!answers_.complete && !g_end_signal) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    pollfd in{kIn, POLLIN, 0};
    // A timeout or an interrupting signal goes back to the loop's head, which checks the end
    // signal and the remaining time.
    if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(kIn, buffer, sizeof buffer);
    if (n <= 0) break;
    answered.append(buffer, static_cast<std::size_t>(n));
    // An answer may be split between two reads, so all bytes so far are read again each time, not
    // just the new ones.
    answers_ = read_terminal_answers(answered);
  }
  answers_ = read_terminal_answers(answered);
  // Kitty is preferred when the terminal reports both. The terminal's answer alone is not enough:
  // chafa must also have the sequence to send, else the pictures stay off and blocks are used.
  if (answers_.kitty &&
      c.chafa_term_info_have_seq(term_info_.get(), CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    pictures_ = Pictures::kKitty;
  } else if (answers_.sixel &&
             c.chafa_term_info_have_seq(term_info_.get(), CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    pictures_ = Pictures::kSixel;
  }

  // NOTERMIOS keeps libtermkey from changing the modes, which Terminal has already set and will
  // restore.
  keys_in_ = {termkey().termkey_new(kIn, TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_UTF8),
              termkey().termkey_destroy};
  if (keys_in_ == nullptr) throw PlatformError("cannot read the keys of this terminal");
  termkey().termkey_set_canonflags(
      keys_in_.get(), termkey().termkey_get_canonflags(keys_in_.get()) | TERMKEY_CANON_DELBS);
  // Keys typed while the answers came in were read along with them. They go back to libtermkey
  // here and come out as ordinary keys.
  if (!answers_.typed.empty())
    termkey().termkey_push_bytes(keys_in_.get(), answers_.typed.data(), answers_.typed.size());
  measure();
}

TerminalFrontEnd::~TerminalFrontEnd() = default;

// ---- signals, size ----

void TerminalFrontEnd::attend() {
  char drain[64];
  // The pipe is emptied before the flags are read. A handler sets its flag before it writes, so a
  // signal arriving after this loop leaves a byte that wakes the next poll; emptying it later
  // could swallow the wake and leave the flag unseen.
  while (::read(g_wake[0], drain, sizeof drain) > 0) {
  }
  if (g_end_signal != 0 && !ended_) {
    // Set before the throw so that the exception leaves attend once only. Later calls see ended_:
    // poll returns nothing, changed and present do nothing, wait throws again.
    ended_ = true;
    throw SessionInterrupted(g_end_signal);
  }
  if (g_suspend != 0) {
    g_suspend = 0;
    suspend();
  }
  if (g_continued != 0) {
    // Stopped and continued from outside: the shell may have changed the
    // terminal's modes and contents meanwhile.
    g_continued = 0;
    terminal_->enter_terminal();
    full_redraw_ = dirty_ = picture_dirty_ = true;
  }
  if (g_resized != 0) {
    g_resized = 0;
    measure();
    // Consent to a cut-off screen held for the old size; after a resize the too-small line is
    // shown again if needed.
    go_on_small_ = false;
    full_redraw_ = dirty_ = picture_dirty_ = true;
  }
}

void TerminalFrontEnd::suspend() {
  terminal_->stop();
  // Being continued also ran the SIGCONT handler. stop has already entered the terminal again, so
  // the flag is cleared to keep attend from doing it twice.
  g_continued = 0;
  measure();
  full_redraw_ = dirty_ = picture_dirty_ = true;
}

void TerminalFrontEnd::measure() {
  winsize ws{};
  // Some terminals report failure or zero. The 80 by 24 fallback also keeps the divisions below
  // from dividing by zero.
  if (::ioctl(kOut, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    ws.ws_col = 80;
    ws.ws_row = 24;
  }
  size_.columns = ws.ws_col;
  size_.rows = ws.ws_row;
  // Window pixels over columns: 960 pixels and 80 columns give a cell 12 wide. Where no pixels are
  // reported, the terminal's own answer to the questions is used.
  size_.cell_width = ws.ws_xpixel > 0 ? ws.ws_xpixel / ws.ws_col : answers_.cell_width;
  size_.cell_height = ws.ws_ypixel > 0 ? ws.ws_ypixel / ws.ws_row : answers_.cell_height;
  size_.picture_width = answers_.picture_width;
  size_.picture_height = answers_.picture_height;
}

// ---- keys ----

void TerminalFrontEnd::read_input(int timeout_ms) {
  // The pipe is waited on beside the keyboard. A signal landing between attend and this call has
  // left a byte there, so the poll returns at once and does not sleep with a flag set.
  pollfd fds[2] = {{kIn, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) return;
    throw PlatformError(std::string("cannot read the terminal: ") + std::strerror(errno));
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    const TermKeyResult result = termkey().termkey_advisereadable(keys_in_.get());
    if (result == TERMKEY_RES_EOF || result == TERMKEY_RES_ERROR) {
      // The terminal hung up: the session ends as on SIGHUP.
      if (g_end_signal == 0) g_end_signal = SIGHUP;
      return;
    }
  }
  // Also runs after a timeout with nothing read, because that is when a lone Esc is due to be
  // settled.
  decode_keys();
}

void TerminalFrontEnd::decode_keys() {
  for (;;) {
    TermKeyKey key;
    TermKeyResult result = termkey().termkey_getkey(keys_in_.get(), &key);
    if (result == TERMKEY_RES_AGAIN) {
      // Esc alone, or the start of a longer key: the latter if the rest
      // comes within libtermkey's wait.
      const auto now = Clock::now();
      // The time is taken when the unfinished sequence is first seen and kept over later calls, so
      // repeated polling does not extend the wait.
      if (!escape_since_) escape_since_ = now;
      if (now - *escape_since_ <
          std::chrono::milliseconds(termkey().termkey_get_waittime(keys_in_.get())))
        return;
      result = termkey().termkey_getkey_force(keys_in_.get(), &key);
    }
    escape_since_.reset();
    // Covers an empty buffer and the end of input; keys decoded before it are already queued.
    if (result != TERMKEY_RES_KEY) return;
    take(key);
  }
}

void TerminalFrontEnd::take(const TermKeyKey& key) {
  const std::optional<Key> console_key = terminal_key(key);
  if (!console_key) return;
  if (too_small_shown_) {
    // The key only says: show what fits.
    go_on_small_ = true;
    full_redraw_ = dirty_ = picture_dirty_ = true;
    return;
  }
  // One read may decode several keys, so they are queued and handed out in order, one per call.
  keys_.push_back(*console_key);
}

std::optional<Key> TerminalFrontEnd::poll() {
  attend();
  if (ended_) return std::nullopt;
  read_input(0);
  // Looks again because read_input may have noted a hang-up, or a signal may have come in
  // meanwhile.
  attend();
  draw_if_due();
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

Key TerminalFrontEnd::wait() {
  for (;;) {
    attend();
    if (ended_) throw SessionInterrupted(g_end_signal != 0 ? g_end_signal : SIGHUP);
    // Drawing comes before the key check, so a due redraw is not held up by a queue of typed keys.
    draw_if_due();
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    read_input(wait_timeout());
  }
}

// The time until the earliest thing that needs attention without a key: a postponed redraw, the
// end of a notice, or an unsettled Esc. With none of them it is -1, on which poll waits without
// limit.
int TerminalFrontEnd::wait_timeout() const {
  using std::chrono::milliseconds;
  std::optional<Clock::time_point> next;
  const auto sooner = [&](Clock::time_point t) { next = next ? std::min(*next, t) : t; };
  if (dirty_) sooner(last_draw_ + redraw_interval());
  if (notice_until_) sooner(*notice_until_);
  if (escape_since_)
    sooner(*escape_since_ + milliseconds(termkey().termkey_get_waittime(keys_in_.get())));
  if (!next) return -1;
  const auto left = std::chrono::duration_cast<milliseconds>(*next - Clock::now()).count();
  // The cast cuts off fractions, so one is added to avoid waking just too early: 14.3 ms left
  // becomes 14, then 15. An overdue time is clamped to 0, and the upper bound keeps the value
  // within an int.
  return static_cast<int>(std::clamp<long long>(left + 1, 0, 1 << 30));
}

// ---- the screen ----

void TerminalFrontEnd::changed(const Screen& screen) {
  attend();
  if (ended_) return;
  if (!(screen == shown_)) {
    shown_ = screen;
    dirty_ = picture_dirty_ = true;
  }
  // During a burst of changes this often draws nothing. dirty_ stays set and a later call, or
  // wait's timeout, shows the newest screen; those in between are skipped.
  draw_if_due();
}

void TerminalFrontEnd::present(const Screen& screen) {
  attend();
  if (ended_) return;
  if (!(screen == shown_)) {
    shown_ = screen;
    dirty_ = picture_dirty_ = true;
  }
  // Unlike changed, this ignores the redraw interval: the screen is out when the call returns,
  // unless it was already shown or the session has ended.
  if (dirty_) draw();
}

void TerminalFrontEnd::notice(const std::string& text) {
  notice_text_ = text;
  notice_until_ = Clock::now() + kNoticeTime;
  // picture_dirty_ is left alone, so a notice under a picture does not send the whole picture
  // again.
  dirty_ = true;
}

// Goes by the layout last drawn, since the next one is only worked out in draw.
TerminalFrontEnd::Clock::duration TerminalFrontEnd::redraw_interval() const {
  const bool picture =
      shown_.mode == ScreenMode::kGraphics && last_layout_.kind == TerminalLayout::Kind::kPicture;
  return picture ? Clock::duration(kPictureInterval) : Clock::duration(kCellInterval);
}

void TerminalFrontEnd::draw_if_due() {
  if (notice_until_ && Clock::now() >= *notice_until_) {
    notice_until_.reset();
    notice_text_.clear();
    dirty_ = true;
  }
  if (dirty_ && Clock::now() - last_draw_ >= redraw_interval()) draw();
}

void TerminalFrontEnd::draw() {
  const ChafaLibrary& c = chafa();
  std::string out;
  TerminalLayout layout = lay_out_terminal(shown_.mode, pictures_ != Pictures::kNone, size_);
  if (layout.kind == TerminalLayout::Kind::kTooSmall) {
    if (!go_on_small_) {
      // The line is written once, not on every change of the screen; later draws only note the new
      // state.
      if (!too_small_shown_ || full_redraw_) {
        out += sequence(c.chafa_term_info_emit_reset_attributes, term_info_.get()) +
               sequence(c.chafa_term_info_emit_clear, term_info_.get()) +
               sequence(c.chafa_term_info_emit_cursor_to_pos, term_info_.get(), 0u, 0u) +
               too_small_line(layout, size_) +
               sequence(c.chafa_term_info_emit_disable_cursor, term_info_.get());
        write_out(out);
      }
      too_small_shown_ = true;
      full_redraw_ = false;
      last_layout_ = layout;
      on_terminal_ = CellGrid();
      dirty_ = false;
      last_draw_ = Clock::now();
      return;
    }
    // What fits of it, at the smallest size.
    layout = shown_.mode == ScreenMode::kText
                 ? TerminalLayout{TerminalLayout::Kind::kText, 1, kColumns, kRows, 0, 0}
                 : TerminalLayout{TerminalLayout::Kind::kBlocks, 1, 2 * kColumns, kRows, 0, 0};
  }
  too_small_shown_ = false;
  // The too-small line leaves its own kind in last_layout_, so the first real drawing after it
  // counts as new and clears the line.
  const bool new_layout =
      layout.kind != last_layout_.kind || layout.factor != last_layout_.factor ||
      layout.columns != last_layout_.columns || layout.rows != last_layout_.rows;
  if (full_redraw_ || new_layout || on_terminal_.columns != size_.columns ||
      on_terminal_.rows != size_.rows) {
    out += sequence(c.chafa_term_info_emit_reset_attributes, term_info_.get()) +
           sequence(c.chafa_term_info_emit_clear, term_info_.get());
    // The grid has the terminal's size, not the layout's, so emit_cells can use it for the notice
    // row too. Filled with kUnknown, it differs from every wanted cell, and each one is sent after
    // the clear.
    on_terminal_ = CellGrid(size_.columns, size_.rows);
    for (TerminalCell& cell : on_terminal_.cells)
      cell.ch = kUnknown;
    picture_dirty_ = true;
    full_redraw_ = false;
  }
  last_layout_ = layout;
  // The colours the terminal is set to are treated as unknown at each drawing, so the first cell
  // written sends its own.
  pen_fg_.reset();
  pen_bg_.reset();
  pen_plain_ = false;

  switch (layout.kind) {
    case TerminalLayout::Kind::kText:
      emit_cells(out, text_cells(shown_), 0);
      break;
    case TerminalLayout::Kind::kBlocks:
      emit_cells(out, block_cells(shown_, layout.factor), 0);
      break;
    case TerminalLayout::Kind::kPicture:
      // A picture is sent whole or not at all; there is no comparison by cells as in the other
      // layouts.
      if (picture_dirty_) emit_picture(out, layout);
      break;
    case TerminalLayout::Kind::kTooSmall:
      break;
  }
  picture_dirty_ = false;

  // The notice row, below the screen where the terminal has one.
  if (layout.rows < size_.rows) {
    CellGrid row(
        std::max(layout.columns, std::min(size_.columns, static_cast<int>(notice_text_.size()))),
        1);
    for (TerminalCell& cell : row.cells)
      cell.plain = true;
    std::size_t pos = 0;
    for (int x = 0; x < row.columns && pos < notice_text_.size(); ++x) {
      if (const auto point = next_utf8(notice_text_, pos)) row.at(x, 0).ch = *point;
    }
    emit_cells(out, row, layout.rows);
  }

  // The graphics layouts have no cursor to show, and one outside a terminal that is too small
  // stays hidden.
  const bool cursor_shown = layout.kind == TerminalLayout::Kind::kText &&
                            shown_.cursor_row <= size_.rows &&
                            shown_.cursor_column <= size_.columns;
  if (cursor_shown) {
    // The screen counts rows and columns from 1 and chafa from 0, so row 1, column 1 becomes 0, 0.
    // This comes after all other output, which moves the cursor.
    out += sequence(c.chafa_term_info_emit_cursor_to_pos, term_info_.get(),
                    static_cast<guint>(shown_.cursor_column - 1),
                    static_cast<guint>(shown_.cursor_row - 1)) +
           sequence(c.chafa_term_info_emit_enable_cursor, term_info_.get());
  } else {
    out += sequence(c.chafa_term_info_emit_disable_cursor, term_info_.get());
  }
  write_out(out);
  dirty_ = false;
  last_draw_ = Clock::now();
}

// Sends the cells that differ from on_terminal_ and records them there. `top` is the terminal row
// of the grid's first row; whatever lies beyond the terminal's edge is left out.
void TerminalFrontEnd::emit_cells(std::string& out, const CellGrid& grid, int top) {
  const ChafaLibrary& c = chafa();
  for (int y = 0; y < grid.rows && top + y < size_.rows; ++y) {
    int at_column = -1;  // where the terminal's cursor stands in this row
    for (int x = 0; x < grid.columns && x < size_.columns; ++x) {
      const TerminalCell& want = grid.at(x, y);
      TerminalCell& shown = on_terminal_.at(x, top + y);
      if (want == shown) continue;
      // Writing a cell moves the cursor one to the right, so a run needs one positioning. If
      // columns 3, 4 and 9 changed, it is sent for 3 and 9 only.
      if (at_column != x) {
        out += sequence(c.chafa_term_info_emit_cursor_to_pos, term_info_.get(),
                        static_cast<guint>(x), static_cast<guint>(top + y));
      }
      emit_colours(out, want);
      append_utf8(out, want.ch);
      shown = want;
      at_column = x + 1;
    }
  }
}

// Sends colours only when they differ from those the terminal already writes in. An unset pen
// equals no colour, so after a reset the next coloured cell sends both.
void TerminalFrontEnd::emit_colours(std::string& out, const TerminalCell& cell) {
  const ChafaLibrary& c = chafa();
  if (cell.plain) {
    if (!pen_plain_) out += sequence(c.chafa_term_info_emit_reset_attributes, term_info_.get());
    pen_plain_ = true;
    pen_fg_.reset();
    pen_bg_.reset();
    return;
  }
  if (pen_fg_ == cell.fg && pen_bg_ == cell.bg) return;
  pen_plain_ = false;
  // pen_fg_ and pen_bg_ keep the exact colours asked for, not the reduced ones. Two colours that
  // fall on the same palette entry are therefore sent twice, which costs bytes but shows the same.
  switch (depth_) {
    case ColourDepth::kDirect:
      out += sequence(c.chafa_term_info_emit_set_color_fgbg_direct, term_info_.get(), cell.fg.r,
                      cell.fg.g, cell.fg.b, cell.bg.r, cell.bg.g, cell.bg.b);
      break;
    case ColourDepth::k256:
      out += sequence(c.chafa_term_info_emit_set_color_fgbg_256, term_info_.get(),
                      static_cast<guint8>(pen_256(cell.fg)), static_cast<guint8>(pen_256(cell.bg)));
      break;
    case ColourDepth::k16:
      out +=
          sequence(c.chafa_term_info_emit_set_color_fgbg_16, term_info_.get(),
                   static_cast<guint8>(ansi_pen(cell.fg)), static_cast<guint8>(ansi_pen(cell.bg)));
      break;
  }
  pen_fg_ = cell.fg;
  pen_bg_ = cell.bg;
}

void TerminalFrontEnd::emit_picture(std::string& out, const TerminalLayout& layout) {
  const ChafaLibrary& c = chafa();
  // The picture at its whole scale, each pixel a sharp square.
  const int scale = layout.factor;
  const int width = kWidth * scale;
  const int height = kHeight * scale;
  const auto picture = shown_.render();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division repeats each pixel: at scale 3, columns 0 to 2 take pixel 0 and columns 3
      // to 5 take pixel 1, and likewise for the rows.
      const Rgb& p = picture[static_cast<std::size_t>((y / scale) * kWidth + x / scale)];
      std::uint8_t* to = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
      to[0] = p.r;
      to[1] = p.g;
      to[2] = p.b;
    }
  }
  ChafaCanvasConfig* config = c.chafa_canvas_config_new();
  c.chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  if (pictures_ == Pictures::kSixel) {
    // Sixels are drawn pixel for pixel: cells of 8 * scale pixels make the
    // canvas exactly the picture's size, so that chafa scales nothing.
    c.chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
    c.chafa_canvas_config_set_cell_geometry(config, kCellSize * scale, kCellSize * scale);
    c.chafa_canvas_config_set_geometry(config, kColumns, kRows);
  } else {
    // A kitty picture is placed over whole cells: the terminal's own.
    c.chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
    c.chafa_canvas_config_set_cell_geometry(config, size_.cell_width, size_.cell_height);
    c.chafa_canvas_config_set_geometry(config, layout.columns, layout.rows);
    // The pictures shown before are deleted (kitty keeps every picture sent).
    out += "\x1b_Ga=d\x1b\\";
  }
  ChafaCanvas* canvas = c.chafa_canvas_new(config);
  c.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), width, height, width * 3);
  GString* printed = c.chafa_canvas_print(canvas, term_info_.get());
  // The picture is placed from the top left corner, wherever the last drawing left the cursor.
  out += sequence(c.chafa_term_info_emit_cursor_to_pos, term_info_.get(), 0u, 0u);
  out.append(printed->str, printed->len);
  // In parentheses: glib may define a macro of that name.
  (c.g_string_free)(printed, TRUE);
  c.chafa_canvas_unref(canvas);
  c.chafa_canvas_config_unref(config);
}

void TerminalFrontEnd::write_out(const std::string& bytes) {
  write_all(kOut, bytes.data(), bytes.size());
}

}  // namespace tram
