/*
 * Records what the person saw, as text, pixel digits and PNG pictures. DumpRecorder keeps two
 * separate numberings: record() counts up from 0001 in memory for each recorder, while
 * print_screen() looks in the picture folder for the first free number. The file names made here
 * and the test that recognizes them at clean-up share one pattern, so they must change together.
 */
#include "platform/screen_dump.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <string_view>
#include <system_error>

#include "common/file_io.h"
#include "common/front_end.h"
#include "common/message_text.h"
#include "common/shared_block.h"
#include "platform/png_writer.h"

namespace tram {

namespace fs = std::filesystem;

// Only the foreground colour is written, one hex digit a cell: the mask keeps the index inside the
// table, and colour 12 gives "C".
std::string dump_text(const Screen& screen) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = screen.to_string() + "\n";
  for (const auto& row : screen.cells) {
    for (const Cell& cell : row)
      out += kHex[cell.fg & 15];
    out += "\n";
  }
  return out;
}

std::string dump_pixels(const Screen& screen) {
  std::string out;
  // Room for one digit a pixel and a line end after each row.
  out.reserve(static_cast<std::size_t>(kHeight * (kWidth + 1)));
  for (const auto& row : screen.pixels) {
    for (std::uint8_t p : row)
      out += static_cast<char>('0' + (p & 3));
    out += "\n";
  }
  return out;
}

namespace {

// Dumps come by the dozen: each is written whole, none forced to the disk.
void write_text(const fs::path& file, const std::string& text) {
  // Callers see a failed write as a PlatformError, the type record() also throws for its folder.
  try {
    write_file_atomically(file, text, Durability::kUnsynced);
  } catch (const std::exception& e) {
    throw PlatformError(e.what());
  }
}

// 7 with ".png" gives "0007.png". Both callers stop at 9999, so the number keeps to four digits.
std::string numbered(int n, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d%s", n, suffix);
  return name;
}

// The names of what a recorder writes: NNNN.txt, NNNN.png and NNNN.pix in
// the dump folder, prtsc-NNNN.png among the pictures.
bool is_numbered(const std::string& name, std::string_view prefix,
                 std::initializer_list<std::string_view> suffixes) {
  // The 8 is four digits and a four-character suffix: "prtsc-0012.png" is 6 + 8 = 14 long. This
  // check also keeps the substr calls below in range.
  if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view rest = std::string_view(name).substr(prefix.size());
  if (rest.substr(0, 4).find_first_not_of("0123456789") != std::string_view::npos) return false;
  return std::find(suffixes.begin(), suffixes.end(), rest.substr(4)) != suffixes.end();
}

bool is_dump(const std::string& name) {
  return is_numbered(name, "", {".txt", ".png", ".pix"});
}

bool is_picture(const std::string& name) {
  return is_numbered(name, "prtsc-", {".png"});
}

}  // namespace

// The body uses the members because the parameters have been moved from. The picture folder is
// cleaned even without a dump folder, since print-screen works without one.
DumpRecorder::DumpRecorder(std::optional<fs::path> folder, fs::path picture_folder, int png_scale,
                           std::function<int()> print_screen_scale)
    : folder_(std::move(folder)),
      picture_folder_(std::move(picture_folder)),
      png_scale_(png_scale),
      print_screen_scale_(std::move(print_screen_scale)) {
  // A run killed while it wrote a dump or a picture left its temporary file.
  if (folder_) remove_stale_temporaries_in(*folder_, is_dump);
  remove_stale_temporaries_in(picture_folder_, is_picture);
}

void DumpRecorder::record(const Screen& screen) {
  if (!folder_ || count_ > kMaxDumps) return;
  if (count_ == kMaxDumps) {
    // Stepping past the limit makes the notice appear once; later calls return at the top.
    ++count_;
    std::cerr << one_line("the dumps stop at " + std::to_string(kMaxDumps) + " in " +
                          folder_->string() +
                          ", the most a run writes; the run goes on without them")
              << "\n";
    return;
  }
  std::error_code error;
  // A folder that already exists is no error.
  fs::create_directories(*folder_, error);
  if (error) {
    throw PlatformError("cannot make the dump folder " + folder_->string() + ": " +
                        error.message());
  }
  // Counted once for each screen, so its .txt, .png and .pix share a number.
  ++count_;
  write_text(*folder_ / numbered(count_, ".txt"), dump_text(screen));
  if (screen.mode == ScreenMode::kGraphics) {
    write_png(screen, *folder_ / numbered(count_, ".png"), png_scale_, Durability::kUnsynced);
    write_text(*folder_ / numbered(count_, ".pix"), dump_pixels(screen));
  }
}

std::string DumpRecorder::print_screen(const Screen& screen) {
  // Earlier pictures are kept and gaps are filled: with 0001 and 0003 there, the next is 0002.
  for (int n = 1; n <= 9999; ++n) {
    const std::string name = "prtsc-" + numbered(n, ".png");
    if (!fs::exists(picture_folder_ / name)) {
      write_png(screen, picture_folder_ / name,
                print_screen_scale_ ? print_screen_scale_() : png_scale_);
      return name;
    }
  }
  // All 9999 names are taken: nothing is written and the name is empty.
  return {};
}

}  // namespace tram
