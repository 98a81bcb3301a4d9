/*
 * Breaks shapes into single pixels, which set() clips and stores. Nothing is kept between calls
 * but the screen, so a later shape overwrites an earlier one. A mark is a circle() with a filled
 * square over it.
 */
#include "common/painter.h"

#include <cstdlib>

namespace tram {

void Painter::set(Point p, int colour) {
  if (p.x < 0 || p.y < 0 || p.x >= kWidth || p.y >= kHeight) return;
  // Only the low two bits of a colour are kept: 5 is stored as 1.
  screen_.pixels[static_cast<std::size_t>(p.y)][static_cast<std::size_t>(p.x)] =
      static_cast<std::uint8_t>(colour & 3);
}

void Painter::line(Segment s, int colour) {
  // In long arithmetic, so that end points far off the screen cannot
  // overflow the error terms.
  const long x2 = s.to.x;
  const long y2 = s.to.y;
  const long dx = std::labs(x2 - s.from.x);
  const long dy = -std::labs(y2 - s.from.y);
  const int sx = s.from.x < s.to.x ? 1 : -1;
  const int sy = s.from.y < s.to.y ? 1 : -1;
  long error = dx + dy;
  long x = s.from.x;
  long y = s.from.y;
  for (;;) {
    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) {
      set({static_cast<int>(x), static_cast<int>(y)}, colour);
    }
    if (x == x2 && y == y2) break;
    // Both tests use this one value, so a step can be diagonal: (0,0) to (2,1) sets (0,0), (1,1)
    // and (2,1).
    const long e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void Painter::circle(Point c, int radius, int colour) {
  if (radius < 0) return;
  int x = radius;
  int y = 0;
  int error = 1 - radius;
  while (x >= y) {
    // One computed point gives eight; with radius 2 the loop runs for (2,0) and (2,1), then stops
    // at x = 1, y = 2.
    const Point octants[8] = {{c.x + x, c.y + y}, {c.x - x, c.y + y}, {c.x + x, c.y - y},
                              {c.x - x, c.y - y}, {c.x + y, c.y + x}, {c.x - y, c.y + x},
                              {c.x + y, c.y - x}, {c.x - y, c.y - x}};
    for (const Point& p : octants)
      set(p, colour);
    ++y;
    if (error < 0) {
      error += 2 * y + 1;
    } else {
      --x;
      error += 2 * (y - x) + 1;
    }
  }
}

void Painter::guide(const GuideLine& g, int colour) {
  // A step of 0 or less would never reach the end, so it counts as 1.
  const int step = g.step > 0 ? g.step : 1;
  const int direction = g.to >= g.from ? 1 : -1;
  // From 10 to 3 by 4 sets 10 and 6 and not the end.
  for (long v = g.from; direction > 0 ? v <= g.to : v >= g.to; v += direction * step) {
    const int at = static_cast<int>(v);
    set(g.direction == GuideLine::kRow ? Point{at, g.at} : Point{g.at, at}, colour);
  }
}

void Painter::mark(const Mark& m) {
  circle(m.centre, m.radius, m.colour);
  for (int dy = -m.square; dy <= m.square; ++dy) {
    for (int dx = -m.square; dx <= m.square; ++dx)
      set({m.centre.x + dx, m.centre.y + dy}, m.colour);
  }
}

}  // namespace tram
