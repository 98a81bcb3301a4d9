#pragma once
// The arithmetic of a plot's scales, apart from any drawing: round tick
// values, their labels, and lines clipped to a frame.

#include <optional>
#include <string>
#include <vector>

namespace tram::picture {

// Ticks stand at whole multiples of a step that is 1, 2 or 5 times a power
// of ten. The finest such step that gives at most `most` ticks in
// [low, high] (low < high, both finite; most >= 1).
double finest_step(double low, double high, int most);
// The next coarser step: 1 -> 2 -> 5 -> 10 times the same power.
double coarser_step(double step);
// The multiples of `step` in [low, high], in order; a value within a
// billionth of a step of 0 is 0.
std::vector<double> ticks_at(double low, double high, double step);

// The label of a tick at `value` on an axis of ticks `step` apart that
// runs from `low` to `high`: as many decimals as the step needs and no
// more ("0.25", "150"); where the values reach a million or stay below a
// thousandth, a power of ten ("1.5e6", "2e−4"). Negative numbers have the
// minus sign U+2212.
std::string tick_label(double value, double step, double low, double high);

// A range that can be drawn: an empty one (low == high) is widened round
// its value, by a tenth of it, or to [-1, 1] round 0.
struct Range {
  double low;
  double high;
};
Range drawable_range(double low, double high);
// [low, high] with `fraction` of its width added on each side.
Range padded(Range r, double fraction);

struct Vec {
  double x;
  double y;
};
struct Box {
  double left, top, right, bottom;  // left < right, top < bottom
  bool contains(Vec p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
};
// The part of the segment a-b inside `box` (Liang-Barsky), none when it
// misses it; ends that are not finite give none.
std::optional<std::pair<Vec, Vec>> clip_segment(Vec a, Vec b, const Box& box);

// A polyline clipped to `box`: the runs of it inside, each a list of
// points. A point that is not finite breaks the line.
std::vector<std::vector<Vec>> clip_polyline(const std::vector<Vec>& points, const Box& box);

}  // namespace tram::picture
