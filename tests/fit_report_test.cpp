// The fit as the main program reports it: the fit line, and the fitted
// equation laid out on the screen row for row as TRAMREGR shows it.
#include "host/fit_report.h"

#include <gtest/gtest.h>

#include "host/demo_project.h"
#include "host/session.h"
#include "regress/tramregr.h"
#include "tests/host_rig.h"

namespace tram {
namespace {

using host_test::SessionRig;

std::vector<std::string> flat(const std::vector<ScreenRows>& lines) {
  std::vector<std::string> rows;
  for (const ScreenRows& line : lines)
    rows.insert(rows.end(), line.begin(), line.end());
  return rows;
}

std::string padded(std::string row) {
  row.resize(kColumns, ' ');
  return row;
}

TEST(EquationLines, AsTheSolutionScreenShowsThem) {
  // A project of three variables whose fit has a negative coefficient.
  Project three;
  three.name = "three.json";
  three.title = "THREE";
  three.variables = {"A", "B", "C"};
  three.dependent = "Y";
  for (int i = 0; i < 9; ++i) {
    const float a = 1.0f + static_cast<float>(i % 3);
    const float b = 2.0f + static_cast<float>(i / 3);
    const float c = static_cast<float>((i * 7) % 5);
    three.points.push_back({a, b, c, 2.0f + 1.5f * a - 0.75f * b + 0.3f * c + 0.01f * (i % 2)});
    three.point_places.push_back("data row " + std::to_string(i + 1));
  }
  three.columns = {{"A", "\\1\\M"}, {"B", "\\2\\M"}, {"C", "\\3\\M"}, {"Y", "\\4\\M"}};
  // Labels that do not fit the rest of a row: one moves to the next row,
  // one runs on into a third, the dependent one leaves its row to the blanks
  // before it and runs on.
  Project long_labels = three;
  long_labels.columns[0].label = std::string(30, 'L');
  long_labels.columns[1].label = std::string(50, 'M');
  long_labels.columns[3].label = std::string(70, 'D');

  struct Case {
    const char* name;
    Project project;
    const char* intercept_key;
    std::size_t rows;  // of the equation, counted on the screen
  };
  const Case cases[] = {
      {"the demo", demo_project(), "N", 3},
      {"the demo through the origin", demo_project(), "Z", 2},
      {"three variables", three, "n", 5},
      {"three variables through the origin", three, "z", 4},
      {"long labels", long_labels, "N", 3 + 1 + 2 + 3 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SessionRig rig(c.project);
    const ScriptedRun run =
        run_scripted(run_tramregr, rig.session.block, c.intercept_key, rig.drives);
    ASSERT_EQ(run.block.return_code, kReturnSolved) << run.last().to_string();
    const ColumnTexts labels =
        load_labels(rig.drives, run.block.drive_letter, run.block.variable_count);
    const std::vector<std::string> rows = flat(equation_lines(run.block, labels));
    ASSERT_EQ(rows.size(), c.rows);
    const Screen shown = run.last();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(padded(rows[r]), shown.row_text(6 + static_cast<int>(r))) << "row " << 6 + r;
    }
  }
}

TEST(EquationLines, TermsInTheirStandardForm) {
  ColumnTexts labels;
  labels[1] = "X1";
  labels[2] = "X2";
  labels[3] = "Y";
  SharedBlock b = SharedBlock::sized(3, 2, 1);
  b.coefficients = {2.5f, -1.25f, 0.0f};
  b.intercept_choice = "N";
  EXPECT_EQ(
      flat(equation_lines(b, labels)),
      (std::vector<std::string>{"    Y = ", "        2.5 ", "      -1.25 *X1", "      + 0 *X2"}));
  // Through the origin: no "+" and no blank before the first term.
  b.coefficients = {-3.0f, 1E+20f, 99.0f};
  b.intercept_choice = "Z";
  EXPECT_EQ(flat(equation_lines(b, labels)),
            (std::vector<std::string>{"    Y = ", "      -3 *X1", "      + 1E+20 *X2"}));
}

std::vector<ScreenRows> sample_lines() {
  return {{"    Y = "}, {"        1 "}, {"      + 2 *A"}, {"      + 3 *", "BB"}, {"      + 4 *C"}};
}

TEST(EquationExcerpt, WholeLinesAndWhatIsLeftOut) {
  struct Case {
    int rows;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {6, {"    Y = ", "        1 ", "      + 2 *A", "      + 3 *", "BB", "      + 4 *C"}},
      {9, {"    Y = ", "        1 ", "      + 2 *A", "      + 3 *", "BB", "      + 4 *C"}},
      {5, {"    Y = ", "        1 ", "      + 2 *A", "      ... 2 MORE TERMS: PRESS E"}},
      // The line of two rows is not cut: it goes with the rest.
      {4, {"    Y = ", "        1 ", "      + 2 *A", "      ... 2 MORE TERMS: PRESS E"}},
      {3, {"    Y = ", "        1 ", "      ... 3 MORE TERMS: PRESS E"}},
      {2, {"    Y = ", "      ... 4 MORE TERMS: PRESS E"}},
      {1, {"    THE EQUATION: PRESS E"}},
      {0, {}},
      {-3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(equation_excerpt(sample_lines(), c.rows), c.expected);
  }
  const std::vector<ScreenRows> one_left = {{"    Y = "}, {"        1 "}, {"      + 3 *", "BB"}};
  EXPECT_EQ(equation_excerpt(one_left, 3),
            (std::vector<std::string>{"    Y = ", "        1 ", "      ... 1 MORE TERM: PRESS E"}));
}

TEST(EquationPages, EveryRowOnceAndNoLineSplit) {
  EXPECT_EQ(equation_pages(sample_lines(), 3),
            (std::vector<std::vector<std::string>>{{"    Y = ", "        1 ", "      + 2 *A"},
                                                   {"      + 3 *", "BB", "      + 4 *C"}}));
  EXPECT_EQ(equation_pages(sample_lines(), 4),
            (std::vector<std::vector<std::string>>{{"    Y = ", "        1 ", "      + 2 *A"},
                                                   {"      + 3 *", "BB", "      + 4 *C"}}));
  EXPECT_EQ(equation_pages(sample_lines(), 20).size(), 1u);
  // A line longer than a page runs on to the next.
  EXPECT_EQ(equation_pages({{"a", "b", "c"}}, 2),
            (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}}));
}

TEST(FitLine, SaysWhetherAFitExistsOrWhyTheLastFailed) {
  struct Case {
    int host_flag;
    const char* intercept;
    std::string text;
    bool failure;
  };
  const Case cases[] = {
      {kFitNone, "", " FIT: NONE YET", false},
      {kFitExists, "N", " FIT: R = 0.75 (WITH INTERCEPT)", false},
      {kFitExists, "n", " FIT: R = 0.75 (WITH INTERCEPT)", false},
      {kFitExists, "Z", " FIT: R = 0.75 (ZERO INTERCEPT)", false},
      {kFitFailedZeroPivot, "N", " FIT: THE LAST FIT FAILED (ZERO PIVOT)", true},
      {kFitFailedRAboveOne, "Z", " FIT: THE LAST FIT FAILED (R ABOVE 1)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SharedBlock b = SharedBlock::sized(2, 1, 1);
    b.host_flag = static_cast<std::int16_t>(c.host_flag);
    b.intercept_choice = c.intercept;
    b.correlation_r = 0.75f;
    const FitLine line = fit_line(b);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.failure, c.failure);
  }
}

}  // namespace
}  // namespace tram
