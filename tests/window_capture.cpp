/*
 * Turns X window dumps and PNG files into RgbImage, writes such images as PNG, enlarges them and
 * puts the difference between two of them into words. A dump goes from read_xwd, which loads the
 * whole file, to parse_xwd, which checks the header, joins the bytes of each pixel and splits it
 * through the three colour masks. The checks must stay ahead of the pixel loop, because that loop
 * indexes the bytes without testing the range again. Bad input is reported as std::runtime_error,
 * and the functions that take a path put it into the message.
 */
#include "tests/window_capture.h"

#include <png.h>

#include <array>
#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tram {
namespace {

// The fixed part of the dump's header: 25 big-endian 32-bit fields.
enum Field {
  kHeaderSize,
  kFileVersion,
  kPixmapFormat,
  kPixmapDepth,
  kPixmapWidth,
  kPixmapHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitmapBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColormapEntries,
  kColourCount,
  // Set by hand because the last five header fields have no name here; counting on from
  // kColourCount would give 20, and a fixed header of 80 bytes instead of 100.
  kFieldCount = 25,
};
constexpr std::size_t kFixedHeader = kFieldCount * 4;
constexpr std::size_t kColourEntry = 12;  // pixel, red, green, blue, flags, pad
constexpr std::uint32_t kZPixmap = 2;
constexpr std::uint32_t kTrueColor = 4;
constexpr std::uint32_t kDirectColor = 5;
constexpr std::uint32_t kMostSignificantFirst = 1;
constexpr std::uint32_t kLargestSide = 1 << 15;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("window dump: " + what);
}

std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // The cast to an unsigned byte keeps a char of 0x80 or more from spreading its sign over the
  // bytes already gathered. The caller ensures that four bytes exist from at.
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// One channel of a pixel, brought to 8 bits whatever the mask's width.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  // The mask must have passed contiguous(): a zero mask would make top 0 below and divide by it.
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint32_t value = (pixel & mask) >> shift;
  if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
  const std::uint32_t top = (1u << bits) - 1;
  // Adding top / 2 rounds to the nearest value. With mask 0xf800, pixel 0x8410 gives 16 of 31, and
  // (16 * 255 + 15) / 31 is 132.
  return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

bool contiguous(std::uint32_t mask) {
  if (mask == 0) return false;
  // Once moved down to bit 0, an unbroken run of ones shares no bit with its successor: 0xff and
  // 0x100 do not overlap, while 0xff00ff and 0xff0100 do. A full 32-bit mask wraps to 0 and passes
  // too.
  const std::uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

RgbImage parse_xwd(std::string_view bytes) {
  if (bytes.size() < kFixedHeader) fail("shorter than its header");
  std::array<std::uint32_t, kFieldCount> h{};
  for (std::size_t i = 0; i < h.size(); ++i)
    h[i] = big_endian(bytes, i * 4);
  if (h[kFileVersion] != 7) fail("version " + std::to_string(h[kFileVersion]) + ", not 7");
  if (h[kHeaderSize] < kFixedHeader || h[kHeaderSize] > bytes.size()) fail("bad header size");
  if (h[kPixmapFormat] != kZPixmap) fail("not a ZPixmap");
  // Pixels of the other classes are indexes into the colour map, which is skipped here and not
  // decoded.
  if (h[kVisualClass] != kTrueColor && h[kVisualClass] != kDirectColor) {
    fail("visual class " + std::to_string(h[kVisualClass]) + " has no colour masks");
  }
  const std::uint32_t bits = h[kBitsPerPixel];
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    fail(std::to_string(bits) + " bits per pixel");
  }
  for (const Field mask : {kRedMask, kGreenMask, kBlueMask}) {
    // The test for bits < 32 comes first because shifting a 32-bit value by 32 is undefined.
    if (!contiguous(h[mask]) || (bits < 32 && h[mask] >> bits != 0)) fail("bad colour mask");
  }
  const std::uint32_t width = h[kPixmapWidth];
  const std::uint32_t height = h[kPixmapHeight];
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) {
    fail("size " + std::to_string(width) + " x " + std::to_string(height));
  }
  const std::uint32_t step = bits / 8;
  const std::uint64_t line = h[kBytesPerLine];
  if (line < std::uint64_t{width} * step) fail("lines shorter than the width");
  // Summed in 64 bits, since a large colour count times 12 can wrap in 32. The header size already
  // covers the window's name, so the pixels follow the colour map directly.
  const std::uint64_t start =
      std::uint64_t{h[kHeaderSize]} + std::uint64_t{h[kColourCount]} * kColourEntry;
  // Comparing start first keeps the unsigned subtraction from wrapping, and dividing avoids a
  // product of untested numbers. The line length is at least width * step here, so it is not 0.
  // With 31 bytes left and lines of 16, only one whole line fits.
  if (start > bytes.size() || (bytes.size() - start) / line < height) fail("picture cut short");

  RgbImage image{static_cast<int>(width), static_cast<int>(height), {}};
  // Reserved after the length check, so a short file with a large size in its header is refused
  // before memory is asked for.
  image.pixels.reserve(std::size_t{width} * height);
  const bool msb_first = h[kByteOrder] == kMostSignificantFirst;
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(start + y * line + x * step);
      std::uint32_t pixel = 0;
      for (std::uint32_t i = 0; i < step; ++i) {
        const std::uint32_t byte = static_cast<std::uint8_t>(bytes[at + i]);
        // For three bytes, most significant first shifts by 16, 8 and 0; the other order shifts by
        // 0, 8 and 16.
        pixel |= msb_first ? byte << (8 * (step - 1 - i)) : byte << (8 * i);
      }
      image.pixels.push_back(Rgb{channel(pixel, h[kRedMask]), channel(pixel, h[kGreenMask]),
                                 channel(pixel, h[kBlueMask])});
    }
  }
  return image;
}

RgbImage read_xwd(const std::filesystem::path& file) {
  // Read outside the try block because read_file already names the file in its own message.
  const std::string bytes = read_file(file);
  try {
    return parse_xwd(bytes);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

RgbImage read_png_image(const std::filesystem::path& file) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, file.c_str()) == 0) {
    throw std::runtime_error(file.string() + ": " + png.message);
  }
  png.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE depends on the format, so the format has to be set before this.
  std::vector<std::uint8_t> buffer(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr) == 0) {
    const std::string message = png.message;
    png_image_free(&png);
    throw std::runtime_error(file.string() + ": " + message);
  }
  RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.pixels.reserve(buffer.size() / 3);
  for (std::size_t i = 0; i + 2 < buffer.size(); i += 3) {
    image.pixels.push_back(Rgb{buffer[i], buffer[i + 1], buffer[i + 2]});
  }
  return image;
}

void write_png_image(const RgbImage& image, const std::filesystem::path& file) {
  std::vector<std::uint8_t> buffer;
  buffer.reserve(image.pixels.size() * 3);
  for (const Rgb& p : image.pixels)
    buffer.insert(buffer.end(), {p.r, p.g, p.b});
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // libpng is not told the buffer's length, so image.pixels must hold width * height entries. The
  // row stride of 0 means rows without padding.
  if (png_image_write_to_file(&png, file.c_str(), 0, buffer.data(), 0, nullptr) == 0) {
    throw std::runtime_error(file.string() + ": " + png.message);
  }
}

RgbImage scaled_up(const RgbImage& image, int factor) {
  RgbImage out{image.width * factor, image.height * factor, {}};
  out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x)
      out.pixels.push_back(image.at(x / factor, y / factor));
  }
  return out;
}

std::string describe_difference(const RgbImage& actual, const RgbImage& expected) {
  const auto size = [](const RgbImage& i) {
    return std::to_string(i.width) + " x " + std::to_string(i.height);
  };
  // Sizes are settled first because the loop below uses the coordinates of one picture to index
  // the other.
  if (actual.width != expected.width || actual.height != expected.height) {
    return "the sizes differ: " + size(actual) + " against " + size(expected);
  }
  const auto colour = [](const Rgb& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
  };
  long count = 0;
  std::string first;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      if (actual.at(x, y) == expected.at(x, y)) continue;
      // The scan runs row by row, so the pixel kept is the leftmost one in the topmost differing
      // row.
      if (count++ == 0) {
        first = " (first at x " + std::to_string(x) + ", y " + std::to_string(y) + ": " +
                colour(actual.at(x, y)) + " against " + colour(expected.at(x, y)) + ")";
      }
    }
  }
  if (count == 0) return {};
  return std::to_string(count) + " of " + std::to_string(actual.pixels.size()) + " pixels differ" +
         first;
}

}  // namespace tram
