/*
 * Tests the dump parser, the PNG round trip and the wording of differences on pictures of a few
 * pixels. Dump builds a window dump in memory from fields that a test can change one at a time,
 * and its bytes go either straight to parse_xwd or through a file to read_xwd. The same six
 * colours in kColours serve as the expected result of the parser and as the sample picture for the
 * PNG and comparison tests. Refused input is checked by its message, so that a dump turned down
 * for the wrong reason fails the test.
 */
#include "tests/window_capture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"

namespace tram {
namespace {

namespace fs = std::filesystem;

// A window dump as the X server's dump tool writes it: big-endian header,
// the window's name, a colour map, then the lines of pixels.
struct Dump {
  std::uint32_t version = 7;
  std::uint32_t format = 2;  // ZPixmap
  std::uint32_t visual = 4;  // TrueColor
  std::uint32_t bits = 32;
  std::uint32_t byte_order = 0;  // least significant byte first
  // Three pixels of 4 bytes fill 12, which leaves 4 bytes of padding; a reader that took width * 4
  // as the line length would go wrong on the second row.
  std::uint32_t line = 16;       // bytes a line, padding included
  std::uint32_t red = 0xff0000, green = 0xff00, blue = 0xff;
  std::uint32_t width = 3, height = 2;
  std::uint32_t colours = 2;
  std::string name = "probe";
  std::vector<std::uint32_t> pixels = {0xff0000, 0x00ff00, 0x0000ff, 0x123456, 0xffffff, 0x000000};

  std::string bytes() const {
    std::string out;
    const auto word = [&out](std::uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift);
    };
    // The 100 fixed bytes, the name and its closing zero: 106 for "probe", 101 for an empty name.
    const auto header_size = static_cast<std::uint32_t>(100 + name.size() + 1);
    // The order is that of the header's 25 fields, which parse_xwd reads by position.
    for (std::uint32_t v :
         {header_size, version, format, 24u,    width,  height, 0u,    byte_order, 32u,
          byte_order,  32u,     bits,   line,   visual, red,    green, blue,       8u,
          256u,        colours, width,  height, 0u,     0u,     0u}) {
      word(v);
    }
    out += name;
    out += '\0';
    // The colour map and the row padding get non-zero fillers that do not occur in the sample
    // colours, so reading from a wrong offset shows up as a wrong pixel.
    out.append(colours * 12, '\x5a');
    const std::uint32_t step = bits / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
      std::string row(line, '\xee');
      // The second condition stops at the end of the row when a test makes the line shorter than
      // the width needs: with 8 bytes and 32 bits, two pixels are written and the third is left
      // out.
      for (std::uint32_t x = 0; x < width && (x + 1) * step <= line; ++x) {
        // Pixels beyond the list count as 0, which lets a test raise the width to 40000 without
        // supplying the colours.
        const std::uint32_t p = y * width + x < pixels.size() ? pixels[y * width + x] : 0;
        for (std::uint32_t i = 0; i < step; ++i) {
          const std::uint32_t shift = byte_order == 1 ? 8 * (step - 1 - i) : 8 * i;
          row[x * step + i] = static_cast<char>(p >> shift);
        }
      }
      out += row;
    }
    return out;
  }
};

// The pixels of a default Dump as the parser should return them, row by row for 3 x 2. The entry
// 0x12, 0x34, 0x56 has three different channels, so any swap of them is noticed.
const std::vector<Rgb> kColours = {{255, 0, 0},        {0, 255, 0},     {0, 0, 255},
                                   {0x12, 0x34, 0x56}, {255, 255, 255}, {0, 0, 0}};

TEST(WindowCaptureTest, ReadsTheLayoutsOfTrueColourDumps) {
  struct Case {
    const char* what;
    Dump dump;
  };
  Dump msb;
  msb.byte_order = 1;
  Dump packed;
  packed.bits = 24;
  packed.line = 12;
  Dump packed_msb = packed;
  packed_msb.byte_order = 1;
  Dump bgr;  // channels in the other order
  bgr.red = 0xff;
  bgr.blue = 0xff0000;
  // Swaps the outer bytes to match the swapped masks, 0x123456 becoming 0x563412, so the expected
  // colours stay the same.
  for (auto& p : bgr.pixels)
    p = (p & 0xff) << 16 | (p & 0xff00) | p >> 16;
  Dump direct;
  direct.visual = 5;
  direct.colours = 0;
  // With no name and no colour map the pixels start at byte 101, an offset that is not a multiple
  // of 4.
  direct.name = "";
  const Case cases[] = {{"32 bits, least significant first", Dump{}},
                        {"32 bits, most significant first", msb},
                        {"24 bits packed", packed},
                        {"24 bits packed, most significant first", packed_msb},
                        {"blue in the high byte", bgr},
                        {"direct colour, no name, no colour map", direct}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RgbImage image = parse_xwd(c.dump.bytes());
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, kColours);
  }
}

TEST(WindowCaptureTest, WidensNarrowChannelsToEightBits) {
  Dump dump;
  dump.bits = 16;
  dump.line = 6;
  dump.red = 0xf800;
  dump.green = 0x07e0;
  dump.blue = 0x001f;
  dump.width = 3;
  dump.height = 1;
  dump.pixels = {0xffff, 0x8410, 0x0000};  // 16/32/16 of 31/63/31 in the middle
  const RgbImage image = parse_xwd(dump.bytes());
  // The middle pixel checks the rounding: 16 of 31 is 131.6 and 32 of 63 is 129.5 on the scale to
  // 255, so cutting off the fraction would give 131 and 129.
  EXPECT_EQ(image.pixels, (std::vector<Rgb>{{255, 255, 255}, {132, 130, 132}, {0, 0, 0}}));
}

TEST(WindowCaptureTest, RefusesDumpsItCannotRead) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // Starts from a fresh valid Dump each time, so a case differs from a readable dump only by its
  // own change.
  const auto with = [](auto change) {
    Dump d;
    change(d);
    return d.bytes();
  };
  const std::string whole = Dump{}.bytes();
  // The cuts sit close to the limits: 99 bytes is one short of the fixed header, and dropping the
  // last byte of the whole dump leaves 31 of the 32 pixel bytes.
  const Case cases[] = {
      {"no header", whole.substr(0, 99), "shorter than its header"},
      {"old version", with([](Dump& d) { d.version = 6; }), "version 6"},
      {"planes", with([](Dump& d) { d.format = 1; }), "not a ZPixmap"},
      {"colour map only", with([](Dump& d) { d.visual = 3; }), "visual class 3"},
      {"four bits", with([](Dump& d) { d.bits = 4; }), "4 bits per pixel"},
      {"mask with a gap", with([](Dump& d) { d.red = 0xff00ff; }), "bad colour mask"},
      {"mask beyond the pixel", with([](Dump& d) {
         // The bits and the line length change along with the mask so that they still agree; at 24
         // bits the mask 0xff000000 lies wholly above the pixel.
         d.bits = 24;
         d.line = 12;
         d.red = 0xff000000;
       }),
       "bad colour mask"},
      {"empty picture", with([](Dump& d) { d.width = 0; }), "size 0 x 2"},
      {"huge picture", with([](Dump& d) { d.width = 40000; }), "size 40000 x 2"},
      {"lines too short", with([](Dump& d) { d.line = 8; }), "lines shorter than the width"},
      {"cut short", whole.substr(0, whole.size() - 1), "picture cut short"},
      {"header larger than the file",
       with([](Dump& d) { d.name = std::string(200, 'n'); }).substr(0, 150), "bad header size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      parse_xwd(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

class WindowCaptureFileTest : public ::testing::Test {
 protected:
  testing_support::TempFolder temp_;
  // Must stay below temp_, since members are initialised in the order they are declared and this
  // one reads temp_.
  const fs::path folder_ = temp_.path();
};

TEST_F(WindowCaptureFileTest, PngKeepsEveryPixel) {
  const RgbImage image{3, 2, kColours};
  write_png_image(image, folder_ / "picture.png");
  EXPECT_EQ(read_png_image(folder_ / "picture.png"), image);
}

TEST_F(WindowCaptureFileTest, UnreadableFilesAreNamed) {
  // The unnamed stream is destroyed at the end of the statement, so the text is on disk before the
  // loop reads it.
  std::ofstream(folder_ / "not.png") << "plain text";
  for (const fs::path& file : {folder_ / "missing.png", folder_ / "not.png"}) {
    try {
      read_png_image(file);
      ADD_FAILURE() << "read " << file;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
  }
  // 120 bytes reach past the header of 106 but end inside the colour map, before the pixels start
  // at 130.
  std::ofstream(folder_ / "cut.xwd") << Dump{}.bytes().substr(0, 120);
  EXPECT_THROW(read_xwd(folder_ / "missing.xwd"), std::runtime_error);
  try {
    read_xwd(folder_ / "cut.xwd");
    ADD_FAILURE() << "read a cut dump";
  } catch (const std::runtime_error& e) {
    // Compares the whole message to show that read_xwd puts the path in front exactly once.
    EXPECT_EQ(std::string(e.what()),
              (folder_ / "cut.xwd").string() + ": window dump: picture cut short");
  }
}

TEST(WindowCaptureTest, DescribesHowPicturesDiffer) {
  const RgbImage image{3, 2, kColours};
  EXPECT_EQ(describe_difference(image, image), "");
  RgbImage other = image;
  // The later pixel is changed first; the report must still name index 4, which is x 1, y 1 at
  // width 3.
  other.pixels[5] = Rgb{1, 2, 3};
  other.pixels[4] = Rgb{9, 9, 9};
  EXPECT_EQ(describe_difference(other, image),
            "2 of 6 pixels differ (first at x 1, y 1: (9,9,9) against (255,255,255))");
  // Both pictures hold the same six pixels, so only the size check can tell them apart.
  EXPECT_EQ(describe_difference(RgbImage{2, 3, kColours}, image),
            "the sizes differ: 2 x 3 against 3 x 2");
}

}  // namespace
}  // namespace tram
