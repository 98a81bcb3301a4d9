#!/usr/bin/python3
"""tramblex plot, read as a reader reads its pictures.

The SVG gives the geometry (the frame, the ticks, one path per curve, one
disc per data point); cairo writes its texts there as glyph outlines, so the
texts (tick labels, axis titles, legend, captions) are read with their boxes
from the PDF of the same figure (pdftotext -bbox), whose page has the same
size and the same layout. The PNG is probed at pixels computed from the
scales that the ticks and their labels give.

Usage: plot_test.py TRAMBLEX DATA_DIR OUT_DIR
"""

import math
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import zlib

from lxml import etree

TRAMBLEX, DATA, OUT = sys.argv[1:4]
SVG_NS = "{http://www.w3.org/2000/svg}"
XHTML_NS = "{http://www.w3.org/1999/xhtml}"
CURVE_COLOURS = [(0x00, 0x5A, 0xB5), (0xD5, 0x5E, 0x00), (0x00, 0x8A, 0x60), (0xA0, 0x3C, 0x9A),
                 (0x60, 0x60, 0x60)]
BLACK = (0, 0, 0)
REFERENCE = (0x80, 0x80, 0x80)
MINUS = "\u2212"


def run(*args, status=0):
    p = subprocess.run([TRAMBLEX, "plot", *args], capture_output=True, text=True, timeout=60)
    if p.returncode != status:
        raise AssertionError(f"tramblex plot {' '.join(args)}: status {p.returncode}, "
                             f"wanted {status}: {p.stderr}")
    return p


def colour(text):
    m = re.match(r"rgb\(([\d.]+)%,([\d.]+)%,([\d.]+)%\)", text)
    return tuple(round(float(v) * 255 / 100) for v in m.groups())


def style_of(element):
    return {k.strip(): v.strip() for k, v in
            (part.split(":", 1) for part in element.get("style", "").split(";") if ":" in part)}


def subpaths(d):
    """The points of each subpath of an SVG path (M, L, C and Z, absolute)."""
    tokens = re.findall(r"[MLCZ]|-?[\d.]+(?:e-?\d+)?", d)
    runs, numbers = [], []
    for t in tokens:
        if t in "MLCZ":
            if t == "M":
                runs.append([])
            continue
        numbers.append(float(t))
        if len(numbers) == 2:
            runs[-1].append(tuple(numbers))
            numbers = []
    return runs


class Picture:
    """A figure written as SVG, PDF and PNG."""

    def __init__(self, name, *args):
        self.base = os.path.join(OUT, name)
        for ext in ("svg", "pdf", "png"):
            run(*args, "--out", f"{self.base}.{ext}")
        tree = etree.parse(self.base + ".svg")
        self.paths = []
        for p in tree.iter(SVG_NS + "path"):
            if any(a.tag in (SVG_NS + "defs", SVG_NS + "symbol") for a in p.iterancestors()):
                continue
            self.paths.append((style_of(p), subpaths(p.get("d"))))
        text = subprocess.run(["pdftotext", "-bbox", self.base + ".pdf", "-"], capture_output=True,
                              text=True, check=True).stdout
        page = etree.fromstring(text.encode())
        self.words = [(w.text, float(w.get("xMin")), float(w.get("yMin")), float(w.get("xMax")),
                       float(w.get("yMax"))) for w in page.iter(XHTML_NS + "word")]

    def stroked(self, rgb):
        return [(s, runs) for s, runs in self.paths
                if s.get("stroke", "none") != "none" and colour(s["stroke"]) == rgb]

    def frames(self):
        """(left, top, right, bottom) of each frame (a closed black rectangle), left to right."""
        frames = [runs[0] for s, runs in self.stroked(BLACK)
                  if len(runs) >= 1 and len({p for p in runs[0]}) == 4 and s["stroke-width"] == "1"]
        return sorted((min(p[0] for p in f), min(p[1] for p in f), max(p[0] for p in f),
                       max(p[1] for p in f)) for f in frames)

    def frame(self, panel=None):
        """The frame of the picture's one panel, or of panel `panel` (from 0, left to right)."""
        frames = self.frames()
        if panel is None:
            assert len(frames) == 1, f"{self.base}: {len(frames)} frames"
            panel = 0
        return frames[panel]

    def fills(self, rgb):
        """The shaded areas (bands) in a colour: the subpaths of each."""
        return [runs for s, runs in self.paths
                if s.get("stroke") == "none" and s.get("fill-opacity") == "0.22"
                and colour(s["fill"]) == rgb]

    def marks(self):
        """The centres of the data points' discs."""
        out = []
        for s, runs in self.paths:
            if s.get("stroke") == "none" and colour(s.get("fill", "rgb(0%,0%,0%)")) == BLACK:
                points = [p for r in runs for p in r]
                xs = [p[0] for p in points]
                ys = [p[1] for p in points]
                if 5 < max(xs) - min(xs) < 8:  # a disc of radius 3
                    out.append(((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2))
        return out

    def ticks(self, panel=None):
        """The x positions of the ticks below the frame, the y positions of those left of it."""
        left, top, right, bottom = self.frame(panel)
        xs, ys = [], []
        for s, runs in self.stroked(BLACK):
            for r in runs:
                if len(r) != 2:
                    continue
                (x0, y0), (x1, y1) = r
                if x0 == x1 and abs(y0 - bottom) < 0.01 and y1 > y0 and left <= x0 <= right:
                    xs.append(x0)
                if y0 == y1 and abs(x0 - left) < 0.01 and x1 < x0:
                    ys.append(y0)
        return sorted(xs), sorted(ys)

    def tick_labels(self, panel=None):
        """The labels at the ticks, each the one word centred on its tick: (value text, position)."""
        left, top, right, bottom = self.frame(panel)
        xs, ys = self.ticks(panel)
        xl, yl = [], []
        for x in xs:
            found = [w for w in self.words if w[2] > bottom and w[4] < bottom + 30
                     and abs((w[1] + w[3]) / 2 - x) < 1.0]
            assert len(found) == 1, f"{self.base}: the x tick at {x} has labels {found}"
            xl.append((found[0][0], x))
        for y in ys:
            found = [w for w in self.words if left - 15 < w[3] < left
                     and abs((w[2] + w[4]) / 2 - y) < 2.0 and w[3] - w[1] < 80]
            assert len(found) == 1, f"{self.base}: the y tick at {y} has labels {found}"
            yl.append((found[0][0], y))
        return xl, sorted(yl, key=lambda t: -t[1])

    def text(self):
        """The words line by line (by the top of their boxes), each line from left to right."""
        lines = {}
        for w in self.words:
            lines.setdefault(round(w[2]), []).append(w)
        return " | ".join(" ".join(w[0] for w in sorted(line, key=lambda w: w[1]))
                          for _, line in sorted(lines.items()))

    def png(self):
        return read_png(self.base + ".png")


def value(label):
    return float(label.replace(MINUS, "-"))


def scale(labels):
    """Data value to position along an axis, from its first and last tick."""
    (t0, p0), (t1, p1) = labels[0], labels[-1]
    v0, v1 = value(t0), value(t1)
    return lambda v: p0 + (v - v0) / (v1 - v0) * (p1 - p0)


def curve_range(pic, labels):
    """The lowest and highest y in data units that the first curve reaches."""
    (t0, p0), (t1, p1) = labels[0], labels[-1]
    to_value = lambda p: value(t0) + (p - p0) / (p1 - p0) * (value(t1) - value(t0))
    ys = [to_value(y) for _, runs in pic.stroked(CURVE_COLOURS[0])[:1] for r in runs for _, y in r]
    return min(ys), max(ys)


def read_png(file):
    """Width, height and rows of RGB triples of an 8-bit RGB or RGBA PNG."""
    data = open(file, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8 and ctype in (2, 6)
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def demo_points():
    csv = open(os.path.join(DATA, "..", "..", "host", "demo", "growth.csv")).read().split()[1:]
    return [tuple(float(v) for v in line.split(",")) for line in csv]


class DemoLine:
    """The demo's fit in double: ln(CELLS) = a + b HOURS by least squares."""

    def __init__(self):
        self.points = demo_points()
        xs = [x for x, _ in self.points]
        ls = [math.log(y) for _, y in self.points]
        self.n = len(xs)
        self.mean = sum(xs) / self.n
        self.sxx = sum((x - self.mean) ** 2 for x in xs)
        self.b = sum((x - self.mean) * l for x, l in zip(xs, ls)) / self.sxx
        self.a = sum(ls) / self.n - self.b * self.mean
        self.s = math.sqrt(sum((l - self.a - self.b * x) ** 2 for x, l in zip(xs, ls))
                           / (self.n - 2))

    def interval(self, x, t, new):
        """The interval at x in CELLS: ln's interval, carried back by exp."""
        se = self.s * math.sqrt((1 if new else 0) + 1 / self.n + (x - self.mean) ** 2 / self.sxx)
        fitted = self.a + self.b * x
        return math.exp(fitted - t * se), math.exp(fitted + t * se)


# Student's t for 11 degrees of freedom (the demo's 13 points, 2 coefficients).
T_975_11 = 2.200985160082949
T_95_11 = 1.7958848187040437


def band_sides(run):
    """A band's polygon (along the upper line, back along the lower): the upper and the lower
    line, each from left to right."""
    # cairo joins collinear steps (where the band is cut at an edge): the sides are told apart
    # by the turn at the right end.
    turn = next(i for i in range(1, len(run)) if run[i][0] < run[i - 1][0]) - 1
    upper, lower = run[:turn + 1], run[turn:][::-1]
    assert abs(lower[0][0] - upper[0][0]) < 1e-6, (upper[0], lower[0])
    return upper, lower


def at_x(line, x):
    """The line's y at x, between its two vertices round x."""
    for (x0, y0), (x1, y1) in zip(line, line[1:]):
        if x0 <= x <= x1:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0) if x1 > x0 else y0
    raise AssertionError(f"no vertex round {x}")


def boxes_overlap(a, b):
    return a[1] < b[3] - 0.5 and b[1] < a[3] - 0.5 and a[2] < b[4] - 0.5 and b[2] < a[4] - 0.5


class PlotTest(unittest.TestCase):
    def assert_round_ticks(self, labels, ends, data_low, data_high):
        """Labels of whole multiples of a step of 1, 2 or 5 times a power of ten, one step apart,
        none beyond the frame's ends (positions) and no step missing at either end; the frame
        holds the data's range [data_low, data_high] with at most a tenth of it to spare a side.
        Returns the step."""
        values = [value(t) for t, _ in labels]
        # The data values at the frame's ends, by the scale the labels give.
        (t0, p0), (t1, p1) = labels[0], labels[-1]
        at = [value(t0) + (e - p0) / (p1 - p0) * (value(t1) - value(t0)) for e in ends]
        low, high = min(at), max(at)
        span = data_high - data_low
        spare = span * 0.1 if span > 0 else abs(data_high) * 0.15
        self.assertLessEqual(low, data_low)
        self.assertGreaterEqual(low, data_low - spare)
        self.assertGreaterEqual(high, data_high)
        self.assertLessEqual(high, data_high + spare)
        self.assertGreaterEqual(len(values), 2, labels)
        step = values[1] - values[0]
        exponent = math.floor(math.log10(step) + 1e-9)
        mantissa = step / 10 ** exponent
        self.assertTrue(any(abs(mantissa - m) < 1e-6 for m in (1, 2, 5)), f"step {step}")
        for a, b in zip(values, values[1:]):
            self.assertAlmostEqual(b - a, step, delta=step * 1e-6)
        for v in values:
            self.assertAlmostEqual(v / step, round(v / step), delta=1e-6)
        self.assertGreaterEqual(values[0], low - step * 1e-6)
        self.assertLess(values[0] - step, low)
        self.assertLessEqual(values[-1], high + step * 1e-6)
        self.assertGreater(values[-1] + step, high)
        return step

    def assert_readable(self, pic):
        """No two words of the picture overlap."""
        w = pic.words
        for i in range(len(w)):
            for j in range(i + 1, len(w)):
                self.assertFalse(boxes_overlap(w[i], w[j]), f"{pic.base}: {w[i]} over {w[j]}")

    def assert_marks(self, pic, points, xs, ys, panel=None):
        """One disc per data point inside the frame, at its place; none outside (in a picture
        of several panels, those of the panel's frame)."""
        left, top, right, bottom = pic.frame(panel)
        inside = [(xs(x), ys(y)) for x, y in points
                  if left <= xs(x) <= right and top <= ys(y) <= bottom]
        marks = sorted(pic.marks())
        if panel is not None:
            marks = [(x, y) for x, y in marks if left <= x <= right and top <= y <= bottom]
        self.assertEqual(len(marks), len(inside), pic.base)
        for (mx, my), (ex, ey) in zip(marks, sorted(inside)):
            self.assertAlmostEqual(mx, ex, delta=0.75)
            self.assertAlmostEqual(my, ey, delta=0.75)
        for mx, my in marks:
            self.assertTrue(left <= mx <= right and top <= my <= bottom)

    def test_demo_curve_with_its_data_as_svg_pdf_and_png(self):
        pic = Picture("demo-curves")
        csv = open(os.path.join(DATA, "..", "..", "host", "demo", "growth.csv")).read().split()[1:]
        demo = [tuple(float(v) for v in line.split(",")) for line in csv]
        xl, yl = pic.tick_labels()
        # HOURS 0 to 12, CELLS 17.7 to 2759.3: a tick every hour, and round thousands of cells.
        self.assertEqual([t for t, _ in xl], [str(h) for h in range(13)])
        left, top, right, bottom = pic.frame()
        xs, ys = scale(xl), scale(yl)
        low, high = curve_range(pic, yl)
        step = self.assert_round_ticks(yl, (bottom, top), min(low, 17.7), max(high, 2759.3))
        self.assertIn(step, (200, 500, 1000))
        self.assertEqual(yl[0][0], "0")
        # The axis titles and the project's title.
        words = pic.words
        self.assertTrue(any(w[0] == "HOURS" and w[2] > bottom + 15 for w in words))
        self.assertTrue(any(w[0] == "CELLS" and w[3] < left - 20 for w in words))
        self.assertIn("GROWTH OF A BACTERIAL CULTURE, CELLS IN THOUSANDS PER ML", pic.text())
        self.assert_readable(pic)
        # One curve, in the first style, wholly inside the frame.
        curves = pic.stroked(CURVE_COLOURS[0])
        self.assertEqual(len(curves), 1)
        for r in curves[0][1]:
            for x, y in r:
                self.assertTrue(left - 4 <= x <= right + 4 and top - 4 <= y <= bottom + 4)
        self.assert_marks(pic, demo, xs, ys)
        # The PNG of the same figure: the frame's corners black, a data point's centre black, the
        # figure's corner white, and the frame's inside white (or grid) where nothing is drawn.
        width, height, rows = pic.png()
        self.assertEqual((width, height), (800, 600))
        for x, y in ((left, top), (right, top), (left, bottom), (right, bottom)):
            self.assertEqual(rows[int(y)][int(x)], BLACK, (x, y))
        for x, y in demo[::4]:
            self.assertEqual(rows[int(ys(y))][int(xs(x))], BLACK, (x, y))
        self.assertEqual(rows[0][0], (255, 255, 255))
        self.assertGreater(min(rows[int(ys(2000))][int(xs(1.5))]), 200)
        # The PDF: one page of the figure's size.
        info = subprocess.run(["pdfinfo", pic.base + ".pdf"], capture_output=True, text=True,
                              check=True).stdout
        self.assertRegex(info, r"Pages:\s+1\n")
        self.assertRegex(info, r"Page size:\s+800 x 600 pts")

    def test_curves_held_at_several_values_each_in_its_own_style_with_a_legend(self):
        pic = Picture("rate-curves", os.path.join(DATA, "fore-demo", "rate.json"),
                      "--at", "X2=1,2", "--at", "X2=4", "--size", "900x500", "--title", "Three")
        styles = set()
        for k in range(3):
            found = pic.stroked(CURVE_COLOURS[k])
            self.assertEqual(len(found), 2, k)  # the curve and its sample in the legend
            styles.add(found[0][0].get("stroke-dasharray", "none"))
        self.assertEqual(len(styles), 3)
        self.assertEqual(pic.stroked(CURVE_COLOURS[3]), [])
        left, top, right, bottom = pic.frame()
        legend = [w[0] for w in pic.words if w[1] > right]
        self.assertEqual(" ".join(legend), "X2 = 1 X2 = 2 X2 = 4")
        self.assertIn("Three", pic.text())
        self.assert_readable(pic)
        xl, yl = pic.tick_labels()
        rate = [(0, 0.6666667), (1, 0.8), (2, 0.8), (4, 0.5), (3, 0.4444444), (0, 1.333333),
                (2, 0.5), (4, 0.5714286)]
        self.assert_marks(pic, rate, scale(xl), scale(yl))

    def test_negative_values_have_their_minus_and_a_zero_tick(self):
        pic = Picture("negative", os.path.join(DATA, "plot", "negative.json"), "--kind", "data")
        xl, yl = pic.tick_labels()
        # DEPTH -8 to 4, LEVEL -11.2 to 13.2.
        left, top, right, bottom = pic.frame()
        self.assertIn(self.assert_round_ticks(xl, (left, right), -8, 4), (1, 2))
        low, high = curve_range(pic, yl)  # the best form's line, over the data
        self.assertIn(self.assert_round_ticks(yl, (bottom, top), min(low, -11.2), max(high, 13.2)),
                      (2, 5))
        labels = [t for t, _ in xl]
        for t in (MINUS + "8", MINUS + "4", "0", "4"):
            self.assertIn(t, labels)
        self.assertIn("0", [t for t, _ in yl])
        self.assert_readable(pic)
        data = [(-8, 13.2), (-6, 8.7), (-4, 5.1), (-2, 0.8), (0, -3.1), (2, -6.8), (4, -11.2)]
        xs, ys = scale(xl), scale(yl)
        self.assert_marks(pic, data, xs, ys)
        # The ranking's best form over the data, a straight line: the least-squares line.
        self.assertIn("the ranking's best form: LEVEL = -3.057 - 2.007 * DEPTH",
                      pic.text())
        mean_x = sum(x for x, _ in data) / len(data)
        mean_y = sum(y for _, y in data) / len(data)
        b = (sum((x - mean_x) * (y - mean_y) for x, y in data)
             / sum((x - mean_x) ** 2 for x, _ in data))
        (_, runs), = pic.stroked(CURVE_COLOURS[0])
        self.assertEqual(len(runs), 1)
        for x in (-8, -2, 4):
            self.assertAlmostEqual(at_x(runs[0], xs(x)), ys(mean_y + b * (x - mean_x)), delta=0.75)

    def test_values_over_decades_are_labelled_with_powers_of_ten(self):
        pic = Picture("decades", os.path.join(DATA, "plot", "decades.json"))
        xl, yl = pic.tick_labels()
        left, top, right, bottom = pic.frame()
        self.assert_round_ticks(xl, (left, right), 1, 10000)
        low, high = curve_range(pic, yl)
        step = self.assert_round_ticks(yl, (bottom, top), min(low, 2.1), max(high, 2.01e6))
        self.assertIn(step, (2e5, 5e5, 1e6))
        self.assertTrue(all("e" in t or t == "0" for t, _ in yl), yl)
        self.assertIn("2e6", [t for t, _ in yl])
        self.assert_readable(pic)

    def test_one_point(self):
        pic = Picture("one-point", os.path.join(DATA, "plot", "one-point.json"), "--kind", "data")
        xl, yl = pic.tick_labels()
        xs, ys = scale(xl), scale(yl)
        left, top, right, bottom = pic.frame()
        self.assert_round_ticks(xl, (left, right), 3, 3)
        self.assert_round_ticks(yl, (bottom, top), 7.5, 7.5)
        self.assert_marks(pic, [(3, 7.5)], xs, ys)
        left, top, right, bottom = pic.frame()
        self.assertAlmostEqual(xs(3), (left + right) / 2, delta=0.5)
        self.assertAlmostEqual(ys(7.5), (top + bottom) / 2, delta=0.5)
        self.assertIn("no form of the equation directory or the grid fits these data", pic.text())
        self.assertEqual(pic.stroked(CURVE_COLOURS[0]), [])
        # Its fit has a zero pivot: nothing to draw a curve with.
        p = run(os.path.join(DATA, "plot", "one-point.json"), "--out",
                os.path.join(OUT, "none.svg"), status=1)
        self.assertIn("the fit failed (zero pivot)", p.stderr)
        self.assertFalse(os.path.exists(os.path.join(OUT, "none.svg")))

    def test_a_curve_broken_where_it_is_undefined_and_clipped_to_the_frame(self):
        pic = Picture("gap", os.path.join(DATA, "plot", "gap.json"))
        xl, yl = pic.tick_labels()
        xs = scale(xl)
        left, top, right, bottom = pic.frame()
        (style, runs), = pic.stroked(CURVE_COLOURS[0])
        # ln((X-2)(X-6)) is undefined from 2 to 6: two runs, none inside it; both plunge
        # through the frame's bottom, where they are cut.
        self.assertEqual(len(runs), 2)
        for r in runs:
            for x, y in r:
                self.assertFalse(xs(2) < x < xs(6), x)
                self.assertTrue(left - 4 <= x <= right + 4 and top - 4 <= y <= bottom + 4)
        self.assertGreater(max(y for x, y in runs[0]), bottom)
        self.assertGreater(max(y for x, y in runs[1]), bottom)

    def test_fitted_against_observed_with_the_line_of_a_perfect_fit(self):
        pic = Picture("fit", "--kind", "fit")
        left, top, right, bottom = pic.frame()
        (style, runs), _ = pic.stroked(REFERENCE)  # the line and its legend's sample
        (x0, y0), (x1, y1) = runs[0]
        self.assertEqual((x0, y0, x1, y1), (left, bottom, right, top))
        self.assertIn("observed LN(CELLS)", pic.text())
        # The vertical axis's title, turned: its words stand taller than wide.
        turned = [w[0] for w in pic.words if w[3] < left and w[4] - w[2] > w[3] - w[1] + 10]
        self.assertEqual(sorted(turned), ["LN(CELLS)", "fitted"])
        self.assertIn("a perfect fit", pic.text())
        xl, yl = pic.tick_labels()
        self.assertEqual(sorted(value(t) for t, _ in xl), sorted(value(t) for t, _ in yl))
        self.assertEqual(len(pic.marks()), 13)
        self.assert_readable(pic)

    def test_the_directory_is_a_page_of_fifteen_captioned_forms(self):
        pic = Picture("directory", "--kind", "directory")
        captions = [
            "1/Y = a-b/X     b>0", "1/Y = a-b/X     b<0", "ln(Y) = ln(a)+bX     b>0",
            "ln(Y) = ln(a)+bX     b<0", "ln(Y) = ln(a)+b*ln(X/c)   a,b,c,X>0",
            "ln(Y) = ln(a)+b*ln(X/c)  a,c,X>0   b<0", "Y = a+b*log(X)    b>0",
            "Y = a+b*log(X)    b<0", "ln(Y) = ln(a)+b/X    b>0", "ln(Y) = ln(a)+b/X    b<0",
            "1/Y = a+b*exp(X/c)    a,b,c>0", "Y = a+b*X+c*x^2  (and other polynomials)",
            "ln(Y) = ln(a)+b*ln(X)+c*X", "ln((1/Y)-a) = -c*ln(b)*(X-d)     c>0 b>1",
            "Y = (a/(a-b))*(exp(-a*X)-exp(-b*X))"]
        text = pic.text()
        for n, c in enumerate(captions, 1):
            self.assertIn(f"{n}. " + " ".join(c.split()), text)
        self.assertIn("nonlinearizable", text)
        self.assertNotIn("\u2026", text)  # no caption cut
        self.assertGreaterEqual(len(pic.stroked(CURVE_COLOURS[0])), 15)
        self.assertEqual(pic.marks(), [])
        self.assert_readable(pic)
        info = subprocess.run(["pdfinfo", pic.base + ".pdf"], capture_output=True, text=True,
                              check=True).stdout
        self.assertRegex(info, r"Pages:\s+1\n")

    def bands_in_frame(self, pic, panel=None):
        """The band's polygons inside the frame (the legend's sample stands right of it)."""
        left, top, right, bottom = pic.frame(panel)
        runs = [r for runs in pic.fills(CURVE_COLOURS[0]) for r in runs if len(r) > 2]
        inside = [r for r in runs if all(x <= right + 0.01 for x, _ in r)]
        for r in inside:
            for x, y in r:
                self.assertTrue(left - 0.01 <= x <= right + 0.01, x)
                self.assertTrue(top - 4 <= y <= bottom + 4, y)
        return inside

    def test_the_band_round_the_demo_curve_in_cells_with_its_legend(self):
        line = DemoLine()
        widths = {}
        for name, args, t, new in (("confidence", ["--band", "confidence"], T_975_11, False),
                                   ("prediction", ["--band", "prediction"], T_975_11, True),
                                   ("prediction-90", ["--band", "prediction", "--level", "0.9"],
                                    T_95_11, True)):
            pic = Picture("band-" + name, *args)
            left, top, right, bottom = pic.frame()
            xl, yl = pic.tick_labels()
            xs, ys = scale(xl), scale(yl)
            (run,) = self.bands_in_frame(pic)
            upper, lower = band_sides(run)
            # Across the frame, and round the curve everywhere.
            self.assertAlmostEqual(upper[0][0], left, delta=0.01)
            self.assertAlmostEqual(upper[-1][0], right, delta=0.01)
            (_, curve), = pic.stroked(CURVE_COLOURS[0])[:1]
            for x, y in curve[0][::50]:
                if top < y < bottom:
                    self.assertLessEqual(at_x(upper, x), y + 0.01)
                    self.assertGreaterEqual(at_x(lower, x), y - 0.01)
            # Its ends where the textbook's interval of ln(CELLS), carried back, puts them: as
            # far from the curve (the ticks, on whole pixels, give the scale to half a pixel).
            for hours in (3, 9, 12):
                low, high = line.interval(hours, t, new)
                middle = math.exp(line.a + line.b * hours)
                on_curve = at_x(curve[0], xs(hours))
                if ys(high) > top:
                    self.assertAlmostEqual(at_x(upper, xs(hours)) - on_curve,
                                           ys(high) - ys(middle), delta=0.3)
                self.assertAlmostEqual(at_x(lower, xs(hours)) - on_curve, ys(low) - ys(middle),
                                       delta=0.3)
            widths[name] = at_x(lower, xs(11)) - at_x(upper, xs(11))
            legend = " ".join(w[0] for w in pic.words if w[1] > right and w[2] > top)
            level = "90%" if name.endswith("90") else "95%"
            self.assertEqual(legend, f"{level} {name.split('-')[0]} band")
            self.assert_readable(pic)
            self.assert_marks(pic, line.points, xs, ys)
        self.assertLess(widths["confidence"], widths["prediction-90"])
        self.assertLess(widths["prediction-90"], widths["prediction"])

    def test_a_band_broken_where_the_curve_is_undefined_and_none_without_freedom(self):
        pic = Picture("gap-band", os.path.join(DATA, "plot", "gap.json"), "--band", "prediction")
        xl, _ = pic.tick_labels()
        xs = scale(xl)
        runs = self.bands_in_frame(pic)
        self.assertEqual(len(runs), 2)
        for r in runs:
            for x, _ in r:
                self.assertFalse(xs(2) < x < xs(6), x)
        # One point and one coefficient: no interval, and the legend says why.
        pic = Picture("one-point-band", os.path.join(DATA, "plot", "one-point.json"),
                      "--zero-intercept", "--band", "confidence")
        self.assertEqual(self.bands_in_frame(pic), [])
        _, top, right, _ = pic.frame()
        self.assertEqual(" ".join(w[0] for w in pic.words if w[1] > right and w[2] > top),
                         "no band: no degrees of freedom")

    def test_the_residuals_against_the_fitted_values_and_against_x(self):
        line = DemoLine()
        for units, label in (("raw", "CELLS"), ("transformed", "LN(CELLS)")):
            pic = Picture("residuals-" + units, "--kind", "residuals", "--units", units)
            self.assertEqual(len(pic.frames()), 2)
            fitted, residuals = [], []
            for x, y in line.points:
                f = line.a + line.b * x
                fitted.append(math.exp(f) if units == "raw" else f)
                residuals.append(y - math.exp(f) if units == "raw" else math.log(y) - f)
            along = ([(f, e) for f, e in zip(fitted, residuals)],
                     [(x, e) for (x, _), e in zip(line.points, residuals)])
            for panel in (0, 1):
                left, top, right, bottom = pic.frame(panel)
                xl, yl = pic.tick_labels(panel)
                xs, ys = scale(xl), scale(yl)
                self.assert_round_ticks(yl, (bottom, top), min(residuals), max(residuals))
                self.assert_marks(pic, along[panel], xs, ys, panel)
                self.assertEqual(len([m for m in pic.marks() if left <= m[0] <= right]), 13)
                # The zero line, solid, across the frame.
                zero = [r for s, runs in pic.stroked(REFERENCE) for r in runs
                        if "stroke-dasharray" not in s and left - 0.01 <= r[0][0] <= right]
                self.assertEqual(len(zero), 1)
                (x0, y0), (x1, y1) = zero[0]
                self.assertEqual((x0, x1), (left, right))
                self.assertAlmostEqual(y0, ys(0), delta=0.5)
                self.assertEqual(y0, y1)
            text = pic.text()
            self.assertIn("against the fitted values", text)
            self.assertIn("against HOURS", text)
            self.assertIn(f"fitted {label}", text)
            turned = [w[0] for w in pic.words if w[4] - w[2] > w[3] - w[1] + 10]
            self.assertEqual(sorted(turned), sorted(["residual", label] * 2))
            self.assert_readable(pic)

    def test_the_menu_key_w_writes_the_fits_pictures_and_says_where(self):
        work = os.path.join(OUT, "session.work")
        dumps = os.path.join(OUT, "session-dumps")
        keys = os.path.join(OUT, "session.keys")
        for d in (work, dumps):
            shutil.rmtree(d, ignore_errors=True)
        # W before a fit, a fit, W, quit.
        with open(keys, "w") as f:
            f.write("W<pause>RN<pause>W<pause>Q")
        p = subprocess.run([TRAMBLEX, "--work", work, "--keys", keys, "--dump", dumps],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        screens = []
        for name in sorted(os.listdir(dumps)):
            if name.endswith(".txt"):
                lines = open(os.path.join(dumps, name), encoding="utf-8").read().split("\n")
                screens.append((lines[:25], lines[26:51]))
        said = [(rows, colours) for rows, colours in screens
                if any("THE PICTURES NEED ONE" in r for r in rows)]
        self.assertTrue(said)
        rows, colours = said[0]
        r = next(i for i, t in enumerate(rows) if "THE PICTURES NEED ONE" in t)
        self.assertEqual(rows[r].rstrip(), "NO FIT EXISTS; THE PICTURES NEED ONE.")
        self.assertEqual(colours[r][0], "4")  # red, as the menu's warnings
        rows, colours = next((rows, colours) for rows, colours in screens
                             if any("ARE IN THE FOLDER" in r for r in rows))
        r = next(i for i, t in enumerate(rows) if "ARE IN THE FOLDER" in t)
        self.assertEqual(rows[r - 1].rstrip(), " THE PICTURES OF THE FIT (CURVES, FIT,")
        self.assertEqual(rows[r].rstrip(), " RESIDUALS, DATA) ARE IN THE FOLDER")
        end = next(i for i in range(r, 25) if rows[i].startswith(" AS "))
        self.assertEqual(rows[end].rstrip(), " AS picture-*.png AND picture-*.svg.")
        shown = "".join(t[1:].rstrip() for t in rows[r + 1:end])
        self.assertTrue(shown == work or shown.startswith("...") and work.endswith(shown[3:]),
                        shown)
        self.assertTrue(all(len(t.rstrip()) <= 39 for t in rows))
        self.assertEqual(colours[end][1], "A")  # the menu's own light green
        self.assertEqual(rows[end + 2].rstrip(), "YOUR CHOICE ?")
        # The files: each kind as PNG and SVG, the curves with their confidence band.
        for kind in ("curves", "fit", "residuals", "data"):
            width, height, _ = read_png(os.path.join(work, f"picture-{kind}.png"))
            self.assertEqual((width, height), (1000, 500) if kind == "residuals" else (800, 600))
            etree.parse(os.path.join(work, f"picture-{kind}.svg"))
        svg = etree.parse(os.path.join(work, "picture-curves.svg"))
        self.assertTrue(any("fill-opacity:0.22" in p.get("style", "")
                            for p in svg.iter(SVG_NS + "path")))

    def test_bad_options_are_one_line_and_status_2(self):
        out = os.path.join(OUT, "bad.svg")
        for args, says in (
                (["--out", os.path.join(OUT, "bad.txt")], "the format comes from the extension"),
                (["--kind", "pie", "--out", out],
                 "--kind is curves, fit, residuals, directory or data"),
                (["--band", "wide", "--out", out], "--band is confidence, prediction or none"),
                (["--kind", "fit", "--band", "confidence", "--out", out], "--band is for"),
                (["--band", "prediction", "--level", "95", "--out", out], "--level is a number"),
                (["--band", "prediction", "--level", "0", "--out", out], "--level is a number"),
                (["--level", "0.9", "--out", out], "--level is for --band"),
                (["--kind", "residuals", "--units", "log", "--out", out], "--units is raw or"),
                (["--units", "raw", "--out", out], "--units is for --kind residuals"),
                (["--x", "CELLS", "--out", out], "is the dependent variable"),
                (["--at", "HOURS=3", "--out", out], "runs along the axis"),
                (["--size", "10x10", "--out", out], "--size is WIDTHxHEIGHT"),
                ([], "--out FILE is needed"),
                ([os.path.join(DATA, "fore-demo", "rate.json"), "--at", "X2=1,2,3,4,5,6",
                  "--out", out], "at most five curves"),
                ([os.path.join(DATA, "plot", "negative.json"), "--out",
                  os.path.join(DATA, "plot", "negative.json")], "--out")):
            p = run(*args, status=2)
            self.assertEqual(p.stderr.count("\n"), 1, p.stderr)
            self.assertIn(says, p.stderr)
            self.assertFalse(os.path.exists(out))

    def test_without_the_module_a_picture_is_one_line_and_status_2(self):
        alone = os.path.join(OUT, "alone")
        os.makedirs(alone, exist_ok=True)
        program = os.path.join(alone, "tramblex")
        shutil.copy(TRAMBLEX, program)
        p = subprocess.run([program, "plot", "--out", os.path.join(alone, "x.png")],
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 2)
        self.assertEqual(p.stderr.count("\n"), 1)
        self.assertIn("tram-picture.so cannot be loaded", p.stderr)
        # And a command that draws nothing never maps cairo.
        p = subprocess.run([TRAMBLEX, "fit"], capture_output=True, text=True,
                           env=dict(os.environ, LD_DEBUG="files"))
        self.assertEqual(p.returncode, 0)
        self.assertNotIn("libcairo", p.stderr)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)
