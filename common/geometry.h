#pragma once
// Pixel geometry of the graphics screen: x from 0 at the left, y from 0 at
// the top.

namespace tram {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// A straight line, both end points included.
struct Segment {
  Point from;
  Point to;
  bool operator==(const Segment&) const = default;
};

// A dotted line along one pixel row (y fixed) or one pixel column (x fixed):
// one pixel every `step`, from `from` towards `to`, `to` included when the
// step reaches it.
struct GuideLine {
  enum Direction { kRow, kColumn } direction = kRow;
  int at = 0;  // the row's y or the column's x
  int from = 0;
  int to = 0;
  int step = 4;
  bool operator==(const GuideLine&) const = default;
};

// A data point's marker: a circle of `radius` and a filled square of
// 2 x `square` + 1 pixels around the centre (0: the centre alone), in one
// colour.
struct Mark {
  Point centre;
  int radius = 1;
  int square = 0;
  int colour = 3;
  bool operator==(const Mark&) const = default;
};

}  // namespace tram
