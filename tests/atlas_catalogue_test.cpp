#include "atlas/catalogue.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/painter.h"
#include "platform/headless_front_end.h"
#include "platform/screen_dump.h"
#include "tests/temp_folder.h"

namespace tram {

void PrintTo(const Point& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

namespace fs = std::filesystem;

// The fifteen graphs drawn once, in the directory's order, on one console
// that starts on the text screen as the directory does.
const std::vector<Screen>& drawn_graphs() {
  static const std::vector<Screen> screens = [] {
    HeadlessFrontEnd front_end({});
    Console console(front_end);
    console.standard_setup();
    std::vector<Screen> out;
    for (int n = 1; n <= kGraphCount; ++n) {
      draw_graph(console, n);
      out.push_back(console.screen());
    }
    return out;
  }();
  return screens;
}

const Screen& drawn(int n) {
  return drawn_graphs()[static_cast<std::size_t>(n - 1)];
}

fs::path golden(int n, const std::string& extension) {
  char name[32];
  std::snprintf(name, sizeof name, "graph%02d", n);
  return fs::path(TRAM_TEST_DATA) / "atlas" / (name + extension);
}

// Compares with the golden file; a mismatch leaves the actual file beside
// it (NAME.actual.EXT) to be looked at.
void expect_golden(int n, const std::string& extension, const std::string& actual) {
  const fs::path file = golden(n, extension);
  const std::string expected = testing_support::read_text(file);
  ASSERT_FALSE(expected.empty()) << file;
  const fs::path beside = golden(n, ".actual" + extension);
  if (actual == expected) {
    fs::remove(beside);
    return;
  }
  testing_support::write_text(beside, actual);
  ADD_FAILURE() << "graph " << n << " differs from " << file << "; the actual picture is in "
                << beside;
}

TEST(Catalogue, EachGraphMatchesItsGoldenPictureAndSeenText) {
  for (int n = 1; n <= kGraphCount; ++n) {
    SCOPED_TRACE(testing::Message() << "graph " << n);
    const Screen& s = drawn(n);
    EXPECT_EQ(s.mode, ScreenMode::kGraphics);
    expect_golden(n, ".pix", dump_pixels(s));
    expect_golden(n, ".txt", s.to_string());
  }
}

TEST(Catalogue, ColoursOfEachGraph) {
  // Background and palette of graphs 1..15.
  const std::pair<int, int> colours[kGraphCount] = {{1, 1}, {4, 1}, {0, 0}, {1, 1}, {0, 1},
                                                    {4, 1}, {0, 0}, {1, 1}, {5, 1}, {0, 0},
                                                    {1, 1}, {0, 0}, {1, 1}, {4, 1}, {1, 1}};
  for (int n = 1; n <= kGraphCount; ++n) {
    SCOPED_TRACE(testing::Message() << "graph " << n);
    EXPECT_EQ(drawn(n).graphics_background, colours[n - 1].first);
    EXPECT_EQ(drawn(n).palette, colours[n - 1].second);
  }
}

std::string trimmed(const Screen& s, int row) {
  std::string t = s.row_text(row);
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

TEST(Catalogue, CaptionsAreSeenOnRowOneAfterTheScrollAndOnRowTwoInGraphs7And8) {
  for (int n = 1; n <= kGraphCount; ++n) {
    SCOPED_TRACE(testing::Message() << "graph " << n);
    const int row = (n == 7 || n == 8) ? 2 : 1;
    EXPECT_EQ(trimmed(drawn(n), row), equation_graph(n).caption);
  }
  EXPECT_EQ(trimmed(drawn(7), 1), "");
  // The texts printed after the bottom row stay where they are printed.
  EXPECT_EQ(drawn(12).row_text(20).substr(25, 10), "a,b>0, c<0");
  EXPECT_EQ(drawn(15).row_text(8).substr(17, 5), "a>b>0");
  // Graph 15's second text, printed on the row after the caption.
  EXPECT_EQ(drawn(15).row_text(2).substr(24, 15), "nonlinearizable");
  // Graph 2's "1/a" on the row of its asymptote at pixel row 34.
  EXPECT_EQ(drawn(2).row_text(5).substr(7, 3), "1/a");
}

TEST(Catalogue, TheFirstGraphSwitchesToGraphicsTheOthersFindIt) {
  HeadlessFrontEnd front_end({});
  Console console(front_end);
  console.standard_setup();
  draw_graph(console, 3);  // on the text screen: no pixel can be set
  EXPECT_EQ(console.screen().mode, ScreenMode::kText);
  draw_graph(console, 1);
  EXPECT_EQ(console.screen().mode, ScreenMode::kGraphics);
  // A graph drawn again is drawn in full over whatever was there.
  draw_graph(console, 5);
  draw_graph(console, 1);
  EXPECT_EQ(console.screen(), drawn(1));
}

// The curve pixels alone, of one curve of a graph or of all of them.
std::vector<Point> curve(int n, int which = -1) {
  EquationGraph g = equation_graph(n);
  if (which >= 0) g.curves = {g.curves.at(static_cast<std::size_t>(which))};
  return trace_curves(g);
}

bool contains(const std::vector<Point>& points, Point p) {
  return std::find(points.begin(), points.end(), p) != points.end();
}

// Whether the pixels form one piece, neighbours touching at a side or a
// corner.
bool connected(const std::vector<Point>& points) {
  std::set<std::pair<int, int>> left;
  for (const Point& p : points)
    left.insert({p.x, p.y});
  std::vector<std::pair<int, int>> todo = {*left.begin()};
  left.erase(left.begin());
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const auto it = left.find({x + dx, y + dy});
        if (it == left.end()) continue;
        todo.push_back(*it);
        left.erase(it);
      }
    }
  }
  return left.empty();
}

TEST(CatalogueCurves, Graph1PassesMeetNearTheBendWithoutAGap) {
  const std::vector<Point> points = curve(1);
  // The row pass over y = 24..173 ends at Y = 11, X = 110; the column pass
  // over x = 91..260 starts at X = 11, Y = 110.
  ASSERT_EQ(points.size(), 150u + 170u);
  EXPECT_EQ(points[149], (Point{80 + 110, 184 - 11}));
  EXPECT_EQ(points[150], (Point{80 + 11, 184 - 110}));
  EXPECT_TRUE(connected(points));
}

TEST(CatalogueCurves, Graph2LeavesItsAxesToTheLines) {
  const std::vector<Point> points = curve(2);
  // Each pass skips its zero case: 150 rows and 170 columns, one step less each.
  EXPECT_EQ(points.size(), 149u + 169u);
  for (const Point& p : points) {
    EXPECT_NE(p.y, 44) << p.x;
    EXPECT_NE(p.x, 100) << p.y;
  }
}

TEST(CatalogueCurves, Graph3ReachesRow104AtColumn200) {
  EXPECT_TRUE(contains(curve(3), {200, 104}));
}

TEST(CatalogueCurves, Graph5CasesPassThroughTheSamePoint) {
  EXPECT_TRUE(contains(curve(5, 0), {140, 130}));  // b = 1/2
  EXPECT_TRUE(contains(curve(5, 1), {140, 130}));  // b = 2
  // The straight line b = 1, drawn alone, passes within a pixel of it.
  Screen screen;
  screen.mode = ScreenMode::kGraphics;
  Painter(screen).line({{80, 184}, {220, 57}}, 3);
  std::vector<int> rows;
  for (int y = 0; y < kHeight; ++y) {
    if (screen.pixels[static_cast<std::size_t>(y)][140] == 3) rows.push_back(y);
  }
  ASSERT_FALSE(rows.empty());
  for (const int y : rows)
    EXPECT_LE(std::abs(y - 130), 1) << y;
  EXPECT_TRUE(
      std::find(equation_graph(5).plan.figures.begin(), equation_graph(5).plan.figures.end(),
                Figure{Line{{{80, 184}, {220, 57}}}}) != equation_graph(5).plan.figures.end());
}

TEST(CatalogueCurves, Graph6SetsThreePixelsPerColumnInItsOrder) {
  const std::vector<Point> points = curve(6);
  // At X = 50: 54/sqrt(50/60) = 59.2, 54*60/50 = 64.8, 54*3600/2500 = 77.8.
  ASSERT_GE(points.size(), 6u);
  EXPECT_EQ(points[0], (Point{130, 125}));
  EXPECT_EQ(points[1], (Point{130, 119}));
  EXPECT_EQ(points[2], (Point{130, 106}));
  EXPECT_EQ(points[3].x, 131);
  EXPECT_EQ(points[5].x, 131);
  // Three per column over x = 130..260, then the row passes.
  EXPECT_EQ(points.size(), 3u * 131u + 107u + 77u + 57u);
}

TEST(CatalogueCurves, Graph7StartsOnTheAxisAndGraph8CrossesIt) {
  // Graph 7: Y = 0 at X = 8. Graph 8: Y = 0 at X = 20.
  EXPECT_EQ(curve(7).front(), (Point{88, 130}));
  const std::vector<Point> points = curve(8);
  const auto at_100 =
      std::find_if(points.begin(), points.end(), [](Point p) { return p.x == 100; });
  ASSERT_NE(at_100, points.end());
  EXPECT_EQ(*at_100, (Point{100, 130}));
}

int top_row(const std::vector<Point>& points) {
  return std::min_element(points.begin(), points.end(), [](Point a, Point b) { return a.y < b.y; })
      ->y;
}

TEST(CatalogueCurves, Graph13PeaksNearX32AndGraph15HumpsAtRow84) {
  const std::vector<Point> second = curve(13, 1);
  ASSERT_EQ(second.size(), 780u - 243u + 1u);
  EXPECT_EQ(top_row(second), 81);
  std::vector<int> columns;
  for (const Point& p : second) {
    if (p.y == 81) columns.push_back(p.x - 80);
  }
  ASSERT_FALSE(columns.empty());
  EXPECT_LE(columns.front(), 32);
  EXPECT_GE(columns.back(), 32);
  // Both curves are traced at a third of a pixel: three points per column.
  EXPECT_EQ(second.front(), (Point{81, 184 - 2}));  // X = 1: 2 * 1 * exp(-0.05)

  const std::vector<Point> hump = curve(15);
  EXPECT_EQ(top_row(hump), 84);
  EXPECT_EQ(hump.front(), (Point{80, 184}));      // X = 0: Y = 0
  EXPECT_EQ(hump.back(), (Point{260, 184 - 4}));  // X = 180: Y = 4.39
}

TEST(CatalogueCurves, EveryPixelFallsOnTheScreen) {
  for (int n = 1; n <= kGraphCount; ++n) {
    for (const Point& p : curve(n)) {
      EXPECT_TRUE(p.x >= 0 && p.x < kWidth && p.y >= 0 && p.y < kHeight)
          << "graph " << n << " (" << p.x << ", " << p.y << ")";
    }
  }
}

}  // namespace
}  // namespace tram
