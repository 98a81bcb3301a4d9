#pragma once
// Screen dumps: the text and colours of each screen the program waited on,
// and in graphics mode its pixels and picture.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/console.h"

namespace tram {

// Writes NNNN.txt (and NNNN.png, NNNN.pix in graphics mode) into a folder,
// numbered from 0001 for the whole process. Without a folder it keeps
// nothing. Print-screen pictures go to prtsc-NNNN.png in `picture_folder`.
// Each pixel of a PNG is `png_scale` x `png_scale` pixels (the .pix file
// keeps one digit a pixel); `print_screen_scale`, when given, is asked at
// each press of the print-screen key instead (the window's scale as shown).
// The most dumps a run writes: their four-digit numbers. After the last
// one line says so on standard error and the run goes on without dumps (a
// key script of a million keys would otherwise fill a disk).
inline constexpr int kMaxDumps = 9999;

class DumpRecorder : public ScreenRecorder {
 public:
  DumpRecorder(std::optional<std::filesystem::path> folder, std::filesystem::path picture_folder,
               int png_scale = 1, std::function<int()> print_screen_scale = {});
  void record(const Screen& screen) override;
  std::string print_screen(const Screen& screen) override;
  int count() const { return count_; }

 private:
  std::optional<std::filesystem::path> folder_;
  std::filesystem::path picture_folder_;
  int png_scale_;
  std::function<int()> print_screen_scale_;
  int count_ = 0;
};

// The dump text of a screen (25 lines of text, an empty line, 25 lines of
// foreground colours in hex) and the pixel digits of a graphics screen.
std::string dump_text(const Screen& screen);
std::string dump_pixels(const Screen& screen);

}  // namespace tram
