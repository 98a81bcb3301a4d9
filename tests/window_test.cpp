// The desktop window on SDL's dummy video driver: events are put into SDL's
// queue as the desktop would deliver them, and the window's picture is read
// back from its surface. The Xvfb test does the same on a real X server.

#include "platform/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/png_writer.h"
#include "platform/program.h"
#include "platform/sdl_library.h"
#include "tests/temp_folder.h"
#include "tests/window_capture.h"

namespace tram {
namespace {

namespace fs = std::filesystem;

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
};

void push_text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_key(SDL_Keycode sym) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

std::vector<int> codes(WindowFrontEnd& window) {
  std::vector<int> out;
  while (const auto key = window.poll())
    out.push_back(key->code);
  return out;
}

TEST_F(WindowTest, TypedTextBecomesConsoleCharacters) {
  WindowFrontEnd window(1);
  struct Case {
    const char* typed;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"Ab 7", {65, 98, 32, 55}},
      {"é§", {130, 21}},  // the console set has them, one below 32
      {"☺↑", {1, 24}},
      {"€x", {120}},  // no euro on the console: dropped
      {"\xc3", {}},   // a cut UTF-8 sequence types nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    push_text(c.typed);
    EXPECT_EQ(codes(window), c.codes);
  }
}

TEST_F(WindowTest, NamedKeys) {
  WindowFrontEnd window(1);
  struct Case {
    SDL_Keycode sym;
    std::optional<int> code;
  };
  const Case cases[] = {
      {SDLK_RETURN, Key::kEnter},
      {SDLK_KP_ENTER, Key::kEnter},
      {SDLK_BACKSPACE, Key::kBackspace},
      {SDLK_ESCAPE, Key::kEscape},
      {SDLK_F1, Key::kF1},
      {SDLK_F5, Key::kF5},
      {SDLK_F11, Key::kF1 + 10},
      {SDLK_F12, Key::kPrintScreen},  // stands in for print-screen
      {SDLK_PRINTSCREEN, Key::kPrintScreen},
      {SDLK_a, std::nullopt},  // its character comes as text
      {SDLK_LSHIFT, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.sym));
    push_key(c.sym);
    const std::vector<int> got = codes(window);
    EXPECT_EQ(got, c.code ? std::vector<int>{*c.code} : std::vector<int>{});
  }
}

TEST_F(WindowTest, KeysComeInTheOrderTyped) {
  WindowFrontEnd window(1);
  EXPECT_EQ(window.poll(), std::nullopt);
  push_text("a");
  push_key(SDLK_F5);
  push_text("bc");
  push_key(SDLK_RETURN);
  EXPECT_EQ(window.wait(), Key{'a'});
  EXPECT_EQ(window.poll(), Key{Key::kF5});
  EXPECT_EQ(window.wait(), Key{'b'});
  EXPECT_EQ(window.wait(), Key{'c'});
  EXPECT_EQ(window.wait(), Key{Key::kEnter});
  EXPECT_EQ(window.poll(), std::nullopt);
}

TEST_F(WindowTest, ClosingEndsTheSession) {
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting ? "wait" : "poll");
    WindowFrontEnd window(1);
    push_text("ab");  // typed before the close: no longer counts
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    if (waiting) {
      EXPECT_THROW(window.wait(), SessionClosed);
    } else {
      EXPECT_THROW(window.poll(), SessionClosed);
    }
    Screen screen;
    screen.cells[0][0].ch = 'X';
    EXPECT_NO_THROW(window.changed(screen));
    EXPECT_NO_THROW(window.present(screen));
    EXPECT_THROW(window.poll(), SessionClosed);
    EXPECT_THROW(window.wait(), SessionClosed);
  }
}

TEST_F(WindowTest, NoticeGoesIntoTheTitle) {
  WindowFrontEnd window(1, "TRAMBLEX");
  SDL_Window* sdl = SDL_GetWindowFromID(window.window_id());
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "TRAMBLEX");
  window.notice("saved prtsc-0001.png");
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "TRAMBLEX - saved prtsc-0001.png");
}

TEST_F(WindowTest, ScaleMustBeAWholeFactorInRange) {
  for (const int scale : {-1, kMaxWindowScale + 1}) {
    try {
      WindowFrontEnd window(scale);
      ADD_FAILURE() << "opened at scale " << scale;
    } catch (const PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find("not " + std::to_string(scale)), std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(WindowFrontEnd(3).scale(), 3);
}

TEST_F(WindowTest, DefaultScaleFitsTheDisplayComfortably) {
  WindowFrontEnd window(0);
  SDL_Rect usable;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
  const auto fits = [&](int scale) {
    return kWidth * scale <= usable.w * 9 / 10 && kHeight * scale <= usable.h * 9 / 10;
  };
  EXPECT_GE(window.scale(), 1);
  EXPECT_TRUE(fits(window.scale()) || window.scale() == 1);
  EXPECT_FALSE(fits(window.scale() + 1));
}

// The window's picture, with the whole-factor picture's place in it.
struct Shown {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Shown shown(const WindowFrontEnd& window) {
  SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(window.window_id()));
  Shown out{surface->w, surface->h, {}};
  const int bytes = surface->format->BytesPerPixel;
  for (int y = 0; y < surface->h; ++y) {
    for (int x = 0; x < surface->w; ++x) {
      std::uint32_t value = 0;
      std::memcpy(&value,
                  static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch + x * bytes,
                  static_cast<std::size_t>(bytes));
      Rgb c{};
      SDL_GetRGB(value, surface->format, &c.r, &c.g, &c.b);
      out.pixels.push_back(c);
    }
  }
  return out;
}

Screen sample_screen() {
  Screen screen;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      screen.cells[row][column] =
          Cell{static_cast<std::uint8_t>(row * kColumns + column),
               static_cast<std::uint8_t>((row + column) % 16), static_cast<std::uint8_t>(row % 8)};
    }
  }
  return screen;
}

Screen sample_graphics() {
  Screen screen;
  screen.mode = ScreenMode::kGraphics;
  screen.graphics_background = 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      screen.pixels[y][x] = static_cast<std::uint8_t>((x / 7 + y / 5) % 4);
  }
  return screen;
}

// Counts the pixels where the window differs from the render scaled by
// `scale` at (left, top), and those of the margin that are not black.
int differences(const Shown& s, const Screen& screen, int scale, int left, int top) {
  const auto picture = screen.render();
  int count = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const int px = x - left;
      const int py = y - top;
      const bool inside = px >= 0 && py >= 0 && px < kWidth * scale && py < kHeight * scale;
      const Rgb want = inside ? picture[static_cast<std::size_t>(py / scale * kWidth + px / scale)]
                              : Rgb{0, 0, 0};
      if (!(s.at(x, y) == want)) ++count;
    }
  }
  return count;
}

TEST_F(WindowTest, ShowsTheRenderScaledByAWholeFactor) {
  WindowFrontEnd window(3);
  for (const Screen& screen : {sample_screen(), sample_graphics()}) {
    window.present(screen);
    const Shown s = shown(window);
    ASSERT_EQ(s.width, 960);
    ASSERT_EQ(s.height, 600);
    EXPECT_EQ(differences(s, screen, 3, 0, 0), 0);
  }
}

TEST_F(WindowTest, ChangesAreShownWithoutPresent) {
  WindowFrontEnd window(1);
  window.present(sample_screen());
  window.changed(sample_graphics());
  // The redraw may wait for its turn; any poll after that does it.
  const std::uint64_t give_up = SDL_GetTicks64() + 2000;
  while (differences(shown(window), sample_graphics(), 1, 0, 0) != 0 &&
         SDL_GetTicks64() < give_up) {
    window.poll();
  }
  EXPECT_EQ(differences(shown(window), sample_graphics(), 1, 0, 0), 0);
}

TEST_F(WindowTest, WaitingShowsChangesThatWereStillToDraw) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0) << SDL_GetError();
  {
    WindowFrontEnd window(1);
    window.present(sample_screen());
    window.changed(sample_graphics());  // most likely too soon after the last drawing
    // A second later, while the window waits, look at it and type a key.
    struct Look {
      WindowFrontEnd* window;
      int differences = -1;
    } look{&window};
    const auto callback = [](Uint32, void* data) -> Uint32 {
      auto* l = static_cast<Look*>(data);
      l->differences = differences(shown(*l->window), sample_graphics(), 1, 0, 0);
      push_text("k");
      return 0;
    };
    ASSERT_NE(SDL_AddTimer(1000, callback, &look), 0) << SDL_GetError();
    EXPECT_EQ(window.wait(), Key{'k'});
    EXPECT_EQ(look.differences, 0);
  }
  SDL_QuitSubSystem(SDL_INIT_TIMER);
}

TEST_F(WindowTest, ResizedWindowCentresTheLargestFittingPicture) {
  WindowFrontEnd window(1);
  const Screen screen = sample_graphics();
  window.present(screen);
  SDL_SetWindowSize(SDL_GetWindowFromID(window.window_id()), 1000, 700);
  window.present(screen);  // the resize arrives as an event and forces a redraw
  const Shown s = shown(window);
  ASSERT_EQ(s.width, 1000);
  ASSERT_EQ(s.height, 700);
  EXPECT_EQ(differences(s, screen, 3, 20, 50), 0);
}

// The print-screen key in a program's window saves the picture as the
// window shows it: each pixel of the 320 x 200 picture a square of the
// window's whole factor, unless --png-scale sets another.
TEST_F(WindowTest, PrintScreenSavesThePictureAtTheWindowsScale) {
  struct Case {
    const char* name;
    int png_scale;      // 0: not given
    int resized_width;  // 0: as opened, at scale 3
    int resized_height;
    int expected_scale;
  };
  const Case cases[] = {
      {"at the scale it opened with", 0, 0, 0, 3},
      {"at what fits after a resize", 0, 700, 450, 2},
      {"at the scale --png-scale asks for", 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder temp;
    // Print-screen pictures go to the working folder.
    struct WorkIn {
      explicit WorkIn(const fs::path& folder) { fs::current_path(folder); }
      ~WorkIn() { fs::current_path(before); }
      const fs::path before = fs::current_path();
    } work_in(temp.path());
    CommonOptions options;
    options.display = "window";
    options.scale = 3;
    options.png_scale = c.png_scale;
    {
      Platform platform(options, "TRAMBLEX");
      auto& window = dynamic_cast<WindowFrontEnd&>(platform.front_end());
      Console& console = platform.console();
      console.graphics_mode();
      console.graphics_colours(1, 1);
      console.line(0, 0, 319, 199, 3);
      console.circle(160, 100, 60, 2);
      console.pset(319, 0, 1);
      console.print_line({std::string("A REPORT")});
      if (c.resized_width != 0) {
        SDL_SetWindowSize(SDL_GetWindowFromID(window.window_id()), c.resized_width,
                          c.resized_height);
      }
      push_key(SDLK_F12);
      push_text("k");
      EXPECT_EQ(console.wait_key(), Key{'k'});
      write_png(console.screen(), temp / "plain.png", 1);
      const RgbImage saved = read_png_image(temp / "prtsc-0001.png");
      const RgbImage plain = read_png_image(temp / "plain.png");
      ASSERT_EQ(plain.width, 320);
      EXPECT_EQ(saved.width, 320 * c.expected_scale);
      EXPECT_EQ(saved.height, 200 * c.expected_scale);
      EXPECT_EQ(describe_difference(saved, scaled_up(plain, c.expected_scale)), "");
      if (c.resized_width == 0 && c.png_scale == 0) {
        // And it is what the person sees.
        window.present(console.screen());
        const Shown s = shown(window);
        EXPECT_EQ(describe_difference(saved, RgbImage{s.width, s.height, s.pixels}), "");
      }
    }
  }
}

// SDL is loaded by name when a window opens; a machine without it (or with
// a library that lacks a function the window calls) gets one line that
// says what is missing and how to go on.
TEST(SdlLibrary, WhatCannotBeLoadedIsOneLineNamingIt) {
  const struct {
    const char* file;
    const char* named;
  } cases[] = {
      {"libtram-no-such-library.so.0", "libtram-no-such-library.so.0"},
      // A library that is there but is not SDL: the first function the
      // window needs is not found.
      {"libz.so.1", "has no function SDL_CreateWindow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      load_sdl_library(c.file);
      ADD_FAILURE() << "loaded";
    } catch (const PlatformError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.named), std::string::npos) << message;
      EXPECT_NE(message.find("--display headless"), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(SdlLibrary, TheWindowUsesTheSdlThisProcessHas) {
  // The table holds the functions of the library the test itself is linked
  // against, not a second copy with a queue and windows of its own.
  const SdlLibrary& sdl = sdl_library();
  EXPECT_EQ(sdl.PollEvent, &SDL_PollEvent);
  EXPECT_EQ(sdl.CreateWindow, &SDL_CreateWindow);
  EXPECT_EQ(&sdl_library(), &sdl);
}

}  // namespace
}  // namespace tram
