// A whole session with the real modules: the menu, a fit by TRAMREGR, the
// plot of TRAMVIEW and back to the menu, on the built-in demo project.
#include <cmath>

#include <gtest/gtest.h>

#include "common/number_format.h"
#include "host/demo_project.h"
#include "host/modules.h"
#include "tests/host_rig.h"

namespace tram {
namespace {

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

}  // namespace
}  // namespace tram
