#include "platform/png_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include <png.h>

#include "common/front_end.h"
#include "common/shared_block.h"

namespace tram {

namespace fs = std::filesystem;

namespace {

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void write_png_rows(png_structp png, png_infop info, const Screen& screen, int scale) {
  const auto picture = screen.render();
  const auto width = static_cast<png_uint_32>(kWidth * scale);
  const auto height = static_cast<png_uint_32>(kHeight * scale);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = picture[static_cast<std::size_t>(y * kWidth + x)];
      for (int s = 0; s < scale; ++s) {
        const auto at = static_cast<std::size_t>((x * scale + s) * 3);
        row[at] = c.r;
        row[at + 1] = c.g;
        row[at + 2] = c.b;
      }
    }
    for (int s = 0; s < scale; ++s)
      png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
}

// The PNG file of a screen, in memory; false when libpng fails.
bool encode_png(const Screen& screen, int scale, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_png_bytes, nullptr);
  write_png_rows(png, info, screen, scale);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_png(const Screen& screen, const fs::path& file, int scale, Durability durability) {
  std::string bytes;
  if (!encode_png(screen, std::max(1, scale), bytes)) {
    throw PlatformError("cannot encode the picture " + file.string());
  }
  try {
    write_file_atomically(file, bytes, durability);
  } catch (const std::exception& e) {
    throw PlatformError(e.what());
  }
}

}  // namespace tram
