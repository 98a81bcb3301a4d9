#include "picture/scales.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace tram::picture {

namespace {

// The decade of a step: the power of ten that it is 1, 2 or 5 times.
double decade_of(double step) {
  return std::pow(10.0, std::floor(std::log10(step) + 1e-9));
}

std::string with_minus(std::string text) {
  if (!text.empty() && text[0] == '-') text.replace(0, 1, "\u2212");
  return text;
}

}  // namespace

double finest_step(double low, double high, int most) {
  const double span = high - low;
  // Start a decade below the span over the count, and go coarser until the
  // ticks are few enough.
  double step = decade_of(span / std::max(most, 1)) / 10;
  while (ticks_at(low, high, step).size() > static_cast<std::size_t>(std::max(most, 1)))
    step = coarser_step(step);
  return step;
}

double coarser_step(double step) {
  const double decade = decade_of(step);
  const double mantissa = step / decade;
  if (mantissa < 1.5) return 2 * decade;
  if (mantissa < 3.5) return 5 * decade;
  return 10 * decade;
}

std::vector<double> ticks_at(double low, double high, double step) {
  std::vector<double> out;
  const double first = std::ceil(low / step - 1e-9);
  const double last = std::floor(high / step + 1e-9);
  for (double k = first; k <= last && out.size() < 10000; ++k) {
    const double v = k * step;
    out.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
  }
  return out;
}

std::string tick_label(double value, double step, double low, double high) {
  if (value == 0) return "0";
  const double reach = std::max(std::abs(low), std::abs(high));
  char buf[64];
  if (reach >= 1e6 || reach < 1e-3) {
    // The mantissa keeps the digits that tell two ticks apart.
    const int digits = std::max(0, static_cast<int>(std::floor(std::log10(std::abs(value)) + 1e-9) -
                                                    std::floor(std::log10(step) + 1e-9)));
    std::snprintf(buf, sizeof buf, "%.*e", digits, value);
    std::string text = buf;
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
      while (mantissa.back() == '0')
        mantissa.pop_back();
      if (mantissa.back() == '.') mantissa.pop_back();
    }
    const int exponent = std::stoi(text.substr(e + 1));
    return with_minus(mantissa) + "e" + with_minus(std::to_string(exponent));
  }
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return with_minus(buf);
}

Range drawable_range(double low, double high) {
  if (low < high) return {low, high};
  const double v = low;
  if (v == 0) return {-1, 1};
  const double d = std::abs(v) / 10;
  return {v - d, v + d};
}

Range padded(Range r, double fraction) {
  const double d = (r.high - r.low) * fraction;
  return {r.low - d, r.high + d};
}

std::optional<std::pair<Vec, Vec>> clip_segment(Vec a, Vec b, const Box& box) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
    return std::nullopt;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  double t0 = 0;
  double t1 = 1;
  // Each edge as p * t <= q.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return std::nullopt;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return std::nullopt;
      t1 = std::min(t1, t);
    }
  }
  return std::pair<Vec, Vec>{{a.x + t0 * dx, a.y + t0 * dy}, {a.x + t1 * dx, a.y + t1 * dy}};
}

std::vector<std::vector<Vec>> clip_polyline(const std::vector<Vec>& points, const Box& box) {
  std::vector<std::vector<Vec>> runs;
  bool open = false;  // the last run goes on from the last point
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const auto piece = clip_segment(points[i], points[i + 1], box);
    if (!piece) {
      open = false;
      continue;
    }
    const bool starts_inside = piece->first.x == points[i].x && piece->first.y == points[i].y;
    if (!open || !starts_inside) runs.push_back({piece->first});
    runs.back().push_back(piece->second);
    // The run goes on only when this segment ended at its own end point.
    open = piece->second.x == points[i + 1].x && piece->second.y == points[i + 1].y;
  }
  // A single point inside (a curve defined at one x alone) draws nothing.
  return runs;
}

}  // namespace tram::picture
