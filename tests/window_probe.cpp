// Shows console screens in the desktop window for the Xvfb test and echoes
// the keys typed into it. Usage: window_probe --scale N --title TEXT --out DIR
//
// Three screens in turn: text, graphics in palette 1 on background 1,
// graphics in palette 0 on background 5. Each key is written to standard
// output as "key CODE NAME" and echoed into the screen; Backspace takes the
// last echo back; F12 or print-screen also puts a notice into the title.
// Enter shows the screen, writes DIR/stage-N.png (the headless render at
// the window's scale) and then says "shown N"; the next key moves on to
// the next screen. Closing the window prints "closed" and ends with 0.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/key.h"
#include "platform/png_writer.h"
#include "platform/window.h"

namespace tram {
namespace {

constexpr int kEchoRow = 14;  // first row of the echo, 1-based
constexpr int kEchoRows = 7;

struct Stage {
  ScreenMode mode;
  int background;
  int palette;
};
constexpr Stage kStages[] = {
    {ScreenMode::kText, 0, 1},
    {ScreenMode::kGraphics, 1, 1},
    {ScreenMode::kGraphics, 5, 0},
};
constexpr int kStageCount = 3;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Puts a character into a cell; in graphics mode also into the pixels, as
// the console model does.
void put(Screen& screen, int row, int column, std::uint8_t ch, int fg, int bg) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  screen.cells[row - 1][column - 1] =
      Cell{ch, static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)};
  if (screen.mode != ScreenMode::kGraphics) return;
  const auto& bits = glyph(ch);
  for (int y = 0; y < kCellSize; ++y) {
    for (int x = 0; x < kCellSize; ++x) {
      const bool on = (bits[y] & (0x80 >> x)) != 0;
      screen.pixels[(row - 1) * kCellSize + y][(column - 1) * kCellSize + x] =
          static_cast<std::uint8_t>(on ? fg : 0);
    }
  }
}

void put_text(Screen& screen, int row, int column, const std::string& text, int fg, int bg) {
  for (const char c : text)
    put(screen, row, column++, static_cast<std::uint8_t>(c), fg, bg);
}

Screen stage_screen(int stage) {
  Screen screen;
  screen.mode = kStages[stage].mode;
  screen.graphics_background = kStages[stage].background;
  screen.palette = kStages[stage].palette;
  if (screen.mode == ScreenMode::kText) {
    for (int column = 1; column <= kColumns; ++column)
      put(screen, 1, column, ' ', 14, 1);
    put_text(screen, 1, 2, "WINDOW PROBE: TEXT", 14, 1);
    for (int code = 0; code < 256; ++code) {
      put(screen, 3 + code / kColumns, 1 + code % kColumns, static_cast<std::uint8_t>(code),
          1 + code % 15, 0);
    }
    for (int colour = 0; colour < 16; ++colour) {
      for (int i = 1; i <= 2; ++i) {
        put(screen, 11, 2 * colour + i, static_cast<std::uint8_t>('A' + colour), 15 - colour,
            colour);
      }
    }
    put_text(screen, 13, 1, "KEYS:", 6, 0);
    put_text(screen, 25, 1, "PRESS ENTER", 4, 0);
    return screen;
  }
  // A frame, diagonals and a box of each pixel colour, then the text.
  for (int x = 0; x < kWidth; ++x) {
    screen.pixels[0][x] = screen.pixels[kHeight - 1][x] = 3;
  }
  for (int y = 0; y < kHeight; ++y) {
    screen.pixels[y][0] = screen.pixels[y][kWidth - 1] = 3;
    screen.pixels[y][y * 3 / 2] = 1;
    screen.pixels[y][kWidth - 1 - y * 3 / 2] = 2;
  }
  for (int colour = 0; colour < 4; ++colour) {
    for (int y = 90; y < 105; ++y) {
      for (int x = 200 + colour * 25; x < 220 + colour * 25; ++x) {
        screen.pixels[y][x] = static_cast<std::uint8_t>(colour);
      }
    }
  }
  put_text(screen, 1, 2, "WINDOW PROBE: GRAPHICS " + std::to_string(stage), 2, 0);
  put_text(screen, 13, 1, "KEYS:", 3, 0);
  put_text(screen, 25, 1, "Press Enter", 1, 0);
  return screen;
}

// The echo: characters as they are, other keys by name in another colour.
void draw_echo(Screen& screen, const std::vector<Key>& typed) {
  const bool text = screen.mode == ScreenMode::kText;
  for (int row = kEchoRow; row < kEchoRow + kEchoRows; ++row) {
    for (int column = 1; column <= kColumns; ++column)
      put(screen, row, column, ' ', 0, 0);
  }
  int place = 0;
  for (const Key& key : typed) {
    const bool named = !key.is_character() || key.code == Key::kEnter ||
                       key.code == Key::kBackspace || key.code == Key::kEscape;
    const std::string shown = named ? key_name(key) : std::string(1, static_cast<char>(key.code));
    for (const char c : shown) {
      put(screen, kEchoRow + place / kColumns, 1 + place % kColumns, static_cast<std::uint8_t>(c),
          named ? (text ? 11 : 2) : (text ? 10 : 3), 0);
      ++place;
    }
  }
}

int run(int scale, const std::string& title, const std::filesystem::path& out) {
  WindowFrontEnd window(scale, title);
  int stage = 0;
  bool captured = false;  // Enter showed this stage; the next key moves on
  std::vector<Key> typed;
  Screen screen = stage_screen(stage);
  window.present(screen);
  say("ready");
  try {
    for (;;) {
      const Key key = window.wait();
      say("key " + std::to_string(key.code) + " " + key_name(key));
      if (captured && stage + 1 < kStageCount) {
        ++stage;
        typed.clear();
        screen = stage_screen(stage);
      }
      captured = false;
      if (key.code == Key::kEnter) {
        window.present(screen);
        write_png(screen, out / ("stage-" + std::to_string(stage + 1) + ".png"), window.scale());
        captured = true;
        say("shown " + std::to_string(stage + 1));
        continue;
      }
      if (key.code == Key::kBackspace) {
        if (!typed.empty()) typed.pop_back();
      } else {
        typed.push_back(key);
      }
      if (key.code == Key::kPrintScreen) window.notice("saved probe.png");
      draw_echo(screen, typed);
      window.changed(screen);
    }
  } catch (const SessionClosed&) {
    say("closed");
  }
  return 0;
}

}  // namespace
}  // namespace tram

int main(int argc, char** argv) {
  int scale = 2;
  std::string title = "window_probe";
  std::filesystem::path out = ".";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--scale") {
      scale = std::atoi(argv[i + 1]);
    } else if (option == "--title") {
      title = argv[i + 1];
    } else if (option == "--out") {
      out = argv[i + 1];
    } else {
      std::fprintf(stderr, "window_probe: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  try {
    return tram::run(scale, title, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_probe: %s\n", e.what());
    return 2;
  }
}
