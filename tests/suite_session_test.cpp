// Whole sessions with the real modules on the built-in demo project: the
// menu, a fit by TRAMREGR, predictions by TRAMFORE, the plot of TRAMVIEW,
// the equation directory of TRAMATLS, and back to the menu.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/number_format.h"
#include "host/demo_project.h"
#include "host/modules.h"
#include "tests/host_rig.h"

namespace tram {
namespace {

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
    if (s.row_text(2).rfind(" TRAMBLEX  -  MAIN MENU", 0) == 0) continue;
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

}  // namespace
}  // namespace tram
