/*
 * Plays the equation directory from key scripts and judges it by what it leaves: the recorded
 * screens, the block and the next program. atlas_block and its relatives build the input,
 * run_scripted runs the module, and names() turns the screens into short names to compare with a
 * list, often one made by shown(). The data plot is checked pixel by pixel with expect_plot, and
 * its question about the abscissa with ThreeVariables, which supplies a state file. The last test
 * starts the built program in a temporary folder and reads its dumps. Comparing the block before
 * and after shows that the directory leaves it as it was.
 */
#include "atlas/tramatls.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "atlas/catalogue.h"
#include "atlas/data_plot.h"
#include "common/protocol.h"
#include "common/shared_block.h"
#include "common/state_file.h"
#include "tests/support/test_doubles.h"
#include "tests/temp_folder.h"

namespace tram {
namespace {

namespace fs = std::filesystem;

// A block whose every field holds something, so that a change shows. The
// dependent column is variable_count; columns 1.. hold x, 10x, 100x ...
SharedBlock atlas_block(int variable_count, const std::vector<float>& x,
                        const std::vector<float>& y) {
  // The number of points comes from x; y must hold at least as many.
  const int n = static_cast<int>(x.size());
  SharedBlock b = SharedBlock::sized(variable_count, 1, n);
  // Columns and points of the block count from 1, the vectors from 0, hence the i - 1.
  for (int i = 1; i <= n; ++i) {
    float scale = 1.0f;
    for (int c = 1; c < variable_count; ++c, scale *= 10.0f)
      b.transformed(c, i) = x[static_cast<std::size_t>(i - 1)] * scale;
    // With a count of 1 this is the sole column, so there is no independent variable; with 0 there
    // is no column to write.
    if (variable_count >= 1) b.transformed(variable_count, i) = y[static_cast<std::size_t>(i - 1)];
    b.original(1, i) = static_cast<float>(i);
    b.original(2, i) = -static_cast<float>(i);
    b.fitted(i) = 0.5f * static_cast<float>(i);
  }
  b.coefficients.assign(static_cast<std::size_t>(std::max(variable_count, 1)), 0.25f);
  // The labels for the abscissa question are read from the state file on this drive, which is why
  // ThreeVariables maps C.
  b.drive_letter = 'C';
  b.host_value = "TRAMATLS.EXE";
  b.term_count = 3;
  b.continue_at = 9340;
  b.printer_answer = "n";
  b.host_flag = 1;
  b.correlation_r = 0.875f;
  b.return_code = 2;
  b.intercept_choice = "Z";
  b.host_extra = nlohmann::ordered_json::array({"X", 2.5});
  return b;
}

// Two columns: x in 1 and the dependent y in 2. With a single independent variable D goes straight
// to the plot, so the key scripts need no answer and the runs no state file.
SharedBlock one_variable_block() {
  return atlas_block(2, {1.0f, -2.0f}, {3.0f, 0.5f});
}

std::string trimmed_row(const Screen& s, int row) {
  std::string t = s.row_text(row);
  // In a blank row find_last_not_of returns npos; adding 1 wraps it to 0, and the whole row is
  // erased.
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  // Searching backwards from position 0 tries that one place, not the rest of the string.
  return s.rfind(prefix, 0) == 0;
}

// What a recorded screen shows: the instructions, graph n ("g7"), the
// abscissa question, the data plot, or the cleared text screen of the
// hand-over ("end").
std::string name_of(const Screen& s) {
  if (s.mode == ScreenMode::kText) {
    if (trimmed_row(s, 2) == "EQUATION DIRECTORY:") return "instructions";
    // Looked for on the whole screen, not in a fixed row, because refused answers make the
    // question appear again further down.
    if (s.to_string().find("THE ABSCISSA (GIVE THE NUMBER AND FOLLOW") != std::string::npos)
      return "question";
    if (s.to_string().find_first_not_of(" \n") == std::string::npos) return "end";
    // This name and "graphics?" occur in no expected list, so an unknown screen fails the
    // comparison and shows up in its message.
    return "text?";
  }
  if (starts_with(s.row_text(1), "NORMALIZED")) return "data";
  for (int n = 1; n <= kGraphCount; ++n) {
    // Graphs 7 and 8 have their caption one row lower than the others.
    const int row = (n == 7 || n == 8) ? 2 : 1;
    if (trimmed_row(s, row) == equation_graph(n).caption) return "g" + std::to_string(n);
  }
  return "graphics?";
}

std::vector<std::string> names(const ScriptedRun& r) {
  std::vector<std::string> out;
  for (const Screen& s : r.screens)
    out.push_back(name_of(s));
  return out;
}

// The screens from the instructions on: the instructions, then graphs
// first..last, then `rest`.
std::vector<std::string> shown(int last, std::vector<std::string> rest = {}) {
  std::vector<std::string> out = {"instructions"};
  for (int n = 1; n <= last; ++n)
    out.push_back("g" + std::to_string(n));
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Keys that lead from the instructions to graph n.
std::string to_graph(int n) {
  // The first key leaves the instructions for graph 1, and each further one moves on by a graph:
  // three keys end with the run waiting at graph 3.
  return std::string(static_cast<std::size_t>(n), 'x');
}

TEST(Tramatls, InstructionScreen) {
  const ScriptedRun r = run_scripted(run_tramatls, one_variable_block(), "");
  // The screen is recorded before its key is read, so a script that ends at the first wait still
  // yields it.
  ASSERT_EQ(r.screens.size(), 1u);
  const Screen& s = r.screens[0];
  EXPECT_EQ(s.mode, ScreenMode::kText);
  const std::map<int, std::string> rows = {
      {2, "EQUATION DIRECTORY:"},
      {4, "PLOTS OF VARIOUS EQUATION FORMS WILL BE"},
      {5, "PRESENTED TO YOU. IN THE UPPER PART OF"},
      {6, "THE SCREEN WILL BE THE LINEAR FORM OF"},
      {7, "THE PLOTTED CURVE. THE PLOT, HOWEVER,"},
      {8, "WILL CONSIST OF THE DATA AS YOU WOULD"},
      {9, "PLOT IT IN RAW FORM. TAKE THESE GRAPHS"},
      {10, "AS A GUIDE IN FURTHER MANIPULATION OF"},
      {11, "YOUR DATA."},
      {13, "TO PROGRESS FROM ONE GRAPH TO ANOTHER,"},
      {14, "PRESS ANY KEY. YOU CANNOT MOVE TO A NEW"},
      {15, "GRAPH BEFORE THE OLD ONE IS COMPLETELY"},
      {16, "DRAWN. TO ESCAPE FROM THIS DIRECTORY,"},
      {17, "PUSH `E'. TO DISPLAY A GRAPH OF YOUR"},
      {18, "DATA, PUSH `D'. TO PRINT ANY OF THESE"},
      {19, "GRAPHS, PUSH `SHIFT (\u2191)' AND `PrtSc'."},
      {20, "THERE WILL BE NO FURTHER INSTRUCTIONS"},
      {21, "BEFORE THE END OF THIS DIRECTORY."},
      {23, "PRESS ANY KEY TO CONTINUE..."},
  };
  for (int row = 1; row <= kRows; ++row) {
    // A row missing from the map has to be blank, so stray text anywhere on the screen fails as
    // well.
    const auto it = rows.find(row);
    EXPECT_EQ(trimmed_row(s, row), it == rows.end() ? "" : it->second) << "row " << row;
    // The colour is checked in blank rows too: rows 20 and 21 are red, the rest light green.
    const int colour = (row == 20 || row == 21) ? 4 : 10;
    EXPECT_EQ(s.cell_at(row, 1).fg, colour) << "row " << row;
    EXPECT_EQ(s.cell_at(row, 1).bg, 0) << "row " << row;
  }
  // row_text gives the arrow as the character U+2191, while the cell holds the console's code 24.
  // It follows the 21 characters up to the opening bracket.
  EXPECT_EQ(s.cell_at(19, 22).ch, 24);  // the up arrow
  // Column 33 holds the full stop that ends the row, so the red reaches to the end of the text.
  EXPECT_EQ(s.cell_at(21, 33).fg, 4);
  EXPECT_EQ(s.border, 0);
}

// When leaves is false, the last name in screens is the screen at which the run was waiting when
// its keys ran out.
struct KeyCase {
  const char* what;
  std::string keys;
  std::vector<std::string> screens;
  bool leaves;  // hands over to the main program (else the keys run out)
};

TEST(Tramatls, KeyTable) {
  // Graphs 9 and 10 depart from the rest. At graph 9 the keys D and E are like any other and lead
  // to graph 10. At graph 10, D shows the data plot and then goes back to graph 9, so "Dnx" gives
  // data, g9, g10. Graph 15 is the last, and D, E or another key leaves it. On the data plot D
  // draws it again, E leaves the directory, and another key returns to the graphs.
  const KeyCase cases[] = {
      {"instructions, another key: graph 1", "x", shown(1), false},
      {"instructions, D: the data plot, then graph 1", "Dn", {"instructions", "data", "g1"}, false},
      {"instructions, d", "dn", {"instructions", "data", "g1"}, false},
      {"instructions, E leaves", "E", {"instructions", "end"}, true},
      {"instructions, e leaves", "e", {"instructions", "end"}, true},

      {"graph 1, D: the data plot, graph 1 again", to_graph(1) + "Dn", shown(1, {"data", "g1"}),
       false},
      {"graph 8, d", to_graph(8) + "dn", shown(8, {"data", "g8"}), false},
      {"graph 11, D", to_graph(11) + "Dn", shown(11, {"data", "g11"}), false},
      {"graph 14, D", to_graph(14) + "Dn", shown(14, {"data", "g14"}), false},
      {"graph 3, E leaves", to_graph(3) + "E", shown(3, {"end"}), true},
      {"graph 14, e leaves", to_graph(14) + "e", shown(14, {"end"}), true},
      {"graph 1, N: graph 2", to_graph(1) + "N", shown(2), false},
      {"graph 8, another key: graph 9", to_graph(8) + "<Enter>", shown(9), false},

      {"graph 9, D: graph 10 without the data plot", to_graph(9) + "D", shown(10), false},
      {"graph 9, E: graph 10", to_graph(9) + "E", shown(10), false},
      {"graph 9, another key: graph 10", to_graph(9) + "q", shown(10), false},

      {"graph 10, D: the data plot, then graph 9 and 10 again", to_graph(10) + "Dnx",
       shown(10, {"data", "g9", "g10"}), false},
      {"graph 10, E leaves", to_graph(10) + "E", shown(10, {"end"}), true},
      {"graph 10, another key: graph 11", to_graph(10) + "x", shown(11), false},

      {"graph 15, D leaves: no data plot there", to_graph(15) + "D", shown(15, {"end"}), true},
      {"graph 15, E leaves", to_graph(15) + "E", shown(15, {"end"}), true},
      {"graph 15, another key leaves", to_graph(15) + "x", shown(15, {"end"}), true},

      {"data plot, E leaves without the graph again", to_graph(2) + "DE", shown(2, {"data", "end"}),
       true},
      {"data plot from the instructions, e leaves", "De", {"instructions", "data", "end"}, true},
      {"data plot, D: the data plot again, then the graph", to_graph(2) + "DdN",
       shown(2, {"data", "data", "g2"}), false},
  };
  const SharedBlock before = one_variable_block();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ScriptedRun r = run_scripted(run_tramatls, before, c.keys);
    EXPECT_EQ(names(r), c.screens);
    // Each script ends in one of two ways: by the hand-over, or by running dry, which leaves
    // next_program unset.
    EXPECT_EQ(r.keys_exhausted, !c.leaves);
    EXPECT_EQ(r.next_program, c.leaves ? "TRAMBLEX.EXE" : "");
    // No field is written, return_code included.
    EXPECT_EQ(r.block, before);
  }
}

TEST(Tramatls, AGraphDrawnAgainAfterTheDataPlotIsDrawnInFull) {
  const ScriptedRun r = run_scripted(run_tramatls, one_variable_block(), to_graph(10) + "Dnx");
  ASSERT_EQ(names(r), shown(10, {"data", "g9", "g10"}));
  // The instructions have index 0, so graph n first appears at index n. The data plot is at 11,
  // and graphs 9 and 10 follow again at 12 and 13.
  EXPECT_EQ(r.screens[9], r.screens[12]);   // graph 9
  EXPECT_EQ(r.screens[10], r.screens[13]);  // graph 10
}

TEST(Tramatls, EveryGraphThenTheEnd) {
  const SharedBlock before = one_variable_block();
  // One key for the instructions and one for each of the 15 graphs; the sixteenth leaves graph 15.
  const ScriptedRun r = run_scripted(run_tramatls, before, to_graph(16));
  EXPECT_EQ(names(r), shown(15, {"end"}));
  EXPECT_EQ(r.next_program, "TRAMBLEX.EXE");
  EXPECT_EQ(r.block, before);
  EXPECT_EQ(r.last().mode, ScreenMode::kText);
  EXPECT_EQ(r.printed, "");
}

TEST(Tramatls, WithoutAnIndependentVariableTheDataPlotReturnsAtOnce) {
  // With 0 there is no column at all, with 1 just the dependent one; neither leaves anything for
  // the abscissa.
  for (const int variable_count : {0, 1}) {
    SCOPED_TRACE(variable_count);
    const SharedBlock before = atlas_block(variable_count, {1.0f}, {2.0f});
    const ScriptedRun from_instructions = run_scripted(run_tramatls, before, "D");
    // No "data" in the list: D alone brings graph 1, without a second key.
    EXPECT_EQ(names(from_instructions), shown(1));
    // From a later graph the screen is back in graphics mode for it: the
    // graph looks as it did.
    const ScriptedRun from_graph = run_scripted(run_tramatls, before, to_graph(4) + "D");
    // Must stop the test on failure, as the next line reads index 5, the second graph 4.
    ASSERT_EQ(names(from_graph), shown(4, {"g4"}));
    EXPECT_EQ(from_graph.screens[4], from_graph.screens[5]);
    EXPECT_EQ(from_graph.block, before);
  }
}

// ---- the data plot ----

int pixel(const Screen& s, int x, int y) {
  // The pixels are stored by row, so y comes first here, while callers give x first.
  return s.pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

// The ticks lie one pixel beside the axes, which run along row 100 and column 160: above the row
// in the left half and below it in the right, left of the column in the upper half and right of it
// in the lower. The distances are not quite even (255, 289, 319), so the places are listed instead
// of computed.
constexpr Point kTicks[] = {
    {0, 99},    {31, 99},   {63, 99},   {95, 99},   {127, 99},  {191, 101}, {223, 101},
    {255, 101}, {289, 101}, {319, 101}, {159, 0},   {159, 19},  {159, 39},  {159, 59},
    {159, 79},  {161, 119}, {161, 139}, {161, 159}, {161, 179},
};

// The axes, the ticks and exactly these points in colour 2.
void expect_plot(const Screen& s, const std::vector<Point>& points) {
  ASSERT_EQ(s.mode, ScreenMode::kGraphics);
  EXPECT_EQ(s.graphics_background, 1);
  EXPECT_EQ(s.palette, 1);
  // Along the axes and at the ticks it is enough that something is drawn, in whatever colour.
  for (int x = 0; x < kWidth; ++x)
    EXPECT_NE(pixel(s, x, 100), 0) << "horizontal axis at " << x;
  // Stops at 191 because the rows from 192 on belong to text row 25, which holds the key line.
  for (int y = 0; y <= 191; ++y)
    EXPECT_NE(pixel(s, 160, y), 0) << "vertical axis at " << y;
  for (const Point& t : kTicks)
    EXPECT_NE(pixel(s, t.x, t.y), 0) << "tick " << t.x << ", " << t.y;
  // Colour 2 is counted over the whole screen, so a point too many fails even where nobody looked
  // for it. This requires that the given points differ and that axes, ticks and texts use other
  // colours.
  int colour_2 = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      colour_2 += pixel(s, x, y) == 2;
  }
  for (const Point& p : points)
    EXPECT_EQ(pixel(s, p.x, p.y), 2) << "point " << p.x << ", " << p.y;
  EXPECT_EQ(colour_2, static_cast<int>(points.size()));
}

// The expected pixels follow x = 159 + 159 * X / 4 and y = 99 - 99 * Y / 3, with halves rounded
// up. The point (0.5, 3) gives 178.875 and 0, so pixel 179, 0; the point (2, -3) gives 238.5 and
// 198, so pixel 239, 198.
TEST(DataPlot, OneIndependentVariable) {
  // X up to 4 in magnitude, Y up to 3.
  const SharedBlock block =
      atlas_block(2, {4.0f, -4.0f, 0.5f, 1.0f, 2.0f}, {0.75f, 1.5f, 3.0f, 0.0f, -3.0f});
  // No state file: with one independent variable there is no list to load.
  const ScriptedRun r = run_scripted(run_tramatls, block, "D");
  ASSERT_EQ(names(r), (std::vector<std::string>{"instructions", "data"}));
  const Screen& s = r.screens[1];
  EXPECT_EQ(trimmed_row(s, 1), "NORMALIZED       Y");
  EXPECT_EQ(trimmed_row(s, 2), "DATA PLOT");
  EXPECT_EQ(trimmed_row(s, 14), std::string(37, ' ') + "X");
  EXPECT_EQ(trimmed_row(s, 25), "    E Escape  N next curve  D Data");
  for (int row = 3; row <= 24; ++row) {
    if (row != 14) {
      EXPECT_EQ(trimmed_row(s, row), "") << row;
    }
  }
  // The largest magnitudes reach the edges: x 318 and 0, y 0 and 198.
  expect_plot(s, {{318, 74}, {0, 50}, {179, 0}, {199, 99}, {239, 198}});
}

// A largest magnitude of 0 cannot serve as a divisor. The coordinate then takes the middle value,
// x 159 or y 99, while the other one is scaled as usual.
TEST(DataPlot, AColumnOfZerosPutsItsPointsOnTheAxis) {
  struct Case {
    const char* what;
    std::vector<float> x, y;
    std::vector<Point> points;
  };
  const Case cases[] = {
      {"abscissa all 0", {0.0f, 0.0f}, {1.0f, -2.0f}, {{159, 50}, {159, 198}}},
      {"ordinate all 0", {3.0f, -3.0f}, {0.0f, 0.0f}, {{318, 99}, {0, 99}}},
      {"both", {0.0f}, {0.0f}, {{159, 99}}},
      // Negative values only: scaled by the most negative, in the left and
      // lower halves.
      {"all negative", {-1.0f, -4.0f}, {-3.0f, -1.5f}, {{119, 198}, {0, 149}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScriptedRun r = run_scripted(run_tramatls, atlas_block(2, c.x, c.y), "D");
    ASSERT_EQ(r.screens.size(), 2u);
    expect_plot(r.screens[1], c.points);
  }
}

// An empty data set still gets its plot, unlike a block without an independent variable, for which
// D shows no plot at all.
TEST(DataPlot, NoPointsShowsAxesAndTexts) {
  const ScriptedRun r = run_scripted(run_tramatls, atlas_block(2, {}, {}), "D");
  ASSERT_EQ(names(r), (std::vector<std::string>{"instructions", "data"}));
  expect_plot(r.screens[1], {});
  EXPECT_EQ(trimmed_row(r.screens[1], 25), "    E Escape  N next curve  D Data");
}

TEST(DataPlot, ValuesWithoutANumberLieOnTheAxis) {
  // A block file can carry them, though no transformation leaves them.
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The NaN stands first on purpose. Comparisons with it are false, so a search that started from
  // the first value would hold on to it. The result 2 comes from -2, as the sign does not count.
  const std::vector<float> with_nan = {kNaN, -2.0f, 1.0f};
  EXPECT_EQ(largest_magnitude(with_nan), 2.0f);
  // No values give 0, the same as a column of zeros.
  EXPECT_EQ(largest_magnitude({}), 0.0f);
  struct Case {
    float x, y, abscissa_max, ordinate_max;
    Point pixel;
  };
  // 5 over infinity is 0, but infinity over infinity is NaN, and converting a NaN to an integer is
  // undefined in C++. Both have to end at 159, 99, as does a maximum of 0.
  const Case cases[] = {
      {1.0f, 1.0f, 2.0f, 4.0f, {239, 74}},  // 79.5 + 159 and 99 - 24.75
      {kNaN, 1.0f, 2.0f, 4.0f, {159, 74}},
      {1.0f, kNaN, 2.0f, 4.0f, {239, 99}},
      {kInf, -kInf, kInf, kInf, {159, 99}},  // infinity over itself
      {5.0f, 5.0f, kInf, kInf, {159, 99}},
      {0.0f, 0.0f, 0.0f, 0.0f, {159, 99}},  // a column of zeros
  };
  for (const Case& c : cases) {
    const Point p = data_point(c.x, c.y, c.abscissa_max, c.ordinate_max);
    EXPECT_EQ(p.x, c.pixel.x) << c.x << " " << c.abscissa_max;
    EXPECT_EQ(p.y, c.pixel.y) << c.y << " " << c.ordinate_max;
  }
}

// Three independent variables, their labels in the state file of drive C.
struct ThreeVariables {
  ThreeVariables() {
    // Record numbers count from 1 and the vector from 0, hence the - 1 below. The fourth label
    // belongs to the dependent column and must not appear among the choices.
    std::vector<std::string> records(kStateRecords);
    const char* labels[] = {"LN(X1)", "X2", "X1*X2", "LN(Y)"};
    for (int k = 1; k <= 4; ++k)
      records[static_cast<std::size_t>(label_record(k) - 1)] = labels[k - 1];
    write_state_file(folder.path() / kStateFileName, records);
    drives.map('C', folder.path());
  }
  // The drive map points into this folder, which is removed with the object, so a ThreeVariables
  // has to outlive the runs that use its drives.
  testing_support::TempFolder folder;
  DriveMap drives;
  // Column k holds x times 10^(k-1); the dependent column is 4.
  SharedBlock block = atlas_block(4, {1.0f, -2.0f}, {3.0f, -1.5f});
};

TEST(DataPlot, ThreeIndependentVariablesAskForTheAbscissa) {
  const ThreeVariables v;
  // D is a single key, while the answer is a line and needs its Enter.
  const ScriptedRun r = run_scripted(run_tramatls, v.block, "D2\n", v.drives);
  ASSERT_EQ(names(r), (std::vector<std::string>{"instructions", "question", "data"}));
  const Screen& q = r.screens[1];
  const std::map<int, std::string> rows = {
      {2, "INDEPENDENT VARIABLES ARE:"},
      {4, "  1  LN(X1)"},
      {5, "  2  X2"},
      {6, "  3  X1*X2"},
      {8, "WHICH OF THESE DO YOU WANT TO APPEAR ON"},
      {9, "THE ABSCISSA (GIVE THE NUMBER AND FOLLOW"},
      {10, "WITH `ENTER') ?"},
  };
  for (int row = 1; row <= kRows; ++row) {
    const auto it = rows.find(row);
    EXPECT_EQ(trimmed_row(q, row), it == rows.end() ? "" : it->second) << "row " << row;
  }
  EXPECT_EQ(q.cell_at(10, 1).fg, 10);
  EXPECT_EQ(q.cell_at(10, 16).fg, 6);  // the prompt, in brown
  // The question ends in column 15 and the prompt's blank takes column 16, so typing starts in
  // column 17.
  EXPECT_EQ(q.cursor_row, 10);
  EXPECT_EQ(q.cursor_column, 17);

  const Screen& s = r.screens[2];
  // With several independent variables the X is followed by the chosen column's number, and the
  // label starts two columns further left than the plain X.
  EXPECT_EQ(trimmed_row(s, 14), std::string(35, ' ') + "X 2");
  // Column 2 holds 10 and -20, column 4 (the dependent) 3 and -1.5.
  expect_plot(s, {{239, 0}, {0, 149}});
  EXPECT_EQ(r.block, v.block);
}

TEST(DataPlot, AnAnswerOutsideTheColumnsIsRefusedAndAskedAgain) {
  const ThreeVariables v;
  // The choices are 1 to 3, so 0, 4 and -1 are refused; 4 is the dependent column. "three" fails
  // earlier, as it is no number, and 3 is accepted.
  const ScriptedRun r = run_scripted(run_tramatls, v.block, "D0\n4\n-1\nthree\n3\n", v.drives);
  // Five answers read, then the plot.
  ASSERT_EQ(names(r), (std::vector<std::string>{"instructions", "question", "question", "question",
                                                "question", "question", "data"}));
  // After 0: the refusal in red between empty lines, and the question again
  // without the list.
  const Screen& q = r.screens[2];
  // A question screen is recorded before its own answer is typed. This one therefore shows the 0
  // given to the screen before it, and its new prompt in row 17 is still empty.
  EXPECT_EQ(trimmed_row(q, 10), "WITH `ENTER') ? 0");
  EXPECT_EQ(trimmed_row(q, 11), "");
  EXPECT_EQ(trimmed_row(q, 12), "INVALID ANSWER ... TRY AGAIN!");
  EXPECT_EQ(q.cell_at(12, 1).fg, 4);
  EXPECT_EQ(trimmed_row(q, 13), "");
  EXPECT_EQ(trimmed_row(q, 14), "");
  EXPECT_EQ(trimmed_row(q, 15), "WHICH OF THESE DO YOU WANT TO APPEAR ON");
  EXPECT_EQ(q.cell_at(15, 1).fg, 10);
  EXPECT_EQ(trimmed_row(q, 17), "WITH `ENTER') ?");
  // A text is not a number: the answer is asked for again at once.
  const Screen& again = r.screens[5];
  // The row is searched for because it depends on how far the earlier refusals have moved the
  // text. The loop ends at kRows without a match, and a match in that last row would not do
  // either, as the message stands one row below.
  int row = 1;
  while (row < kRows && trimmed_row(again, row) != "WITH `ENTER') ? three")
    ++row;
  ASSERT_LT(row, kRows) << again.to_string();
  EXPECT_EQ(trimmed_row(again, row + 1), "NOT A NUMBER, TRY AGAIN");
  EXPECT_EQ(trimmed_row(r.screens[6], 14), std::string(35, ' ') + "X 3");
  EXPECT_EQ(r.block, v.block);
}

// An answer that is not a whole number is asked again, never rounded to a
// column: 2.5 is not column 3, 0.5 not column 1.
TEST(DataPlot, AnAnswerThatIsNotWholeIsAskedAgain) {
  const ThreeVariables v;
  const ScriptedRun r = run_scripted(run_tramatls, v.block, "D2.5\n0.5\n2\n", v.drives);
  ASSERT_EQ(names(r),
            (std::vector<std::string>{"instructions", "question", "question", "question", "data"}));
  // Recorded when the third answer is awaited, so both refused answers are on it. Here just the
  // prompt is repeated, not the whole question as after a number out of range.
  const Screen& q = r.screens[3];
  EXPECT_EQ(trimmed_row(q, 10), "WITH `ENTER') ? 2.5");
  EXPECT_EQ(trimmed_row(q, 11), "NOT A WHOLE NUMBER, TRY AGAIN");
  EXPECT_EQ(trimmed_row(q, 12), " 0.5");  // the prompt " " again
  EXPECT_EQ(trimmed_row(q, 13), "NOT A WHOLE NUMBER, TRY AGAIN");
  EXPECT_EQ(trimmed_row(r.screens[4], 14), std::string(35, ' ') + "X 2");
}

TEST(DataPlot, DAgainAsksAgain) {
  const ThreeVariables v;
  // The 1 answers the first question. The second D is pressed on the plot and asks anew, 3 answers
  // that, and n returns to graph 1.
  const ScriptedRun r = run_scripted(run_tramatls, v.block, "xD1\nD3\nn", v.drives);
  EXPECT_EQ(names(r), (std::vector<std::string>{"instructions", "g1", "question", "data",
                                                "question", "data", "g1"}));
  EXPECT_EQ(trimmed_row(r.screens[3], 14), std::string(35, ' ') + "X 1");
  EXPECT_EQ(trimmed_row(r.screens[5], 14), std::string(35, ' ') + "X 3");
}

TEST(DataPlot, AMissingStateFileEndsTheRunWithItsError) {
  const ThreeVariables v;
  // No drives are passed, so the state file on drive C cannot be read. run_scripted catches
  // KeysExhausted alone and lets this error through.
  EXPECT_THROW(run_scripted(run_tramatls, v.block, "D2\n"), PlatformError);
}

// ---- the program ----

using testing_support::read_text;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  // getline drops the line ends, and a final one adds no empty line.
  for (std::string line; std::getline(s, line);)
    lines.push_back(line);
  return lines;
}

TEST(TramatlsProgram, RunsHeadlessOnAFixture) {
  const testing_support::TempFolder temp;
  const fs::path& dir = temp.path();
  const fs::path fixture = fs::path(TRAM_TEST_DATA) / "atlas-demo";
  // The program works on a copy, so the fixture stays as the reference for the comparison at the
  // end.
  fs::copy_file(fixture / "block.json", dir / "block.json");
  // x leads to graph 1, D and 1 to the plot by way of the question, N back to graph 1, and E to
  // the hand-over.
  testing_support::write_text(dir / "keys.txt", "xD1\nNE");
  // Changing into the folder first lets the relative names, dumps included, land there and be
  // removed with it. The error output goes to a file, to be shown on failure and checked to be
  // empty.
  const std::string command = "cd '" + dir.string() + "' && '" + TRAMATLS_PROGRAM +
                              "' --block block.json --drive B='" + fixture.string() +
                              "' --keys keys.txt --dump dumps 2>stderr.txt";
  const int status = std::system(command.c_str());
  // system returns a wait status, not an exit code; WEXITSTATUS has a meaning only after a normal
  // exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(dir / "stderr.txt");
  EXPECT_EQ(read_text(dir / "stderr.txt"), "");

  // Instructions, graph 1, the question, the plot, graph 1 again, the hand-over.
  for (const char* name : {"0001.txt", "0002.pix", "0003.txt", "0004.pix", "0005.pix", "0006.txt"})
    EXPECT_TRUE(fs::exists(dir / "dumps" / name)) << name;
  EXPECT_FALSE(fs::exists(dir / "dumps" / "0007.txt"));
  // Index 3 is screen row 4. Dumped rows keep their full 40 columns: 13 characters and 27 blanks.
  EXPECT_EQ(lines_of(read_text(dir / "dumps" / "0003.txt"))[3],
            "  1  LN(FLOW)" + std::string(27, ' '));
  const std::vector<std::string> plot = lines_of(read_text(dir / "dumps" / "0004.txt"));
  EXPECT_EQ(plot[0], "NORMALIZED       Y" + std::string(22, ' '));
  EXPECT_EQ(plot[13], std::string(35, ' ') + "X 1  ");
  // Graph 1 must come out the same byte for byte after the data plot, and the next check holds it
  // against a stored picture.
  EXPECT_EQ(read_text(dir / "dumps" / "0002.pix"), read_text(dir / "dumps" / "0005.pix"));
  EXPECT_EQ(read_text(dir / "dumps" / "0002.pix"),
            read_text(fs::path(TRAM_TEST_DATA) / "atlas" / "graph01.pix"));

  // The block comes back as it was.
  EXPECT_EQ(load_block(dir / "block.json"), load_block(fixture / "block.json"));
}

}  // namespace
}  // namespace tram
