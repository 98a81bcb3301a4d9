// Compares a window captured from the X server with the headless render of
// the same screen. Usage: window_capture_compare CAPTURE.xwd EXPECTED.png PREFIX
// Exit 0 when equal; 1 when they differ, after writing PREFIX-actual.png and
// PREFIX-expected.png side by side for a look; 2 when a file is unusable.

#include <cstdio>
#include <exception>

#include "tests/window_capture.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_capture_compare CAPTURE.xwd EXPECTED.png PREFIX\n");
    return 2;
  }
  try {
    const tram::RgbImage actual = tram::read_xwd(argv[1]);
    const tram::RgbImage expected = tram::read_png_image(argv[2]);
    const std::string difference = tram::describe_difference(actual, expected);
    if (difference.empty()) return 0;
    const std::string prefix = argv[3];
    tram::write_png_image(actual, prefix + "-actual.png");
    tram::write_png_image(expected, prefix + "-expected.png");
    std::fprintf(stderr, "%s: the window differs from the headless render: %s; see %s-actual.png\n",
                 argv[1], difference.c_str(), prefix.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}
