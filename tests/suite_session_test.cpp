// Whole sessions with the real modules on the built-in demo project (and a
// plane of two variables): the menu, a fit by TRAMREGR, predictions and the
// plot of the equation by TRAMFORE, the plot of TRAMVIEW, the equation
// directory of TRAMATLS, and back to the menu.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/cp437.h"
#include "common/number_format.h"
#include "formula/raw_equation.h"
#include "host/demo_project.h"
#include "host/fit_report.h"
#include "host/modules.h"
#include "host/rank_command.h"
#include "platform/file_printer.h"
#include "tests/host_rig.h"

namespace tram {
namespace {

namespace fs = std::filesystem;
using host_test::read_text;
using host_test::SessionRig;
using host_test::SessionRun;

bool shows(const Screen& s, const std::string& text) {
  return s.to_string().find(text) != std::string::npos;
}

ModuleRegistry suite() {
  ModuleRegistry registry;
  register_modules(registry);
  register_menu(registry);
  return registry;
}

// The row of a screen that begins with `text`, 0 if none.
int row_starting(const Screen& s, const std::string& text) {
  for (int r = 1; r <= kRows; ++r) {
    if (s.row_text(r).rfind(text, 0) == 0) return r;
  }
  return 0;
}

TEST(SuiteSession, FitThenPlotThenTheMenuReportsBoth) {
  SessionRig rig(demo_project());
  const SessionRun run = rig.run(suite(), "RN<pause>V  Q");
  ASSERT_FALSE(run.keys_exhausted);
  EXPECT_EQ(run.last_program, "");

  // The fit: the demo's growth straightens with ln(Y), so R is close to 1.
  const SharedBlock saved = load_block(rig.block_file);
  EXPECT_EQ(saved.return_code, 4);  // TRAMVIEW ran last
  EXPECT_EQ(saved.host_flag, 1);    // a fit exists
  EXPECT_GT(saved.correlation_r, 0.999f);
  EXPECT_LE(saved.correlation_r, 1.0f);
  EXPECT_EQ(saved.intercept_choice, "N");
  for (int i = 1; i <= saved.point_count; ++i) {
    EXPECT_NEAR(saved.fitted(i), saved.transformed(saved.variable_count, i), 0.05f) << i;
  }
  // The data came back unchanged through both modules.
  EXPECT_EQ(saved.transformed_data, rig.session.block.transformed_data);
  EXPECT_EQ(saved.original_data, rig.session.block.original_data);

  bool solution_shown = false;
  bool plot_shown = false;
  for (const Screen& s : run.screens) {
    solution_shown = solution_shown || shows(s, "CORRELATION COEFFICIENT (R) =");
    plot_shown = plot_shown || (s.mode == ScreenMode::kGraphics && shows(s, "Y observed"));
  }
  EXPECT_TRUE(solution_shown);
  EXPECT_TRUE(plot_shown);

  const auto menus = run.menus();
  ASSERT_GE(menus.size(), 3u);
  EXPECT_TRUE(shows(menus[1], "TRAMREGR: SOLVED.")) << menus[1].to_string();

  // The menu waits with the equation on it, row for row as the solution
  // screen showed it.
  const Screen* solution = nullptr;
  for (const Screen& s : run.screens) {
    if (s.row_text(2).rfind(" SOLUTION:", 0) == 0) solution = &s;
  }
  ASSERT_NE(solution, nullptr);
  // Below the fit line, R² and the accuracy of the fit (the empty row
  // below the title gave its row to the equation, which fits whole).
  const int accuracy = row_starting(menus[1], " R\u00b2 = 0.9998  ACCURACY: ABOUT 7 DIGITS ");
  ASSERT_EQ(accuracy, 8) << menus[1].to_string();
  EXPECT_EQ(menus[1].row_text(accuracy - 1).substr(0, 10), " FIT: R = ");
  EXPECT_EQ(menus[1].row_text(9), solution->row_text(6));
  EXPECT_EQ(menus[1].row_text(10), solution->row_text(7));
  EXPECT_EQ(menus[1].row_text(11), solution->row_text(8));
  EXPECT_EQ(menus[1].row_text(9).substr(0, 16), "    LN(CELLS) = ");
  EXPECT_EQ(menus[1].row_text(11).substr(0, 8), "      + ");
  EXPECT_EQ(menus[1].row_text(11).substr(17, 7), " *HOURS");
  // The numbers are those of the least-squares line of ln(CELLS) on HOURS.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const Project demo = demo_project();
  for (const auto& point : demo.points) {
    const double x = point[0];
    const double y = std::log(static_cast<double>(point[1]));
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double n = static_cast<double>(demo.points.size());
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / n;
  EXPECT_NEAR(text_to_number(menus[1].row_text(10)), intercept, 1e-5);
  EXPECT_NEAR(text_to_number(menus[1].row_text(11).substr(8)), slope, 1e-6);
  // It stays while the fit does, after the plot as well.
  EXPECT_EQ(menus.back().row_text(10), menus[1].row_text(10));
  EXPECT_TRUE(shows(menus.back(), "TRAMVIEW: TRANSFORMED-DATA PLOT SEEN."))
      << menus.back().to_string();
  EXPECT_TRUE(shows(menus.back(), "FIT: R = ")) << menus.back().to_string();
}

// Two nearly equal columns (tests/data/collinear.csv).
Project collinear_project() {
  Project p;
  p.name = "collinear.json";
  p.title = "COLLINEAR";
  p.variables = {"X1", "X2"};
  p.dependent = "Y";
  read_csv_points(read_text(TRAM_TEST_DATA "/collinear.csv"), "collinear.csv", p);
  p.columns = {{"X1", "\\1\\M"}, {"X2", "\\2\\M"}, {"Y", "\\3\\M"}};
  return p;
}

TEST(SuiteSession, TheMenuWarnsOfAFitWithFewRightDigits) {
  // Two nearly equal columns: TRAMREGR solves them without a sign of
  // trouble, and only a few digits of its coefficients are right.
  const Project p = collinear_project();
  SessionRig rig(p);
  const SessionRun run = rig.run(suite(), "RNQ");
  ASSERT_FALSE(run.keys_exhausted);
  const auto menus = run.menus();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(row_starting(menus[0], " R\u00b2 = "), 0) << "no fit, no accuracy";
  EXPECT_FALSE(shows(menus[0], " S  SUMMARY OF THE FIT"));
  const Screen& after = menus[1];
  EXPECT_TRUE(shows(after, " TRAMREGR: SOLVED.")) << after.to_string();
  EXPECT_TRUE(shows(after, " S  SUMMARY OF THE FIT")) << after.to_string();
  const int fit = row_starting(after, " FIT: R = ");
  ASSERT_GT(fit, 0) << after.to_string();
  // R² near 1 and one digit right; the worst warning under it, both red.
  for (const auto& [row, text] :
       {std::pair{fit + 1, std::string(" R\u00b2 = 1.0000  ACCURACY: ONLY 1 DIGIT!")},
        {fit + 2, std::string(" ! FEW CORRECT DIGITS: PRESS S")}}) {
    EXPECT_EQ(after.row_text(row).substr(0, text.size() + 1), text + " ");
    for (int c = 2; c <= 30; ++c)                                 // both rows are longer
      EXPECT_EQ(after.cell_at(row, c).fg, 4) << row << " " << c;  // red
  }
  EXPECT_EQ(after.cell_at(fit, 2).fg, 10);      // the fit line itself is no failure
  EXPECT_EQ(after.cell_at(fit + 3, 5).fg, 10);  // nor the equation below
}

// S after a fit: the whole summary on pages, as the model lays it out, in
// the menu's colours, the fit judged on the project's own numbers.
TEST(SuiteSession, TheSummaryOfTheFitIsShownOnPages) {
  const Project p = collinear_project();
  const DataSet data = analysis_data(p);
  ModuleRegistry registry;
  register_modules(registry);
  register_menu(registry, std::make_shared<const DataSet>(data));
  SessionRig rig(p);
  // S before a fit is no choice; after it three pages, a key each.
  const SessionRun run = rig.run(registry, "SRNS   ");
  ASSERT_TRUE(run.keys_exhausted);
  const auto menus = run.menus();
  ASSERT_EQ(menus.size(), 4u);
  EXPECT_TRUE(shows(menus[1], "INVALID ANSWER ... TRY AGAIN!"));
  EXPECT_TRUE(shows(menus[2], " S  SUMMARY OF THE FIT"));

  std::vector<Screen> pages;
  for (const Screen& s : run.screens) {
    if (s.row_text(2).rfind(" THE FIT'S SUMMARY", 0) == 0) pages.push_back(s);
  }
  const std::optional<BlockJudgement> judged = judge_block_fit(run.block, data);
  ASSERT_TRUE(judged.has_value());
  const auto expected = summary_pages(
      summary_blocks(*judged, data, load_labels(rig.drives, p.drive, run.block.variable_count)),
      18);
  ASSERT_EQ(pages.size(), 3u);
  ASSERT_EQ(expected.size(), 3u);
  for (std::size_t n = 0; n < pages.size(); ++n) {
    SCOPED_TRACE(n);
    const Screen& page = pages[n];
    EXPECT_EQ(page.row_text(2).substr(0, 27),
              " THE FIT'S SUMMARY (" + std::to_string(n + 1) + " OF 3)");
    EXPECT_EQ(page.cell_at(2, 2).fg, 6);
    EXPECT_EQ(page.row_text(4).substr(0, 36), " FIT: R = 0.9999976 (WITH INTERCEPT)");
    for (std::size_t r = 0; r < expected[n].size(); ++r) {
      const SummaryRow& row = expected[n][r];
      const int screen_row = 6 + static_cast<int>(r);
      std::string shown = page.row_text(screen_row);
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, cp437_to_utf8(row.text));
      const int colour = row.kind == SummaryKind::kHeading   ? 6
                         : row.kind == SummaryKind::kWarning ? 4
                                                             : 10;
      EXPECT_EQ(page.cell_at(screen_row, 3).fg, colour) << shown;
    }
    EXPECT_EQ(page.row_text(25).substr(0, 28), n + 1 < pages.size()
                                                   ? "PRESS ANY KEY TO CONTINUE..."
                                                   : "PRESS ANY KEY FOR THE MENU  ");
  }
  // What the pages say, in words a person reads.
  const auto on = [&](std::size_t n, const std::string& text) {
    return shows(pages[n], text) ? ::testing::AssertionSuccess()
                                 : ::testing::AssertionFailure() << pages[n].to_string();
  };
  EXPECT_TRUE(on(0, " COEFFICIENTS OF Y"));
  EXPECT_TRUE(on(0, "   VALUE 2.877045  DIGITS 1.2"));
  EXPECT_TRUE(on(0, "   STD. ERROR 2.215  T 1.232"));
  EXPECT_TRUE(on(1, " SECOND OPINION, DOUBLE PRECISION"));
  EXPECT_TRUE(on(1, "  CONDITION NUMBER 4.07E+03"));
  EXPECT_TRUE(on(2, "  FEWER THAN 3 CORRECT DIGITS IN THE"));
  EXPECT_TRUE(on(2, "  CURE: THE COLUMNS ARE NEARLY"));
  // And the menu again as it was.
  EXPECT_EQ(menus[3].to_string(), menus[2].to_string());
}

TEST(SuiteSession, AFailedFitIsReportedAndClearsTheFit) {
  // Two identical transformed columns: the zero pivot, and the person stops.
  Project project = demo_project();
  project.columns.insert(project.columns.begin() + 1, project.columns.front());
  SessionRig rig(project);
  // Stopping offers to end the session; Y ends it.
  const SessionRun run = rig.run(suite(), "RNNY");
  ASSERT_FALSE(run.keys_exhausted);
  EXPECT_EQ(run.last_program, "");
  const SharedBlock saved = load_block(rig.block_file);
  EXPECT_EQ(saved.return_code, 5);
  EXPECT_EQ(saved.continue_at, 9340);
  EXPECT_EQ(saved.host_flag, 2);  // the last fit failed with a zero pivot
  const auto menus = run.menus();
  ASSERT_GE(menus.size(), 2u);
  const Screen& last = menus.back();
  EXPECT_TRUE(shows(last, " FIT: THE LAST FIT FAILED (ZERO PIVOT)")) << last.to_string();
  EXPECT_TRUE(shows(last, " TRAMREGR: FAILED, ZERO PIVOT.")) << last.to_string();
  EXPECT_EQ(last.row_text(last.cursor_row - 1).substr(0, 23), "END THE SESSION ? (Y/N)");
}

// The value after " Y (PREDICTED) = " on the screens of a run, in order.
std::vector<float> predictions(const SessionRun& run) {
  const std::string label = " Y (PREDICTED) = ";
  std::vector<float> out;
  const Screen* last = nullptr;
  for (const Screen& s : run.screens) {
    // A menu that fills the screen scrolls by a row at its hand-over.
    if (s.row_text(2).rfind(" TRAMBLEX  -  MAIN MENU", 0) == 0 ||
        s.row_text(1).rfind(" TRAMBLEX  -  MAIN MENU", 0) == 0)
      continue;
    last = &s;
  }
  if (!last) return out;
  for (int r = 1; r <= kRows; ++r) {
    const std::string row = last->row_text(r);
    if (row.rfind(label, 0) == 0) out.push_back(std::stof(row.substr(label.size())));
  }
  return out;
}

TEST(SuiteSession, FitThenTwoPredictionsThenBackInTheMenu) {
  SessionRig rig(demo_project());
  const SessionRun run = rig.run(suite(), "RNP6\n/\n//\nNQ");
  ASSERT_FALSE(run.keys_exhausted);
  EXPECT_EQ(run.last_program, "");

  // ln(CELLS) is fitted as a line in HOURS: at 6 hours, near the 214 measured.
  const std::vector<float> y = predictions(run);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_NEAR(y[0], 214.0f, 214.0f * 0.1f);
  EXPECT_EQ(y[1], y[0]);  // "/" repeats the 6

  const SharedBlock saved = load_block(rig.block_file);
  EXPECT_EQ(saved.return_code, 3);
  EXPECT_EQ(saved.host_value, kForecastProgram);
  EXPECT_EQ(saved.host_flag, 1);  // the fit is still there
  EXPECT_EQ(saved.original_data, rig.session.block.original_data);

  const auto menus = run.menus();
  ASSERT_GE(menus.size(), 3u);
  EXPECT_TRUE(shows(menus.back(), " TRAMFORE: PREDICTION AND PLOT ENDED."))
      << menus.back().to_string();
}

// Y = 1 + 2 X(1) + 3 X(2), exactly: the fit gives it back.
Project plane_project() {
  Project p;
  p.name = "plane.json";
  p.title = "A PLANE";
  p.variables = {"A", "B"};
  p.dependent = "Y";
  p.points = {{0, 0, 1}, {2, 0, 5}, {4, 1, 12}, {6, 1, 16}, {8, 0, 17}, {10, 1, 24}, {5, 2, 17}};
  for (std::size_t i = 0; i < p.points.size(); ++i)
    p.point_places.push_back("data row " + std::to_string(i + 1));
  p.columns = {{"A", "\\1\\M"}, {"B", "\\2\\M"}, {"Y", "\\3\\M"}};
  return p;
}

TEST(SuiteSession, FitThenTwoCurvesWithTheDataPointsThenBackInTheMenu) {
  // G: X(1) on the abscissa, two curves with X(2) = 0 and 1, X from 0 to
  // 10, Y from 0 to 40; F5; D; N; T.
  SessionRig rig(plane_project());
  const SessionRun run = rig.run(suite(), "RNG1\n2\n0\n1\n0\n10\n0\n40\n<F5>xDxNxTQ");
  ASSERT_FALSE(run.keys_exhausted);
  EXPECT_EQ(run.last_program, "");

  std::vector<const Screen*> pictures;
  for (const Screen& s : run.screens) {
    if (s.mode == ScreenMode::kGraphics) pictures.push_back(&s);
  }
  ASSERT_EQ(pictures.size(), 3u);  // curve 1, with the data, curves 1 and 2
  const auto pixel = [](const Screen* s, int x, int y) {
    return s->pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  };
  // At X = 0 curve 1 has Y = 1 (row 178), curve 2 Y = 4 (row 165); at
  // X = 10, 21 (row 87) and 24 (row 73).
  EXPECT_EQ(pixel(pictures[0], 79, 178), 3);
  EXPECT_EQ(pixel(pictures[0], 319, 87), 3);
  EXPECT_EQ(pixel(pictures[0], 80, 165), 0);  // beside the axis at x = 79
  EXPECT_EQ(pixel(pictures[2], 79, 178), 3);
  EXPECT_EQ(pixel(pictures[2], 80, 165), 3);
  EXPECT_EQ(pixel(pictures[2], 319, 73), 3);
  // The data points in colour 2 on the saved picture of curve 1: (2, 5) at
  // (127, 160), (10, 24) at (319, 73); gone again under curve 2.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{127, 160}, {319, 73}}) {
    EXPECT_EQ(pixel(pictures[1], x, y), 2) << x << " " << y;
    EXPECT_EQ(pixel(pictures[1], x, y - 1), 2) << x << " " << y;
    EXPECT_NE(pixel(pictures[2], x, y - 1), 2) << x << " " << y;
  }

  const SharedBlock saved = load_block(rig.block_file);
  EXPECT_EQ(saved.return_code, 3);
  EXPECT_EQ(saved.host_value, kForecastProgram);
  EXPECT_EQ(saved.continue_at, 340);
  EXPECT_EQ(saved.original_data, rig.session.block.original_data);
  const auto menus = run.menus();
  ASSERT_GE(menus.size(), 3u);
  EXPECT_TRUE(shows(menus.back(), " TRAMFORE: PREDICTION AND PLOT ENDED."))
      << menus.back().to_string();
}

TEST(SuiteSession, TheDemoWalkthroughRunsOnTheRealModules) {
  SessionRig rig(demo_project());
  const SessionRun run = rig.run(suite(), read_text(TRAM_DEMO_DIR "/walkthrough.keys"));
  ASSERT_FALSE(run.keys_exhausted);
  EXPECT_EQ(run.last_program, "");
  const auto menus = run.menus();
  ASSERT_EQ(menus.size(), 4u);  // the first, after the fit, after TRAMFORE, after TRAMVIEW
  EXPECT_TRUE(shows(menus[1], " TRAMREGR: SOLVED."));
  EXPECT_TRUE(shows(menus[2], " TRAMFORE: PREDICTION AND PLOT ENDED."));
  EXPECT_TRUE(shows(menus[3], " TRAMVIEW: TRANSFORMED-DATA PLOT SEEN."));
  // 6.5 and 13 hours: the culture grows, beyond the last count at 12.
  bool shown_13 = false;
  for (const Screen& s : run.screens)
    shown_13 = shown_13 || shows(s, " X( 1 ) = ? 13");
  EXPECT_TRUE(shown_13);

  // The plot from 0 to 12 hours and 0 to 3000 cells: the curve starts at
  // the fitted 17.7 or so (row 182) and ends near 2760 above the last count
  // (row 15 or so), with the data points on it after D.
  std::vector<const Screen*> pictures;
  for (const Screen& s : run.screens) {
    if (s.mode == ScreenMode::kGraphics && shows(s, "Press any key to continue..."))
      pictures.push_back(&s);
  }
  ASSERT_GE(pictures.size(), 2u);
  const auto column = [](const Screen& s, int x, int from, int to, int colour) {
    for (int y = from; y <= to; ++y) {
      if (s.pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == colour) return true;
    }
    return false;
  };
  EXPECT_TRUE(shows(*pictures[0], "Plot of"));
  EXPECT_TRUE(column(*pictures[0], 80, 178, 182, 3));
  EXPECT_TRUE(column(*pictures[0], 318, 5, 25, 3));
  EXPECT_TRUE(column(*pictures[1], 319, 13, 17, 2));  // 2760 at 12 hours: row 15
}

TEST(SuiteSession, TheEquationDirectoryWithTheDataPlotThenBackToTheMenu) {
  SessionRig rig(demo_project());
  // A fit, then the directory: the instructions, graphs 1 and 2, the data
  // plot from graph 2, graph 2 again, E; then quit.
  const SessionRun run = rig.run(suite(), "RN<pause>DxxDnEQ");
  ASSERT_FALSE(run.keys_exhausted);

  std::vector<std::string> seen;
  for (const Screen& s : run.screens) {
    if (s.mode != ScreenMode::kGraphics) continue;
    seen.push_back(s.row_text(1).substr(0, 19));
  }
  const std::vector<std::string> expected = {"1/Y = a-b/X     b>0", "1/Y = a-b/X     b<0",
                                             "NORMALIZED       Y ", "1/Y = a-b/X     b<0"};
  EXPECT_EQ(seen, expected);
  // The demo has one independent variable: "X" alone under the axis.
  for (const Screen& s : run.screens) {
    if (s.mode == ScreenMode::kGraphics && s.row_text(2).rfind("DATA PLOT", 0) == 0) {
      EXPECT_EQ(s.row_text(14), std::string(37, ' ') + "X  ");
    }
  }

  // The directory wrote nothing: the fit's return code and data are as
  // TRAMREGR left them.
  const SharedBlock saved = load_block(rig.block_file);
  EXPECT_EQ(saved.return_code, 1);
  EXPECT_EQ(saved.host_value, "TRAMATLS.EXE");
  EXPECT_EQ(saved.host_flag, 1);
  EXPECT_EQ(saved.transformed_data, rig.session.block.transformed_data);

  const auto menus = run.menus();
  ASSERT_GE(menus.size(), 3u);
  EXPECT_TRUE(shows(menus.back(), "TRAMATLS: EQUATION DIRECTORY CLOSED."))
      << menus.back().to_string();
  EXPECT_TRUE(shows(menus.back(), "FIT: R = ")) << menus.back().to_string();
}

// The demo's files in a folder of the test's, with the printer answer
// given; the project file's name.
std::string demo_files(const host_test::TempFolder& dir, const std::string& printer) {
  nlohmann::ordered_json project =
      nlohmann::ordered_json::parse(read_text(TRAM_DEMO_DIR "/growth.json"));
  project["printer"] = printer;
  host_test::write_text(dir / "growth.json", project.dump());
  host_test::write_text(dir / "growth.csv", read_text(TRAM_DEMO_DIR "/growth.csv"));
  return (dir / "growth.json").string();
}

// Without --printer what TRAMFORE prints goes to printer.prn in the work
// folder, appended session after session, with its text beside it and a
// line at the end that says where both are.
TEST(SuiteSession, ThePrintedPredictionsAreKeptInTheWorkFolder) {
  host_test::TempFolder dir;
  ASSERT_EQ(::setenv(kDateVariable, "03-14-1986", 1), 0);
  const std::string project = demo_files(dir, "Y");
  host_test::write_text(dir / "keys", "RNP6.5\n//\nNQ");
  const std::vector<std::string> args = {project, "--keys", (dir / "keys").string()};
  const auto first = host_test::run_tramblex(args, register_modules);
  ASSERT_EQ(first.status, 0) << first.err;
  const fs::path work = dir / "growth.work";
  const std::string bytes = read_text(work / "printer.prn");
  EXPECT_NE(bytes.find("PREDICTED Y =  269.8677 \r\n"), std::string::npos) << bytes;
  EXPECT_EQ(read_text(work / "printer.txt"), printer_text(bytes));
  EXPECT_EQ(first.out, "the printed predictions: " + (work / "printer.prn").string() +
                           ", as text in " + (work / "printer.txt").string() + "\n");

  // The next session adds its table, and the text follows.
  const auto second = host_test::run_tramblex(args, register_modules);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(read_text(work / "printer.prn"), bytes + bytes);
  EXPECT_EQ(read_text(work / "printer.txt"), printer_text(bytes + bytes));

  // --printer names the file itself: no text beside it, nothing said.
  std::vector<std::string> named = args;
  named.insert(named.end(), {"--printer", (dir / "mine.prn").string()});
  const auto own = host_test::run_tramblex(named, register_modules);
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(read_text(dir / "mine.prn"), bytes);
  EXPECT_FALSE(fs::exists(dir / "mine.txt"));
  EXPECT_EQ(own.out, "");
  EXPECT_EQ(read_text(work / "printer.prn"), bytes + bytes);

  // No printer wanted: no file, nothing said.
  host_test::TempFolder quiet;
  const auto none = host_test::run_tramblex(
      {demo_files(quiet, "N"), "--keys", (dir / "keys").string()}, register_modules);
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_FALSE(fs::exists(quiet / "growth.work" / "printer.prn"));
  EXPECT_EQ(none.out, "");
}

// The text of the last screen dump in a folder, its rows without the
// blanks at their ends.
std::string dump_text(const fs::path& file) {
  std::string text;
  std::istringstream rows(file.empty() ? std::string() : read_text(file));
  for (std::string row; std::getline(rows, row);)
    text += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
  return text;
}

std::string last_dump(const fs::path& dumps) {
  std::string last;
  for (const auto& e : fs::directory_iterator(dumps)) {
    if (e.path().extension() == ".txt" && e.path().string() > last) last = e.path().string();
  }
  return dump_text(last);
}

// A session of the same project (same file, same data) starts with the fit
// the last one left, and says so; until the next fit, which is this
// session's own. A changed project, or `prepare`, starts afresh.
TEST(SuiteSession, ASessionOfTheSameProjectKeepsTheEarlierFit) {
  host_test::TempFolder dir;
  const std::string project = demo_files(dir, "N");
  const auto session = [&](const std::string& keys, std::vector<std::string> extra = {}) {
    host_test::write_text(dir / "keys", keys);
    fs::remove_all(dir / "dumps");
    std::vector<std::string> args = {project, "--keys", (dir / "keys").string(), "--dump",
                                     (dir / "dumps").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = host_test::run_tramblex(args, register_modules);
    EXPECT_EQ(run.status, 0) << run.err;
    return last_dump(dir / "dumps");
  };
  const std::string kept = "      KEPT FROM AN EARLIER SESSION";
  std::string menu = session("RNQ");
  EXPECT_NE(menu.find(" FIT: R = 0.9999118 (WITH INTERCEPT)"), std::string::npos) << menu;
  EXPECT_EQ(menu.find(kept), std::string::npos) << menu;

  // The next session: the fit and its equation at once, and P predicts
  // without asking for a fit.
  menu = session("P6.5\n//\nNQ");
  EXPECT_NE(menu.find(" FIT: R = 0.9999118 (WITH INTERCEPT)\n" + kept +
                      "\n R\u00b2 = 0.9998  ACCURACY: ABOUT 7 DIGITS\n    LN(CELLS) =\n"),
            std::string::npos)
      << menu;
  EXPECT_NE(menu.find(" TRAMFORE: PREDICTION AND PLOT ENDED."), std::string::npos) << menu;
  EXPECT_EQ(read_text(dir / "keys").find('R'), std::string::npos);  // no fit made here
  const SharedBlock after = load_block(dir / "growth.work" / "block.json");
  EXPECT_EQ(after.host_flag, 1);
  EXPECT_EQ(after.intercept_choice, "N");
  EXPECT_EQ(after.correlation_r, 0.9999118f);

  // A fit made in this session is its own, here through the origin.
  menu = session("RZQ");
  EXPECT_NE(menu.find("(ZERO INTERCEPT)"), std::string::npos) << menu;
  EXPECT_EQ(menu.find(kept), std::string::npos) << menu;
  menu = session("Q");
  EXPECT_NE(menu.find("(ZERO INTERCEPT)\n" + kept), std::string::npos) << menu;

  // One value of the data changed: the fit is not the project's any more.
  std::string csv = read_text(dir / "growth.csv");
  csv.replace(csv.find("17.7"), 4, "17.8");
  host_test::write_text(dir / "growth.csv", csv);
  menu = session("Q");
  EXPECT_NE(menu.find(" FIT: NONE YET"), std::string::npos) << menu;
  EXPECT_EQ(menu.find(kept), std::string::npos) << menu;

  // Nor after the project file changed, by a blank even.
  session("RNQ");
  host_test::write_text(dir / "growth.json", read_text(dir / "growth.json") + " ");
  EXPECT_NE(session("Q").find(" FIT: NONE YET"), std::string::npos);

  // prepare starts afresh whatever the work folder holds.
  session("RNQ");
  const auto prepared = host_test::run_tramblex({"prepare", project});
  ASSERT_EQ(prepared.status, 0) << prepared.err;
  EXPECT_EQ(load_block(dir / "growth.work" / "block.json").host_flag, 0);
}

// The texts of every screen dump in a folder, in order, as last_dump's.
std::vector<std::string> dumps_of(const fs::path& dumps) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dumps))
    if (e.path().extension() == ".txt") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const std::string& f : files)
    out.push_back(dump_text(f));
  return out;
}

// F: the forms of the demo's data ranked, a page at a time; rank 3 chosen
// is written beside the project and becomes the session's, which TRAMREGR
// then fits to the ranking's own coefficients, its equation on the menu.
TEST(SuiteSession, TheFormChosenOnFIsTheProjectThatIsFitted) {
  host_test::TempFolder dir;
  const std::string project = demo_files(dir, "N");
  // The file the menu must not take: the name after it is.
  host_test::write_text(dir / "growth-rank3.json", "taken");
  const Ranking ranking = rank_forms(ranking_data(load_project(project)));
  ASSERT_GE(ranking.candidates.size(), 19u);
  const RankedCandidate& third = ranking.candidates[2];

  // F, Enter for the second page, 99 (no such rank), 3; any key; R, N;
  // E and a key; Q.
  host_test::write_text(dir / "keys", "F\n99\n3\n RNE Q");
  const auto run = host_test::run_tramblex(
      {project, "--keys", (dir / "keys").string(), "--dump", (dir / "dumps").string()},
      register_modules);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> dumps = dumps_of(dir / "dumps");
  const auto first_with = [&](const std::string& text) {
    for (std::size_t i = 0; i < dumps.size(); ++i)
      if (dumps[i].find(text) != std::string::npos) return i;
    return dumps.size();
  };
  const std::size_t page1 = first_with(" FORMS BY RAW-UNIT DEVIATION (1 OF 2)");
  ASSERT_LT(page1, dumps.size());
  // One row a form: its rank, its raw-unit deviation, its right side.
  const std::string& list = dumps[page1];
  EXPECT_NE(list.find(" RANK RAW SD  CELLS =\n"), std::string::npos) << list;
  const std::string row3 = "    3  " + raw_number(third.raw.residual_standard_deviation, 4) + "  " +
                           third.equation.text.substr(8, 10);
  EXPECT_NE(list.find(row3), std::string::npos) << row3 << "\n" << list;
  EXPECT_NE(list.find("\n   18  "), std::string::npos) << list;
  EXPECT_EQ(list.find("\n   19  "), std::string::npos) << list;
  EXPECT_LT(first_with(" FORMS BY RAW-UNIT DEVIATION (2 OF 2)"), dumps.size());
  EXPECT_LT(first_with(" INVALID ANSWER ... TRY AGAIN!"), dumps.size());
  EXPECT_LT(first_with(" THE FORM OF RANK 3\n"), dumps.size());

  // Written beside the project under a name that overwrote nothing.
  EXPECT_EQ(read_text(dir / "growth-rank3.json"), "taken");
  const Project written = load_project(dir / "growth-rank3-2.json");
  ASSERT_EQ(written.columns.size(), 2u);
  EXPECT_EQ(written.columns[0].expression, third.form.terms[0]);
  EXPECT_EQ(written.columns[1].expression, third.form.dependent);
  EXPECT_EQ(written.data_file, dir / "growth.csv");

  // The session's fit is the ranked form's, coefficient for coefficient.
  const SharedBlock after = load_block(dir / "growth.work" / "block.json");
  EXPECT_EQ(after.host_flag, 1);
  EXPECT_EQ(after.coefficients, third.fit.coefficients);
  EXPECT_EQ(after.correlation_r, third.fit.correlation_r);
  const std::string menu = last_dump(dir / "dumps");
  EXPECT_NE(menu.find(" TRAMREGR: SOLVED."), std::string::npos) << menu;
  EXPECT_NE(menu.find("    1/CELLS =\n"), std::string::npos) << menu;
  // E: the equation in Y's own units first, as the ranking wrote it.
  const std::string& equation = dumps[first_with(" THE FITTED EQUATION")];
  EXPECT_NE(equation.find(" IN Y'S OWN UNITS:\n  " + third.equation.text.substr(0, 30)),
            std::string::npos)
      << equation;
}

}  // namespace
}  // namespace tram
