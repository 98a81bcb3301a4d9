// The picture module: a figure laid out and drawn with cairo, as SVG, PDF
// or PNG. Built as a shared module of its own and loaded with the first
// picture, so that a program that draws none never maps cairo and the
// libraries it pulls in.
//
// Text goes through cairo's own text API with DejaVu Sans, found through
// fontconfig: the texts are short lines of Latin text (names, numbers,
// captions), which need no shaping, no fallback fonts and no line breaking,
// so Pango (and GLib, HarfBuzz) would add libraries and nothing a reader
// sees. Every text is measured with hinting off, the same for every format,
// so that an SVG, a PDF and a PNG of one figure have one layout.

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "picture/figure.h"
#include "picture/scales.h"

namespace tram::picture {

namespace {

constexpr const char* kFontFamily = "DejaVu Sans";
// A sketch's labels, in units of its 8-unit text cells: larger than the
// cell's glyphs, which fill it, so that they read on a page of fifteen.
constexpr double kSketchLabel = 1.35;

// The sizes of a figure, all from one base: the tick labels' size.
struct Sizes {
  double label;       // tick labels, legend, the directory's labels
  double axis_title;  // axis titles, panel titles
  double title;       // the figure's title
  double gap;         // the space between texts and the frame
  double tick;        // the length of a tick mark
};

Sizes sizes_for(const Figure& f) {
  // 11 units at 800 x 600, growing and shrinking with the smaller side.
  const double k = std::clamp(std::min(f.width / 800.0, f.height / 600.0), 0.6, 3.0);
  const double label = 11 * k;
  return {label, 12.5 * k, 15 * k, 5 * k, 5 * k};
}

void set_colour(cairo_t* cr, Rgb c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void set_font(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  // Unhinted metrics: the same widths on every surface.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

struct TextSize {
  double width;
  double ascent;  // of the font, so that texts of one size line up
  double descent;
  double height() const { return ascent + descent; }
};

TextSize measure(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(cr, text.c_str(), &te);
  cairo_font_extents(cr, &fe);
  return {te.x_advance, fe.ascent, fe.descent};
}

enum class Align { kLeft, kCentre, kRight };

// A text with its baseline at y, placed by `align` about x.
void show(cairo_t* cr, const std::string& text, double x, double y, Align align = Align::kLeft) {
  const double w = measure(cr, text).width;
  if (align == Align::kCentre) x -= w / 2;
  if (align == Align::kRight) x -= w;
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

// A text cut with "…" to at most `width`.
std::string fitted(cairo_t* cr, const std::string& text, double width) {
  if (measure(cr, text).width <= width) return text;
  std::string t = text;
  while (!t.empty()) {
    // Drop a whole UTF-8 character.
    do
      t.pop_back();
    while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80);
    if (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0xC0) t.pop_back();
    if (measure(cr, t + "\u2026").width <= width) return t + "\u2026";
  }
  return "";
}

void set_dash(cairo_t* cr, int style, double w) {
  // Solid, dashed, dotted, dash-dot, long dash: in units of the line width.
  static const std::vector<std::vector<double>> patterns = {
      {}, {4, 2.5}, {1, 1.8}, {5, 2, 1, 2}, {9, 3}};
  std::vector<double> d = patterns[static_cast<std::size_t>(style % kStyleCount)];
  for (double& v : d)
    v *= w;
  cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), 0);
}

// The scale of one axis: data value to output unit.
struct Mapping {
  double data0, data1, out0, out1;
  double operator()(double v) const { return out0 + (v - data0) / (data1 - data0) * (out1 - out0); }
};

struct Tick {
  double value;
  std::string label;
};

// The ticks of an axis whose labels, each `extent` of its own along the
// axis, keep a gap of `gap` between neighbours: the finest round step that
// gives that, starting from at most `most` ticks.
template <typename Extent>
std::vector<Tick> choose_ticks(Range r, double length, int most, double gap, Extent extent) {
  double step = finest_step(r.low, r.high, std::max(2, most));
  for (;;) {
    std::vector<Tick> ticks;
    for (const double v : ticks_at(r.low, r.high, step))
      ticks.push_back({v, tick_label(v, step, r.low, r.high)});
    bool apart = true;
    for (std::size_t i = 1; i < ticks.size() && apart; ++i) {
      const double distance =
          std::abs(ticks[i].value - ticks[i - 1].value) / (r.high - r.low) * length;
      apart = distance >= (extent(ticks[i].label) + extent(ticks[i - 1].label)) / 2 + gap;
    }
    if (apart || ticks.size() <= 1) return ticks;
    step = coarser_step(step);
  }
}

struct Cell {
  double left, top, right, bottom;
};

// What the legend lists: a curve, a shaded band, a reference line.
struct Entry {
  enum Kind { kCurve, kBand, kLine } kind;
  int style;
  std::string text;
};

// Discs put straight into the pixels of an RGB24 picture: cairo fills
// the disc once at each of kPhases x kPhases sub-pixel offsets, as
// coverage, and each data point blends the nearest of them. A fill of its
// own for each of 32,767 points took most of the time of such a picture.
class DiscStamp {
 public:
  static constexpr int kPhases = 4;

  explicit DiscStamp(double radius) : radius_(radius) {
    side_ = static_cast<int>(std::ceil(2 * radius)) + 3;
    for (int py = 0; py < kPhases; ++py) {
      for (int px = 0; px < kPhases; ++px) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, side_, side_);
        cairo_t* c = cairo_create(s);
        cairo_arc(c, 1 + radius + px / double(kPhases), 1 + radius + py / double(kPhases), radius,
                  0, 2 * M_PI);
        cairo_fill(c);
        cairo_destroy(c);
        cairo_surface_flush(s);
        std::vector<std::uint8_t>& mask = masks_[static_cast<std::size_t>(py * kPhases + px)];
        mask.resize(static_cast<std::size_t>(side_ * side_));
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < side_ && data != nullptr; ++y)
          std::copy_n(data + y * stride, side_, mask.begin() + y * side_);
        cairo_surface_destroy(s);
      }
    }
  }

  // A disc centred at (x, y) in `colour`, into the RGB24 `target`, whose
  // pixels the caller has flushed (and marks dirty afterwards).
  void stamp(cairo_surface_t* target, double x, double y, Rgb colour) const {
    const auto place = [&](double centre, int& corner, int& phase) {
      const double from = centre - 1 - radius_;
      corner = static_cast<int>(std::floor(from));
      phase = static_cast<int>(std::lround((from - corner) * kPhases));
      if (phase == kPhases) {
        ++corner;
        phase = 0;
      }
    };
    int left = 0, top = 0, px = 0, py = 0;
    place(x, left, px);
    place(y, top, py);
    const std::vector<std::uint8_t>& mask = masks_[static_cast<std::size_t>(py * kPhases + px)];
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    if (data == nullptr) return;
    for (int my = 0; my < side_; ++my) {
      const int ty = top + my;
      if (ty < 0 || ty >= height) continue;
      auto* row = reinterpret_cast<std::uint32_t*>(data + ty * stride);
      for (int mx = 0; mx < side_; ++mx) {
        const int tx = left + mx;
        const unsigned a = mask[static_cast<std::size_t>(my * side_ + mx)];
        if (tx < 0 || tx >= width || a == 0) continue;
        const std::uint32_t p = row[tx];
        const auto mix = [&](unsigned shift, unsigned c) {
          const unsigned d = (p >> shift) & 0xff;
          return ((c * a + d * (255 - a) + 127) / 255) << shift;
        };
        row[tx] = mix(16, colour.r) | mix(8, colour.g) | mix(0, colour.b);
      }
    }
  }

 private:
  double radius_;
  int side_ = 0;
  std::array<std::vector<std::uint8_t>, kPhases * kPhases> masks_;
};

class Painter {
 public:
  // `raster`: drawn into pixels (PNG), where the data points are stamped
  // (DiscStamp); in a vector format each is a path of its own.
  Painter(cairo_t* cr, const Figure& f, bool raster) : cr_(cr), figure_(f), s_(sizes_for(f)) {
    if (raster) disc_.emplace(kMarkRadius);
  }

  void draw() {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    double top = s_.gap * 2;
    if (!figure_.title.empty()) {
      set_font(cr_, s_.title, true);
      const TextSize t = measure(cr_, figure_.title);
      set_colour(cr_, {0, 0, 0});
      show(cr_, fitted(cr_, figure_.title, figure_.width - 4 * s_.gap), figure_.width / 2.0,
           top + t.ascent, Align::kCentre);
      top += t.height() + s_.gap * 2;
    }
    const int n = static_cast<int>(figure_.panels.size());
    if (n == 0) return;
    const int columns = std::clamp(figure_.columns, 1, n);
    const int rows = (n + columns - 1) / columns;
    const double w = (figure_.width - 2 * s_.gap) / columns;
    const double h = (figure_.height - top - s_.gap) / rows;
    for (int i = 0; i < n; ++i) {
      const double left = s_.gap + (i % columns) * w;
      const double cell_top = top + (i / columns) * h;
      panel(figure_.panels[static_cast<std::size_t>(i)], {left, cell_top, left + w, cell_top + h});
    }
  }

 private:
  void panel(const Panel& p, Cell cell) {
    // The panel's title above it.
    if (!p.title.empty()) {
      // Smaller, down to six tenths, before it is cut.
      const double room = cell.right - cell.left - s_.gap;
      set_font(cr_, s_.axis_title);
      const double w = measure(cr_, p.title).width;
      if (w > room) set_font(cr_, s_.axis_title * std::max(0.6, room / w * 0.98));
      const TextSize t = measure(cr_, p.title);
      set_colour(cr_, {0, 0, 0});
      show(cr_, fitted(cr_, p.title, room), (cell.left + cell.right) / 2, cell.top + t.ascent,
           Align::kCentre);
      cell.top += t.height() + s_.gap;
    }
    if (p.scales) {
      scaled_panel(p, cell);
    } else {
      sketch_panel(p, cell);
    }
  }

  // ---- a plot with scales ----

  void scaled_panel(const Panel& p, Cell cell) {
    const Range xr = drawable_range(p.x.low, p.x.high);
    const Range yr = drawable_range(p.y.low, p.y.high);
    set_font(cr_, s_.label);
    const TextSize label = measure(cr_, "0");
    set_font(cr_, s_.axis_title);
    const TextSize title = measure(cr_, "X");

    // The legend, right of the frame, when something names itself.
    std::vector<Entry> entries;
    for (const Band& b : p.bands)
      if (!b.legend.empty()) entries.push_back({Entry::kBand, b.style, b.legend});
    for (const ReferenceLine& l : p.lines)
      if (!l.legend.empty()) entries.push_back({Entry::kLine, 0, l.legend});
    for (const Curve& c : p.curves)
      if (!c.legend.empty()) entries.push_back({Entry::kCurve, c.style, c.legend});
    double legend_width = 0;
    set_font(cr_, s_.label);
    const double sample = 3.2 * s_.label;
    for (const Entry& e : entries)
      legend_width = std::max(legend_width, measure(cr_, e.text).width);
    if (!entries.empty()) {
      legend_width = std::min(legend_width, (cell.right - cell.left) * 0.35);
      legend_width += sample + 4 * s_.gap;
    }

    Box frame;
    frame.top = cell.top + label.height() / 2 + s_.gap;
    frame.bottom = cell.bottom - s_.tick - s_.gap - label.height() -
                   (p.x.title.empty() ? 0 : s_.gap + title.height()) - s_.gap;
    frame.bottom = std::max(frame.bottom, frame.top + 10);
    // Whole units, and lines on the middle of a pixel in a PNG.
    frame.top = std::round(frame.top) + 0.5;
    frame.bottom = std::round(frame.bottom) + 0.5;
    const double frame_height = frame.bottom - frame.top;
    set_font(cr_, s_.label);
    const std::vector<Tick> yticks =
        choose_ticks(yr, frame_height, static_cast<int>(frame_height / (2.5 * label.height())),
                     label.height() * 0.6, [&](const std::string&) { return label.height(); });
    double widest = 0;
    for (const Tick& t : yticks)
      widest = std::max(widest, measure(cr_, t.label).width);
    frame.left = cell.left + (p.y.title.empty() ? 0 : title.height() + s_.gap) + widest + s_.gap +
                 s_.tick + s_.gap;
    // Room for half the last x label beyond the frame.
    const double last_half =
        measure(cr_, tick_label(xr.high, (xr.high - xr.low) / 10, xr.low, xr.high)).width / 2 +
        s_.gap;
    frame.right = cell.right - std::max({legend_width, last_half, 3 * s_.gap});
    frame.right = std::max(frame.right, frame.left + 10);
    frame.left = std::round(frame.left) + 0.5;
    frame.right = std::round(frame.right) + 0.5;
    const double frame_width = frame.right - frame.left;
    const std::vector<Tick> xticks =
        choose_ticks(xr, frame_width, static_cast<int>(frame_width / (4 * label.width)),
                     label.width * 2, [&](const std::string& t) { return measure(cr_, t).width; });

    const Mapping mx{xr.low, xr.high, frame.left, frame.right};
    const Mapping my{yr.low, yr.high, frame.bottom, frame.top};

    // Grid, under everything.
    cairo_set_line_width(cr_, 1);
    set_colour(cr_, kGridColour);
    for (const Tick& t : xticks) {
      const double x = snapped(mx(t.value));
      cairo_move_to(cr_, x, frame.top);
      cairo_line_to(cr_, x, frame.bottom);
    }
    for (const Tick& t : yticks) {
      const double y = snapped(my(t.value));
      cairo_move_to(cr_, frame.left, y);
      cairo_line_to(cr_, frame.right, y);
    }
    cairo_stroke(cr_);

    content(p, frame, mx, my);

    // The frame and its ticks.
    set_colour(cr_, {0, 0, 0});
    cairo_set_line_width(cr_, 1);
    cairo_rectangle(cr_, frame.left, frame.top, frame_width, frame_height);
    cairo_stroke(cr_);
    for (const Tick& t : xticks) {
      const double x = snapped(mx(t.value));
      cairo_move_to(cr_, x, frame.bottom);
      cairo_line_to(cr_, x, frame.bottom + s_.tick);
    }
    for (const Tick& t : yticks) {
      const double y = snapped(my(t.value));
      cairo_move_to(cr_, frame.left, y);
      cairo_line_to(cr_, frame.left - s_.tick, y);
    }
    cairo_stroke(cr_);
    set_font(cr_, s_.label);
    for (const Tick& t : xticks)
      show(cr_, t.label, mx(t.value), frame.bottom + s_.tick + s_.gap + label.ascent,
           Align::kCentre);
    for (const Tick& t : yticks)
      show(cr_, t.label, frame.left - s_.tick - s_.gap,
           my(t.value) + (label.ascent - label.descent) / 2, Align::kRight);

    // Axis titles.
    set_font(cr_, s_.axis_title);
    if (!p.x.title.empty()) {
      show(cr_, fitted(cr_, p.x.title, frame_width), (frame.left + frame.right) / 2,
           frame.bottom + s_.tick + s_.gap + label.height() + s_.gap + title.ascent,
           Align::kCentre);
    }
    if (!p.y.title.empty()) {
      cairo_save(cr_);
      cairo_translate(cr_, cell.left + title.ascent, (frame.top + frame.bottom) / 2);
      cairo_rotate(cr_, -M_PI / 2);
      show(cr_, fitted(cr_, p.y.title, frame_height), 0, 0, Align::kCentre);
      cairo_restore(cr_);
    }

    if (!entries.empty()) legend(entries, frame, sample, legend_width);
  }

  // The legend's entries, top down beside the frame's top right corner.
  void legend(const std::vector<Entry>& entries, const Box& frame, double sample, double width) {
    set_font(cr_, s_.label);
    const TextSize t = measure(cr_, "X");
    const double left = frame.right + 2 * s_.gap;
    double y = frame.top + t.ascent;
    for (const Entry& e : entries) {
      const double mid = y - (t.ascent - t.descent) / 2;
      switch (e.kind) {
        case Entry::kCurve:
          curve_pen(e.style);
          break;
        case Entry::kLine:
          reference_pen(true);
          break;
        case Entry::kBand:
          set_colour(cr_, kCurveColours[e.style % kStyleCount], kBandOpacity);
          cairo_rectangle(cr_, left, mid - t.ascent / 2, sample, t.ascent);
          cairo_fill(cr_);
          break;
      }
      if (e.kind != Entry::kBand) {
        cairo_move_to(cr_, left, mid);
        cairo_line_to(cr_, left + sample, mid);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);
      }
      set_colour(cr_, {0, 0, 0});
      show(cr_, fitted(cr_, e.text, width - sample - 3 * s_.gap), left + sample + s_.gap, y);
      y += t.height() * 1.5;
    }
  }

  // ---- a sketch: one scale for x and y, no frame ----

  void sketch_panel(const Panel& p, Cell cell) {
    const Range xr = drawable_range(p.x.low, p.x.high);
    const Range yr = drawable_range(p.y.low, p.y.high);
    const double w = cell.right - cell.left - 2 * s_.gap;
    const double h = cell.bottom - cell.top - 2 * s_.gap;
    const double unit = std::min(w / (xr.high - xr.low), h / (yr.high - yr.low));
    const double left = cell.left + s_.gap + (w - unit * (xr.high - xr.low)) / 2;
    const double top = cell.top + s_.gap + (h - unit * (yr.high - yr.low)) / 2;
    const Box frame{left, top, left + unit * (xr.high - xr.low), top + unit * (yr.high - yr.low)};
    content(p, frame, {xr.low, xr.high, frame.left, frame.right},
            {yr.low, yr.high, frame.bottom, frame.top}, unit);
  }

  // ---- what a panel shows, inside its frame ----

  // `unit`: the output units of one data unit, for the labels of a sketch
  // (0 in a plot with scales, whose labels keep the label size).
  void content(const Panel& p, const Box& frame, const Mapping& mx, const Mapping& my,
               double unit = 0) {
    const auto at = [&](XY v) { return Vec{mx(v.x), my(v.y)}; };
    cairo_save(cr_);
    cairo_rectangle(cr_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    cairo_clip(cr_);
    // A line's width beyond the frame is clipped by cairo; what is farther
    // is cut here, so that no coordinate is too large for cairo's fixed
    // point.
    const Box beyond{frame.left - 4, frame.top - 4, frame.right + 4, frame.bottom + 4};

    for (const Band& b : p.bands) {
      set_colour(cr_, kCurveColours[b.style % kStyleCount], kBandOpacity);
      band(b, at, beyond);
    }
    for (const ReferenceLine& l : p.lines) {
      if (l.dark) {
        cairo_set_line_width(cr_, 1.2);
        set_colour(cr_, {0, 0, 0});
      } else {
        reference_pen(l.dashed);
      }
      if (const auto s = clip_segment(at(l.from), at(l.to), beyond)) {
        cairo_move_to(cr_, s->first.x, s->first.y);
        cairo_line_to(cr_, s->second.x, s->second.y);
      }
      cairo_stroke(cr_);
      cairo_set_dash(cr_, nullptr, 0, 0);
    }
    for (const Curve& c : p.curves) {
      std::vector<Vec> points;
      points.reserve(c.points.size());
      for (const XY& v : c.points)
        points.push_back(at(v));
      curve_pen(c.style);
      cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
      for (const auto& run : clip_polyline(points, beyond)) {
        cairo_move_to(cr_, run[0].x, run[0].y);
        for (std::size_t i = 1; i < run.size(); ++i)
          cairo_line_to(cr_, run[i].x, run[i].y);
      }
      // One stroke a curve: one path in an SVG, however it is broken.
      cairo_stroke(cr_);
      cairo_set_dash(cr_, nullptr, 0, 0);
    }
    cairo_restore(cr_);

    // Data points whose centre lies inside, whole even at the edge: in a
    // vector format a path each, in pixels stamped.
    set_colour(cr_, kMarkColour);
    cairo_surface_t* target = cairo_get_target(cr_);
    if (disc_) cairo_surface_flush(target);
    for (const Points& set : p.points) {
      for (const XY& v : set.points) {
        const Vec c = at(v);
        if (!frame.contains(c)) continue;
        if (disc_) {
          disc_->stamp(target, c.x, c.y, kMarkColour);
          continue;
        }
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, c.x, c.y, kMarkRadius, 0, 2 * M_PI);
        cairo_fill(cr_);
      }
    }
    if (disc_) cairo_surface_mark_dirty(target);

    for (const Label& l : p.labels) {
      set_font(cr_, (unit > 0 ? unit * 8 * kSketchLabel : s_.label) * l.size);
      set_colour(cr_, {0, 0, 0});
      show(cr_, l.text, mx(l.at.x), my(l.at.y));
    }
  }

  void reference_pen(bool dashed) {
    cairo_set_line_width(cr_, 1.2);
    set_colour(cr_, kReferenceColour);
    const double d[] = {5, 3};
    if (dashed) cairo_set_dash(cr_, d, 2, 0);
  }

  void curve_pen(int style) {
    const double w = 2;
    cairo_set_line_width(cr_, w);
    set_colour(cr_, kCurveColours[style % kStyleCount]);
    set_dash(cr_, style, w);
  }

  template <typename At>
  void band(const Band& b, const At& at, const Box& beyond) {
    // Each stretch where both ends are defined is one filled polygon:
    // along the upper line, back along the lower.
    const std::size_t n = std::min({b.x.size(), b.lower.size(), b.upper.size()});
    std::size_t i = 0;
    while (i < n) {
      std::vector<Vec> upper, lower;
      for (; i < n; ++i) {
        const Vec u = at({b.x[i], b.upper[i]});
        const Vec l = at({b.x[i], b.lower[i]});
        if (!std::isfinite(u.x) || !std::isfinite(u.y) || !std::isfinite(l.y)) break;
        upper.push_back({u.x, std::clamp(u.y, beyond.top, beyond.bottom)});
        lower.push_back({l.x, std::clamp(l.y, beyond.top, beyond.bottom)});
      }
      ++i;
      if (upper.size() < 2) continue;
      cairo_move_to(cr_, upper[0].x, upper[0].y);
      for (std::size_t k = 1; k < upper.size(); ++k)
        cairo_line_to(cr_, upper[k].x, upper[k].y);
      for (std::size_t k = lower.size(); k-- > 0;)
        cairo_line_to(cr_, lower[k].x, lower[k].y);
      cairo_close_path(cr_);
      cairo_fill(cr_);
    }
  }

  // A 1-unit line on the middle of a pixel.
  static double snapped(double v) { return std::floor(v) + 0.5; }

  cairo_t* cr_;
  const Figure& figure_;
  Sizes s_;
  std::optional<DiscStamp> disc_;  // in pixels
};

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// The status of the drawing, "" when it went well.
std::string fault_of(cairo_t* cr, cairo_surface_t* surface) {
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(cairo_status(cr));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return cairo_status_to_string(cairo_surface_status(surface));
  return "";
}

bool render(const Figure& figure, Format format, std::string& bytes, std::string& error) {
  if (figure.width < 16 || figure.height < 16 || figure.width > 20000 || figure.height > 20000) {
    error = "the picture's size is out of range";
    return false;
  }
  const double w = figure.width;
  const double h = figure.height;
  SurfacePtr surface(nullptr, cairo_surface_destroy);
  switch (format) {
    case Format::kSvg:
      surface.reset(cairo_svg_surface_create_for_stream(append, &bytes, w, h));
      break;
    case Format::kPdf:
      surface.reset(cairo_pdf_surface_create_for_stream(append, &bytes, w, h));
      break;
    case Format::kPng:
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, figure.width, figure.height));
      break;
  }
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo cannot make the picture: ") +
            cairo_status_to_string(cairo_surface_status(surface.get()));
    return false;
  }
  if (format == Format::kPdf) {
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, figure.title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "tramblex plot");
  }
  ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
  Painter(cr.get(), figure, format == Format::kPng).draw();
  std::string fault = fault_of(cr.get(), surface.get());
  cr.reset();
  if (fault.empty() && format == Format::kPng) {
    cairo_surface_flush(surface.get());
    const cairo_status_t s = cairo_surface_write_to_png_stream(surface.get(), append, &bytes);
    if (s != CAIRO_STATUS_SUCCESS) fault = cairo_status_to_string(s);
  }
  // A vector surface writes its last bytes when it finishes.
  cairo_surface_finish(surface.get());
  if (fault.empty() && cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    fault = cairo_status_to_string(cairo_surface_status(surface.get()));
  if (!fault.empty()) {
    error = "cairo cannot draw the picture: " + fault;
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace

}  // namespace tram::picture

extern "C" __attribute__((visibility("default"))) bool tram_render_figure(
    const char* stamp, const tram::picture::Figure* figure, tram::picture::Format format,
    std::string* bytes, std::string* error) {
  if (std::string(stamp) != TRAM_FIGURE_STAMP) {
    *error = "the picture module is of another build than the program: install both again";
    return false;
  }
  try {
    return tram::picture::render(*figure, format, *bytes, *error);
  } catch (const std::exception& e) {
    *error = std::string("the picture cannot be drawn: ") + e.what();
    return false;
  }
}

static_assert(std::is_same_v<decltype(&tram_render_figure), tram::picture::RenderFunction>,
              "the entry point has the type the loader looks it up by");
