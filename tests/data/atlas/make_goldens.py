#!/usr/bin/env python3
"""Reference pictures of the fifteen graphs of the equation directory.

An implementation of its own, written from the description of each graph
(its texts where they are seen, lines, ticks, guide lines, values and
passes), independent of the program: it shares no code with it. It writes
graphNN.pix (200 lines of 320 pixel digits 0-3) and graphNN.txt (the 25
seen text rows of 40 characters) into the folder it lives in; the graphs
test compares the program's pictures with them.

Single precision is emulated: every operation of two reals is done in
double precision and rounded to the nearest single-precision value, which
gives the correctly rounded single-precision result (the functions exp, ln,
sqrt and the power likewise). Pixel coordinates are rounded to the nearest
whole number, halves away from zero. Texts are drawn directly at the rows
where they are seen, so no scroll is emulated. The glyphs come from the
console font the build uses.

Run from the repository's root, after a change to a graph:
    python3 tests/data/atlas/make_goldens.py [/usr/share/consolefonts/Lat15-VGA8.psf.gz]
"""

import gzip
import math
import os
import struct
import sys

WIDTH, HEIGHT = 320, 200


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class F:
    """A single-precision real."""

    def __init__(self, x):
        self.v = f32(float(x.v if isinstance(x, F) else x))

    @staticmethod
    def of(x):
        return x if isinstance(x, F) else F(x)

    def __add__(self, o): return F(self.v + F.of(o).v)
    def __radd__(self, o): return F(F.of(o).v + self.v)
    def __sub__(self, o): return F(self.v - F.of(o).v)
    def __rsub__(self, o): return F(F.of(o).v - self.v)
    def __mul__(self, o): return F(self.v * F.of(o).v)
    def __rmul__(self, o): return F(F.of(o).v * self.v)
    def __truediv__(self, o): return F(self.v / F.of(o).v)
    def __rtruediv__(self, o): return F(F.of(o).v / self.v)
    def __neg__(self): return F(-self.v)


def exp(x): return F(math.exp(F.of(x).v))
def ln(x): return F(math.log(F.of(x).v))
def sqrt(x): return F(math.sqrt(F.of(x).v))
def power(u, v): return F(math.pow(F.of(u).v, F.of(v).v))


def nearest(x):
    v = F.of(x).v
    return int(math.copysign(math.floor(abs(v) + 0.5), v))


def read_font(path):
    """The 8x8 glyph of each Unicode character of a PSF1 font."""
    data = gzip.open(path).read()
    assert data[0:2] == b"\x36\x04" and data[3] == 8, "an 8x8 PSF1 font"
    count = 512 if data[2] & 1 else 256
    glyphs = {}
    p = 4 + count * 8
    for g in range(count):
        while True:
            (u,) = struct.unpack("<H", data[p:p + 2])
            p += 2
            if u == 0xFFFF:
                break
            if u != 0xFFFE:
                glyphs.setdefault(chr(u), data[4 + g * 8:4 + g * 8 + 8])
    return glyphs


class Picture:
    def __init__(self, font):
        self.px = [[0] * WIDTH for _ in range(HEIGHT)]
        self.rows = [[" "] * 40 for _ in range(25)]
        self.font = font

    def set(self, x, y, colour=3):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            self.px[y][x] = colour

    def text(self, row, column, s):
        """s at its seen row and column (both from 1)."""
        for i, ch in enumerate(s):
            c = column - 1 + i
            self.rows[row - 1][c] = ch
            bits = self.font[ch]
            for y in range(8):
                for x in range(8):
                    self.px[(row - 1) * 8 + y][c * 8 + x] = 3 if bits[y] >> (7 - x) & 1 else 0

    def line(self, x1, y1, x2, y2):
        """Every pixel of the major axis, the other coordinate the nearest
        whole number to the exact line (halves towards the end point)."""
        dx, dy = x2 - x1, y2 - y1
        n = max(abs(dx), abs(dy))
        for i in range(n + 1):
            if abs(dx) >= abs(dy):
                x = x1 + (i if dx >= 0 else -i)
                y = y1 + round_towards_end(dy * i, n)
            else:
                y = y1 + (i if dy >= 0 else -i)
                x = x1 + round_towards_end(dx * i, n)
            self.set(x, y)

    def row_guide(self, y, x1, x2):
        for x in range(x1, x2 + 1, 4):
            self.set(x, y)

    def column_guide(self, x, y1, y2):
        for y in range(y1, y2 + 1, 4):
            self.set(x, y)

    def axes(self):
        self.line(80, 24, 80, 184)
        self.line(80, 184, 260, 184)

    # The passes, with the origin (x0, y0).
    def column_pass(self, x0, y0, x1, x2, *fs, skip_zero=False):
        for x in range(x1, x2 + 1):
            X = F(x - x0)
            if skip_zero and X.v == 0:
                continue
            for f in fs:
                self.set(x, nearest(F(y0) - f(X)))

    def row_pass(self, x0, y0, y1, y2, g, skip_zero=False):
        for y in range(y1, y2 + 1):
            Y = F(y0 - y)
            if skip_zero and Y.v == 0:
                continue
            self.set(nearest(F(x0) + g(Y)), y)

    def fine_pass(self, k1, k2, f):
        for k in range(k1, k2 + 1):
            X = F(k - 240) / 3
            self.set(nearest(F(k) / 3), nearest(184 - f(X)))


def round_towards_end(num, den):
    """num/den to the nearest whole number, a half away from 0."""
    q, r = divmod(abs(num), den)
    if 2 * r >= den:
        q += 1
    return q if num >= 0 else -q


E = exp(1)


def graph1(p):
    p.text(1, 1, "1/Y = a-b/X     b>0")
    p.text(22, 7, "1/a")
    p.text(25, 10, "b/a")
    p.text(25, 28, "X")
    p.text(6, 8, "Y")
    p.axes()
    p.set(79, 174)
    p.set(90, 185)
    p.column_guide(90, 24, 184)
    p.row_guide(174, 80, 260)
    p.row_pass(80, 184, 24, 173, lambda Y: 1 / (F(0.1) - 1 / Y))
    p.column_pass(80, 184, 91, 260, lambda X: 1 / (F(0.1) - 1 / X))


def graph2(p):
    p.text(1, 1, "1/Y = a-b/X     b<0")
    p.text(5, 8, "1/a")
    p.text(25, 11, "b/a")
    p.text(3, 13, "Y")
    p.text(7, 14, "0")
    p.text(8, 28, "X")
    p.line(80, 44, 260, 44)
    p.line(100, 24, 100, 184)
    p.column_guide(90, 24, 184)
    p.row_guide(34, 80, 260)
    p.row_pass(100, 44, 35, 184, lambda Y: 1 / (1 / Y - F(0.1)), skip_zero=True)
    p.column_pass(100, 44, 91, 260, lambda X: 1 / (1 / X + F(0.1)), skip_zero=True)


def graph3(p):
    p.text(1, 1, "ln(Y) = ln(a)+bX     b>0")
    p.text(13, 8, "ae")
    p.text(25, 10, "0")
    p.text(25, 25, "1/b")
    p.text(25, 31, "X")
    p.text(6, 8, "Y")
    p.text(20, 9, "a")
    p.axes()
    p.set(79, 104)
    p.set(79, 154)
    p.set(200, 185)
    p.row_guide(104, 80, 200)
    p.column_guide(200, 104, 184)
    b = F(1) / 120
    a = F(80) / E
    p.column_pass(80, 184, 80, 260, lambda X: exp(b * X) * a)


def graph4(p):
    p.text(1, 1, "ln(Y) = ln(a)+bX     b<0")
    p.text(17, 8, "a/e")
    p.text(25, 10, "0")
    p.text(25, 17, "1/b")
    p.text(25, 31, "X")
    p.text(10, 8, "Y")
    p.text(5, 9, "a")
    p.axes()
    p.set(79, 130)
    p.set(79, 39)
    p.set(140, 185)
    p.row_guide(130, 80, 140)
    p.column_guide(140, 130, 184)
    b = F(-1) / 60
    a = E * 54
    p.column_pass(80, 184, 80, 260, lambda X: exp(b * X) * a)
    p.row_pass(80, 184, 38, 176, lambda Y: ln(Y / a) / b)


def graph5(p):
    p.text(1, 1, "ln(Y) = ln(a)+b*ln(X/c)   a,b,c,X>0")
    p.text(5, 8, "Y")
    p.text(5, 28, "b = 1")
    p.text(6, 20, "b>1")
    p.text(13, 31, "0<b<1")
    p.text(17, 9, "a")
    p.text(25, 9, "0")
    p.text(25, 18, "c")
    p.text(25, 31, "X")
    p.axes()
    p.set(79, 130)
    p.set(140, 185)
    p.row_guide(130, 80, 140)
    p.column_guide(140, 130, 184)
    p.line(80, 184, 220, 57)
    a = F(54)
    p.column_pass(80, 184, 80, 220, lambda X: sqrt(X / 60) * a)
    p.column_pass(80, 184, 80, 170, lambda X: a * X * X / 3600)
    p.row_pass(80, 184, 50, 184, lambda Y: sqrt(Y / a) * 60)


def graph6(p):
    p.text(1, 1, "ln(Y) = ln(a)+b*ln(X/c)  a,c,X>0   b<0")
    p.text(4, 12, "-1<b<0")
    p.text(5, 8, "Y")
    p.text(8, 14, "b=-1")
    p.text(11, 17, "b<-1")
    p.text(17, 9, "a")
    p.text(25, 9, "0")
    p.text(25, 18, "c")
    p.text(25, 31, "X")
    p.axes()
    p.set(79, 130)
    p.set(140, 185)
    p.row_guide(130, 80, 140)
    p.column_guide(140, 130, 184)
    a = F(54)
    p.column_pass(80, 184, 130, 260,
                  lambda X: a / sqrt(X / 60),
                  lambda X: (a / X) * 60,
                  lambda X: (a / (X * X)) * 3600)
    p.row_pass(80, 184, 34, 140, lambda Y: (a / (Y * Y)) * a * 60)
    p.row_pass(80, 184, 64, 140, lambda Y: (a / Y) * 60)
    p.row_pass(80, 184, 84, 140, lambda Y: sqrt(a / Y) * 60)


def graph7(p):
    p.text(2, 1, "Y = a+b*log(X)    b>0")
    p.text(6, 8, "Y")
    p.text(17, 9, "0")
    p.text(19, 27, "X")
    p.line(80, 24, 80, 184)
    p.line(80, 130, 260, 130)
    a = F(-50) / (ln(60) - ln(8) - 1)
    b = -a / ln(8)
    p.column_pass(80, 130, 88, 260, lambda X: ln(X) * b + a)
    p.row_pass(80, 130, 65, 184, lambda Y: exp((Y - a) / b))


def graph8(p):
    p.text(2, 1, "Y = a+b*log(X)    b<0")
    p.text(6, 8, "Y")
    p.text(17, 9, "0")
    p.text(16, 27, "X")
    p.line(80, 24, 80, 184)
    p.line(80, 130, 260, 130)
    a = F(60) / (ln(50) - ln(20) + 1)
    m = a / ln(20)
    p.column_pass(80, 130, 82, 260, lambda X: a - ln(X) * m)
    p.row_pass(80, 130, 50, 140, lambda Y: exp((a - Y) / m))


def graph9(p):
    p.text(1, 1, "ln(Y) = ln(a)+b/X    b>0")
    p.text(5, 8, "Y")
    p.text(22, 9, "a")
    p.text(25, 10, "0")
    p.text(25, 27, "X")
    p.axes()
    p.row_guide(174, 80, 260)
    p.set(79, 174)
    a, b = F(10), F(15)
    p.column_pass(80, 184, 90, 260, lambda X: exp(b / X) * a)
    p.row_pass(80, 184, 24, 170, lambda Y: b / ln(Y / a))


def graph10(p):
    p.text(1, 1, "ln(Y) = ln(a)+b/X    b<0")
    p.text(5, 8, "Y")
    p.text(13, 9, "a")
    p.text(25, 10, "0")
    p.text(25, 27, "X")
    p.axes()
    p.row_guide(104, 80, 260)
    p.set(79, 104)
    a, b = F(80), F(-15)
    p.column_pass(80, 184, 81, 260, lambda X: exp(b / X) * a)
    p.row_pass(80, 184, 115, 183, lambda Y: b / ln(Y / a))


def graph11(p):
    p.text(1, 1, "1/Y = a+b*exp(X/c)    a,b,c>0")
    p.text(5, 16, "Y")
    p.text(13, 15, "1/a")
    p.text(25, 18, "0")
    p.text(25, 27, "X")
    p.line(140, 24, 140, 184)
    p.line(80, 184, 260, 184)
    p.row_guide(104, 140, 260)
    p.set(139, 104)
    a, b, k = F(0.0125), F(0.0875), F(0.1)
    p.column_pass(140, 184, 80, 260, lambda X: 1 / (exp(-X * k) * b + a))
    p.row_pass(140, 184, 115, 183, lambda Y: -ln((1 / Y - a) / b) / k)


def graph12(p):
    p.text(1, 1, "Y = a+b*X+c*x^2  (and other polynomials)")
    p.text(5, 8, "Y")
    p.text(5, 22, "a,b,c>0")
    p.text(22, 9, "a")
    p.text(25, 10, "0")
    p.text(25, 27, "X")
    p.text(20, 26, "a,b>0, c<0")
    p.axes()
    p.set(79, 174)
    a, b, c = F(10), F(0.1), F(0.01)
    p.column_pass(80, 184, 80, 188, lambda X: b * X + c * X * X + a)
    p.row_pass(80, 184, 44, 174, lambda Y: ((-b + sqrt(b * b - (a - Y) * c * 4)) / c) * F(0.5))
    c2, b2 = F(-0.01), F(2)
    p.column_pass(80, 184, 80, 260, lambda X: b2 * X + c2 * X * X + a)


def graph13(p):
    p.text(1, 1, "ln(Y) = ln(a)+b*ln(X)+c*X")
    p.text(5, 8, "Y")
    p.text(5, 22, "a,c>0 b<0")
    p.text(21, 26, "a,b>0 c<0")
    p.text(25, 10, "0")
    p.text(25, 27, "X")
    p.axes()
    for a, b, c in ((F(20), F(-0.3), F(0.02)), (F(2), F(1.6), F(-0.05))):
        p.fine_pass(243, 780, lambda X: power(X, b) * exp(c * X) * a)


def graph14(p):
    p.text(1, 1, "ln((1/Y)-a) = -c*ln(b)*(X-d)     c>0 b>1")
    p.text(5, 10, "1/a")
    p.text(9, 10, "Y")
    p.text(19, 17, "1/(a+1)")
    p.text(25, 13, "d")
    p.text(25, 27, "X")
    p.column_guide(100, 24, 184)
    p.row_guide(149, 80, 120)
    p.line(40, 184, 260, 184)
    p.row_guide(34, 100, 260)
    p.set(99, 34)
    a, b, c, s = F(1) / 150, F(1.1), F(0.5), F(80)
    p.column_pass(100, 184, 40, 260, lambda X: 1 / (power(b, -c * (X + s)) + a))


def graph15(p):
    p.text(1, 1, "Y = (a/(a-b))*(exp(-a*X)-exp(-b*X))")
    p.text(2, 25, "nonlinearizable")
    p.text(5, 8, "Y")
    p.text(25, 10, "0")
    p.text(25, 27, "X")
    p.text(8, 18, "a>b>0")
    p.axes()
    a, b = F(0.05), F(0.025)
    p.fine_pass(240, 780, lambda X: (exp(-a * X) - exp(-b * X)) * F(-400))


GRAPHS = [graph1, graph2, graph3, graph4, graph5, graph6, graph7, graph8, graph9, graph10,
          graph11, graph12, graph13, graph14, graph15]


def main():
    font = read_font(sys.argv[1] if len(sys.argv) > 1
                     else "/usr/share/consolefonts/Lat15-VGA8.psf.gz")
    here = os.path.dirname(os.path.abspath(__file__))
    for n, draw in enumerate(GRAPHS, start=1):
        p = Picture(font)
        draw(p)
        with open(os.path.join(here, "graph%02d.pix" % n), "w") as out:
            out.write("".join("".join(str(v) for v in row) + "\n" for row in p.px))
        with open(os.path.join(here, "graph%02d.txt" % n), "w") as out:
            out.write("".join("".join(row) + "\n" for row in p.rows))


if __name__ == "__main__":
    main()
