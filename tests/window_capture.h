#pragma once
// Pictures for the window test: what the X server holds in a window (its
// window dump) and what the headless render wrote (a PNG), as plain RGB
// images that can be compared pixel by pixel.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen.h"

namespace tram {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row-major

  const Rgb& at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  bool operator==(const RgbImage&) const = default;
};

// Parses an X window dump (version 7, ZPixmap, true or direct colour, 8 to
// 32 bits a pixel, either byte order). Throws std::runtime_error with one
// line naming what is wrong.
RgbImage parse_xwd(std::string_view bytes);
RgbImage read_xwd(const std::filesystem::path& file);

// PNG files through libpng; both throw std::runtime_error naming the file.
RgbImage read_png_image(const std::filesystem::path& file);
void write_png_image(const RgbImage& image, const std::filesystem::path& file);

// The picture with each pixel made factor x factor pixels of its colour.
RgbImage scaled_up(const RgbImage& image, int factor);

// How two pictures differ: empty when they are equal; otherwise the sizes,
// or the number of differing pixels and the first of them.
std::string describe_difference(const RgbImage& actual, const RgbImage& expected);

}  // namespace tram
