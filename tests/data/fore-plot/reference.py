#!/usr/bin/env python3
"""The golden pictures of the curve plot, computed apart from the program.

Each picture is worked out here from the rules of the plot alone: the
scale, the points of the curve by repeated addition of x_step, the fitted
equation in single precision one rounded step at a time, the clipping at
the Y range, the axes and ticks, the caption on text rows 4 to 17 (where
the bottom line's scroll leaves it) and the notes, with the glyphs read
from the console font itself. Nothing here comes from the program's own
output. The .pix files it writes are 200 lines of 320 digits, the colour of
each pixel, as the screen dumps write them.

Usage: reference.py [FONT.psf.gz]   (writes the .pix files beside itself)
"""

import gzip
import math
import os
import struct
import sys

WIDTH, HEIGHT, CELL = 320, 200, 8
LEFT, RIGHT, TOP, BOTTOM = 79, 319, 0, 183


def f32(x):
    """x rounded to single precision."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def rounded(v):
    """The nearest integer, halves away from zero; None when no 16-bit pixel."""
    if v != v or not (-32768.5 < v < 32767.5):
        return None
    return int(math.copysign(math.floor(abs(v) + 0.5), v))


# ---- the font: an 8x8 PSF1 font with a Unicode table

def load_font(path):
    data = gzip.open(path).read()
    assert data[0] == 0x36 and data[1] == 0x04, "not a PSF1 font"
    mode, height = data[2], data[3]
    assert height == 8 and mode & 6, "not an 8x8 font with a Unicode table"
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + g * 8: 12 + g * 8] for g in range(count)]
    by_char = {}
    p = 4 + count * 8
    for g in range(count):
        in_sequence = False
        while p + 1 < len(data):
            u = data[p] | data[p + 1] << 8
            p += 2
            if u == 0xFFFF:
                break
            if u == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                by_char.setdefault(chr(u), glyphs[g])
    return by_char


class Picture:
    def __init__(self, font):
        self.font = font
        self.pixels = [[0] * WIDTH for _ in range(HEIGHT)]

    def set(self, x, y, colour=3):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            self.pixels[y][x] = colour

    def text(self, row, column, text):
        """Characters in whole cells: the glyph in colour 3 on colour 0."""
        for k, ch in enumerate(text):
            bits = self.font[ch]
            top, left = (row - 1) * CELL, (column - 1 + k) * CELL
            for y in range(CELL):
                for x in range(CELL):
                    self.pixels[top + y][left + x] = 3 if bits[y] >> (7 - x) & 1 else 0

    def line(self, x1, y1, x2, y2, colour=3):
        """Bresenham, both ends included."""
        dx, dy = abs(x2 - x1), -abs(y2 - y1)
        sx, sy = (1 if x1 < x2 else -1), (1 if y1 < y2 else -1)
        err = dx + dy
        while True:
            self.set(x1, y1, colour)
            if x1 == x2 and y1 == y2:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x1 += sx
            if e2 <= dx:
                err += dx
                y1 += sy

    def data_point(self, x, y):
        """A circle of radius 1 (the four neighbours) and the centre, colour 2."""
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (0, 0)):
            self.set(x + dx, y + dy, 2)

    def plot_area(self):
        """What is kept as plot_picture: (78, 0) to (319, 184)."""
        return [row[78:320] for row in self.pixels[0:185]]

    def put_back(self, area):
        for j, row in enumerate(area):
            self.pixels[j][78:320] = row

    def write(self, name):
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "w") as out:
            for row in self.pixels:
                out.write("".join(str(p) for p in row) + "\n")


CAPTION = ["Plot of", "untrans-", "formed", "dependent", "variable,", "`Y' on",
           "vertical", "axis,", "against", "untrans-", "formed", None, "horizontal",
           "axis."]
BOTTOM_LINE = "Press any key to continue..."
ABOVE_NOTE = " MOST `Y' VALUES ARE GREATER THAN YMAX."


class Plot:
    """The settings of one plot and the drawing rules."""

    def __init__(self, x_min, x_max, y_min, y_max, abscissa=1):
        self.x_min, self.x_max = f32(x_min), f32(x_max)
        self.y_min, self.y_max = f32(y_min), f32(y_max)
        self.y_span = f32(self.y_max - self.y_min)
        self.x_span = f32(self.x_max - self.x_min)
        self.abscissa = abscissa

    def x_values(self, resolution, further=False):
        """X of points 0..240/resolution by repeated addition of x_step: a
        first curve starts from x_min - x_step and advances to its point 0,
        a further curve starts at x_min itself."""
        x_step = f32(f32(resolution * f32(self.x_max - self.x_min)) / 240)
        steps = rounded(240 / resolution)
        x = self.x_min if further else f32(f32(self.x_min - x_step) + x_step)
        out = [x]
        for _ in range(steps):
            x = f32(x + x_step)
            out.append(x)
        return out

    def row(self, y):
        return rounded(f32(f32(f32(self.y_max - y) / self.y_span) * 183))

    def first_screen(self, font):
        """The plot screen before the curve: caption, bottom line, axes, ticks."""
        p = Picture(font)
        for k, item in enumerate(CAPTION):
            p.text(4 + k, 1, item if item else "X( %d ) on" % self.abscissa)
        p.text(25, 1, BOTTOM_LINE)
        if self.x_max < 0:
            axis_x = RIGHT
        elif self.x_min > 0:
            axis_x = LEFT
        else:
            axis_x = rounded(f32(f32(f32(self.x_min / f32(self.x_min - self.x_max)) * 240) + 79))
        if self.y_max < 0:
            axis_y = TOP
        elif self.y_min > 0:
            axis_y = BOTTOM
        else:
            axis_y = rounded(f32(f32(f32(self.y_min / self.y_span) * 183) + 183))
        p.line(axis_x, 0, axis_x, 183)
        p.line(79, axis_y, 319, axis_y)
        for j in range(-10, 11):
            t = rounded(f32(axis_y + f32(f32(18.4) * j)))
            if 0 <= t <= 183:
                p.set(axis_x - 1, t)
        for j in range(-10, 11):
            t = axis_x + 24 * j
            if 79 <= t <= 319:
                p.set(t, axis_y + 1)
        return p

    def restored_screen(self, font, area):
        """A further picture: a cleared screen, the bottom line, the saved area."""
        p = Picture(font)
        p.text(25, 1, BOTTOM_LINE)
        p.put_back(area)
        return p

    def crossing(self, resolution, i, numerator, denominator):
        if denominator == 0:
            return None
        q = f32(f32(numerator) / f32(denominator))
        return rounded(f32(f32(resolution * f32((i - 1) + q)) + 79))

    def draw_curve(self, p, resolution, ys):
        """The curve through ys, clipped at the Y range; returns out_balance."""
        prev_x = 79
        if ys[0] > self.y_max:
            balance, prev_y, run = 1, 0, 1
        elif ys[0] < self.y_min:
            balance, prev_y, run = -1, 183, -1
        else:
            balance, prev_y, run = 0, self.row(ys[0]), 0
        for i in range(1, len(ys)):
            before, at = ys[i - 1], ys[i]
            cur_x = 79 + resolution * i
            if at > self.y_max:
                balance += 1
                run += 1
                cur_y = 0
                cur_x = self.crossing(resolution, i, f32(self.y_max - before), f32(at - before))
            elif at < self.y_min:
                balance -= 1
                run -= 1
                cur_y = 183
                cur_x = self.crossing(resolution, i, f32(self.y_min - before), f32(at - before))
            else:
                cur_y = self.row(at)
                run = 0
            if -1 <= run <= 1:
                if before > self.y_max:
                    prev_x = self.crossing(resolution, i, f32(before - self.y_max), f32(before - at))
                if before < self.y_min:
                    prev_x = self.crossing(resolution, i, f32(before - self.y_min), f32(before - at))
                if None not in (prev_x, prev_y, cur_x, cur_y):
                    p.line(prev_x, prev_y, cur_x, cur_y)
            prev_x, prev_y = cur_x, cur_y
        return balance

    def finish(self, p, balance, resolution):
        if balance > 200 / resolution:
            p.text(20, 1, ABOVE_NOTE)

    def data_points(self, p, points):
        for x, y in points:
            px = rounded(f32(f32(f32(f32(f32(x) - self.x_min) / self.x_span) * 240) + 79))
            py = self.row(f32(y))
            if px is None or py is None or not (79 <= px <= 319 and 0 <= py <= 183):
                continue
            p.data_point(px, py)


# ---- the fitted equations of the tests, each step rounded as the
# evaluator rounds it: terms, then the linear predictor
# c1 + c2 * t1 + c3 * t2 ..., then the dependent formula solved for Y.

def predictor(coefficients, terms):
    w = f32(coefficients[0])
    for c, t in zip(coefficients[1:], terms):
        w = f32(f32(f32(c) * t) + w)
    return w


def square_plus(x, constant=0.0):
    """Terms X(1) * X(1) and X(2), Y itself: Y = X(1)^2 + X(2)."""
    return predictor([0, 1, 1], [f32(x * x), f32(constant)])


def pole(k):
    """Term 1 / (X - 12.5), coefficient -k, Y itself: Y = k / (12.5 - X)."""
    return lambda x: predictor([0, -k], [f32(1 / f32(x - f32(12.5)))])


def first_picture(font, plot, y_of, resolution=10):
    p = plot.first_screen(font)
    balance = plot.draw_curve(p, resolution, [y_of(x) for x in plot.x_values(resolution)])
    plot.finish(p, balance, resolution)
    return p


DATA_POINTS = [(-2, 4), (2, 1), (0, 0), (1, 2.5), (3, 1), (1, 6), (-2.1, 1)]


def main():
    font = load_font(sys.argv[1] if len(sys.argv) > 1 else
                     "/usr/share/consolefonts/Lat15-VGA8.psf.gz")
    square = Plot(-2, 2, 0, 5)
    curve = first_picture(font, square, square_plus)
    curve.write("curve.pix")

    first_picture(font, Plot(-2, 2, 1, 3), square_plus).write("leaves-range.pix")
    first_picture(font, Plot(0, 24, -3, 1), pole(2)).write("jump-after-two.pix")
    first_picture(font, Plot(0, 24, -3, 1), pole(3)).write("no-jump-after-three.pix")
    first_picture(font, Plot(-2, 2, -10, -5), square_plus).write("above-range.pix")

    with_data = square.restored_screen(font, curve.plot_area())
    square.data_points(with_data, DATA_POINTS)
    with_data.write("data-points.pix")

    # Curve 2 (X(2) = 1) at resolution 1 on the saved picture of curve 1.
    second = square.restored_screen(font, curve.plot_area())
    ys = [square_plus(x, 1.0) for x in square.x_values(1, further=True)]
    square.finish(second, square.draw_curve(second, 1, ys), 1)
    second.write("resolution-1.pix")


if __name__ == "__main__":
    main()
