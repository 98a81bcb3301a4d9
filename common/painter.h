#pragma once
// Draws on the pixels of a screen. Every primitive goes through set(), the
// one place where a pixel outside the 320 x 200 screen is dropped, so a
// figure that leaves the screen keeps the pixels that lie on it.

#include "common/geometry.h"
#include "common/screen.h"

namespace tram {

class Painter {
 public:
  explicit Painter(Screen& screen) : screen_(screen) {}

  void set(Point p, int colour);
  // Bresenham, both end points included; the same pixels in either direction.
  void line(Segment s, int colour);
  // Midpoint circle on square pixels, eight-fold symmetric: the same pixels
  // for the same centre and radius every time. Radius 1 is the four
  // neighbours of the centre, radius 0 the centre, a negative one nothing.
  void circle(Point centre, int radius, int colour);
  void guide(const GuideLine& g, int colour);
  void mark(const Mark& m);

 private:
  Screen& screen_;
};

}  // namespace tram
