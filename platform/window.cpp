#include "platform/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "platform/sdl_library.h"

namespace tram {
namespace {

// Redraws during a burst of changes come at most this often (about 60 a second).
constexpr std::uint64_t kRedrawInterval = 16;
// How long a notice stays in the title.
constexpr std::uint64_t kNoticeTime = 3000;
// Share of the display the default scale may fill in each direction.
constexpr double kComfortableShare = 0.9;

// SDL, loaded by the first window (or the look for a display); every
// call below comes after that load has succeeded.
const SdlLibrary& sdl() {
  return sdl_library();
}

std::uint64_t now() {
  return sdl().GetTicks64();
}

int fitting_scale() {
  SDL_Rect usable;
  if (sdl().GetDisplayUsableBounds(0, &usable) != 0) return 1;
  const int across = static_cast<int>(usable.w * kComfortableShare) / kWidth;
  const int down = static_cast<int>(usable.h * kComfortableShare) / kHeight;
  return std::clamp(std::min(across, down), 1, kMaxWindowScale);
}

// The keys that type no text.
std::optional<Key> named_key(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key{Key::kEnter};
    case SDLK_BACKSPACE:
      return Key{Key::kBackspace};
    case SDLK_ESCAPE:
      return Key{Key::kEscape};
    // F12 stands in for the print-screen key, which desktops often keep
    // for themselves.
    case SDLK_PRINTSCREEN:
    case SDLK_SYSREQ:
    case SDLK_F12:
      return Key{Key::kPrintScreen};
    default:
      break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F11) return Key::function(static_cast<int>(sym - SDLK_F1) + 1);
  return std::nullopt;
}

// The largest whole factor of the picture that fits a window of w x h pixels.
int whole_factor(int w, int h) {
  return std::max(1, std::min(w / kWidth, h / kHeight));
}

void put_pixel(std::uint8_t* at, std::uint32_t value, int bytes) {
  switch (bytes) {
    case 1:
      *at = static_cast<std::uint8_t>(value);
      break;
    case 2: {
      const auto half = static_cast<std::uint16_t>(value);
      std::memcpy(at, &half, 2);
      break;
    }
    case 3:
      // SDL keeps three-byte pixels in memory order of the machine's bytes.
      if constexpr (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        at[2] = static_cast<std::uint8_t>(value >> 16);
      } else {
        at[0] = static_cast<std::uint8_t>(value >> 16);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        at[2] = static_cast<std::uint8_t>(value);
      }
      break;
    default:
      std::memcpy(at, &value, 4);
      break;
  }
}

void set_hints() {
  // Ctrl-C and SIGTERM stop the program as they stop any other, even in
  // the middle of a computation; the block on disk is always whole.
  sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A program that waits for keys for hours must not keep the screen saver off.
  sdl().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  sdl().SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
}

// Whether the environment names an X or Wayland display.
bool display_named() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// SDL falls back to drivers that draw into memory; they are no display a
// person could look at.
bool memory_driver(const char* driver) {
  const std::string_view name = driver ? driver : "";
  return name.empty() || name == "offscreen" || name == "dummy" || name == "evdev";
}

}  // namespace

bool WindowFrontEnd::display_available() {
  // Without an X or Wayland display there is nothing to ask SDL about (and
  // asking would print the complaints of its Wayland library).
  if (!display_named()) return false;
  try {
    sdl_library();
  } catch (const PlatformError&) {
    // A display without SDL: the window is still what is asked for, and
    // opening it says in one line what is missing.
    return true;
  }
  set_hints();
  if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // SDL falls back to drivers that draw into memory; they are no display
  // a person could look at.
  const bool shown = !memory_driver(sdl().GetCurrentVideoDriver());
  sdl().QuitSubSystem(SDL_INIT_VIDEO);
  return shown;
}

WindowFrontEnd::WindowFrontEnd(int scale, std::string title) : title_(std::move(title)) {
  if (scale < 0 || scale > kMaxWindowScale) {
    throw PlatformError("the window scale must be 1 to " + std::to_string(kMaxWindowScale) +
                        " (or 0 to fit the display), not " + std::to_string(scale));
  }
  // A driver named in SDL_VIDEODRIVER is taken as it is (the tests draw
  // with "dummy"); otherwise a window nobody could see would wait for keys
  // nobody can type, for ever.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool driver_asked = asked != nullptr && *asked != 0;
  if (!driver_asked && !display_named()) {
    throw PlatformError(
        "cannot open the window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is "
        "set); use --display headless");
  }
  try {
    sdl_library();
  } catch (const PlatformError& e) {
    throw PlatformError(std::string("cannot open the window: ") + e.what());
  }
  set_hints();
  if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw PlatformError(std::string("cannot open the window: ") + sdl().GetError());
  }
  if (const char* driver = sdl().GetCurrentVideoDriver(); !driver_asked && memory_driver(driver)) {
    const std::string name = driver ? driver : "no";
    sdl().QuitSubSystem(SDL_INIT_VIDEO);
    throw PlatformError("cannot open the window: SDL reaches no display here, only its " + name +
                        " driver; use --display headless");
  }
  scale_ = scale != 0 ? scale : fitting_scale();
  window_ = sdl().CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kWidth * scale_, kHeight * scale_, SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) {
    std::string error = sdl().GetError();
    sdl().QuitSubSystem(SDL_INIT_VIDEO);
    throw PlatformError("cannot open the window: " + error);
  }
  sdl().SetWindowMinimumSize(window_, kWidth, kHeight);
  sdl().StartTextInput();
  draw();
}

WindowFrontEnd::~WindowFrontEnd() {
  sdl().StopTextInput();
  sdl().DestroyWindow(window_);
  sdl().QuitSubSystem(SDL_INIT_VIDEO);
  // The last user of SDL lets go of what it holds besides (its D-Bus link).
  if (sdl().WasInit(SDL_INIT_EVERYTHING) == 0) sdl().Quit();
}

std::uint32_t WindowFrontEnd::window_id() const {
  return sdl().GetWindowID(window_);
}

int WindowFrontEnd::picture_scale() const {
  // The surface has the window's size now, a resize not drawn yet included.
  SDL_Surface* surface = sdl().GetWindowSurface(window_);
  return surface != nullptr ? whole_factor(surface->w, surface->h) : scale_;
}

std::optional<Key> WindowFrontEnd::poll() {
  pump();
  if (closed_) throw SessionClosed();
  draw_if_due();
  refresh_title();
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

Key WindowFrontEnd::wait() {
  for (;;) {
    pump();
    if (closed_) throw SessionClosed();
    draw_if_due();
    refresh_title();
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    // Sleeps in the event queue until something happens or a pending
    // redraw or the end of a notice falls due.
    SDL_Event event;
    const int timeout = wait_timeout();
    if (timeout < 0) {
      if (sdl().WaitEvent(&event) == 0) {
        throw PlatformError(std::string("the window stopped delivering events: ") +
                            sdl().GetError());
      }
      handle(event);
    } else if (sdl().WaitEventTimeout(&event, timeout) == 1) {
      handle(event);
    }
  }
}

void WindowFrontEnd::changed(const Screen& screen) {
  if (closed_) return;
  if (!(screen == shown_)) {
    shown_ = screen;
    dirty_ = true;
  }
  if (dirty_ && now() - last_draw_ >= kRedrawInterval) {
    pump();  // keeps the window answering its desktop during long drawings
    if (!closed_) draw();
  }
}

void WindowFrontEnd::present(const Screen& screen) {
  if (closed_) return;
  if (!(screen == shown_)) {
    shown_ = screen;
    dirty_ = true;
  }
  pump();
  if (dirty_ && !closed_) draw();
}

void WindowFrontEnd::notice(const std::string& text) {
  if (closed_) return;
  sdl().SetWindowTitle(window_, (title_ + " - " + text).c_str());
  notice_until_ = std::max<std::uint64_t>(now() + kNoticeTime, 1);
}

void WindowFrontEnd::pump() {
  SDL_Event event;
  while (sdl().PollEvent(&event) == 1)
    handle(event);
}

void WindowFrontEnd::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.windowID != sdl().GetWindowID(window_)) break;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          dirty_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_TEXTINPUT: {
      const std::string_view text = event.text.text;
      std::size_t pos = 0;
      while (pos < text.size()) {
        const auto point = next_utf8(text, pos);
        if (!point) break;
        // Characters outside the console's set cannot be typed on it.
        if (const auto code = unicode_to_cp437(*point)) keys_.push_back(Key{*code});
      }
      break;
    }
    case SDL_KEYDOWN:
      if (const auto key = named_key(event.key.keysym.sym)) keys_.push_back(*key);
      break;
    default:
      break;
  }
  // Gone from the desktop at once, even if the program takes a moment to notice.
  if (closed_) sdl().HideWindow(window_);
}

void WindowFrontEnd::draw_if_due() {
  if (dirty_ && now() - last_draw_ >= kRedrawInterval) draw();
}

int WindowFrontEnd::wait_timeout() const {
  std::int64_t timeout = -1;
  const auto until = [&](std::uint64_t moment) {
    const std::uint64_t t = now();
    const auto left = static_cast<std::int64_t>(moment > t ? moment - t : 0);
    timeout = timeout < 0 ? left : std::min(timeout, left);
  };
  if (dirty_) until(last_draw_ + kRedrawInterval);
  if (notice_until_ != 0) until(notice_until_);
  return static_cast<int>(std::min<std::int64_t>(timeout, 1 << 30));
}

void WindowFrontEnd::refresh_title() {
  if (notice_until_ != 0 && now() >= notice_until_) {
    sdl().SetWindowTitle(window_, title_.c_str());
    notice_until_ = 0;
  }
}

void WindowFrontEnd::draw() {
  SDL_Surface* surface = sdl().GetWindowSurface(window_);
  if (surface == nullptr) return;  // minimised, say; the next exposure redraws
  const SDL_PixelFormat* format = surface->format;
  const int bytes = format->BytesPerPixel;
  // The largest whole factor that fits the window as it is now, centred.
  const int fit = whole_factor(surface->w, surface->h);
  const int left = std::max(0, (surface->w - kWidth * fit) / 2);
  const int top = std::max(0, (surface->h - kHeight * fit) / 2);
  if (surface->w > kWidth * fit || surface->h > kHeight * fit) {
    sdl().FillRect(surface, nullptr, sdl().MapRGB(format, 0, 0, 0));
  }
  const auto picture = shown_.render();
  if (SDL_MUSTLOCK(surface) && sdl().LockSurface(surface) != 0) return;
  const int visible = std::min(kWidth * fit, surface->w - left);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth * fit * bytes));
  Rgb cached{0, 0, 0};
  std::uint32_t mapped = sdl().MapRGB(format, 0, 0, 0);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* out = row.data();
    for (int x = 0; x < kWidth; ++x) {
      const Rgb& colour = picture[static_cast<std::size_t>(y * kWidth + x)];
      if (!(colour == cached)) {
        cached = colour;
        mapped = sdl().MapRGB(format, colour.r, colour.g, colour.b);
      }
      for (int i = 0; i < fit; ++i, out += bytes)
        put_pixel(out, mapped, bytes);
    }
    for (int i = 0; i < fit; ++i) {
      const int line = top + y * fit + i;
      if (line >= surface->h) break;
      std::memcpy(static_cast<std::uint8_t*>(surface->pixels) +
                      static_cast<std::ptrdiff_t>(line) * surface->pitch + left * bytes,
                  row.data(), static_cast<std::size_t>(visible * bytes));
    }
  }
  if (SDL_MUSTLOCK(surface)) sdl().UnlockSurface(surface);
  sdl().UpdateWindowSurface(window_);
  last_draw_ = now();
  dirty_ = false;
}

}  // namespace tram
