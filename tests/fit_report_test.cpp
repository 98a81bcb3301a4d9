// The fit as the main program reports it: the fit line, and the fitted
// equation laid out on the screen row for row as TRAMREGR shows it.
#include "host/fit_report.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "host/demo_project.h"
#include "host/fit_summary.h"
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

// The project of tests/data/collinear.csv: two nearly equal columns.
Project collinear_project() {
  Project p;
  p.name = "collinear.json";
  p.title = "COLLINEAR";
  p.variables = {"X1", "X2"};
  p.dependent = "Y";
  read_csv_points(host_test::read_text(TRAM_TEST_DATA "/collinear.csv"), "collinear.csv", p);
  p.columns = {{"X1", "\\1\\M"}, {"X2", "\\2\\M"}, {"Y", "\\3\\M"}};
  return p;
}

// The block as TRAMREGR hands it over after a fit.
SharedBlock fitted(const Project& project, const char* intercept_key) {
  const SessionRig rig(project);
  return run_scripted(run_tramregr, rig.session.block, intercept_key, rig.drives).block;
}

// The block's fit judged on the project's own numbers, as the menu judges
// it while a fit exists.
BlockJudgement judged(SharedBlock block, const DataSet& data) {
  block.host_flag = kFitExists;
  const std::optional<BlockJudgement> j = judge_block_fit(block, data);
  if (!j) throw std::logic_error("no judgement");
  return *j;
}

TEST(AccuracyLine, TellsRSquaredAndHowManyDigitsOfTheFitAreRight) {
  const DataSet demo = analysis_data(demo_project());
  Project twice = demo_project();
  twice.columns.insert(twice.columns.begin(), twice.columns.front());
  SharedBlock demo_off = fitted(demo_project(), "N");
  demo_off.coefficient(2) *= 1.02f;  // a slope 2 % off: under 2 digits
  SharedBlock far_off = fitted(demo_project(), "N");
  far_off.coefficient(2) *= 3.0f;
  // Dependent columns: a made-up fit, which TRAMREGR would refuse.
  SharedBlock dependent = SessionRig(twice).session.block;
  dependent.coefficients = {1.0f, 0.5f, 0.5f};
  dependent.intercept_choice = "N";
  // A point whose value has no number in double: no second opinion.
  DataSet no_number = demo;
  no_number.points[2][1] = NAN;
  SharedBlock r_not_a_number = fitted(demo_project(), "N");
  r_not_a_number.correlation_r = NAN;
  struct Case {
    const char* name;
    SharedBlock block;
    DataSet data;
    std::string text;
    bool failure;
  };
  const Case cases[] = {
      {"the demo", fitted(demo_project(), "N"), demo, " R\xFD = 0.9998  ACCURACY: ABOUT 7 DIGITS",
       false},
      {"the demo through the origin", fitted(demo_project(), "Z"), demo,
       " R\xFD = 0.9265  ACCURACY: ABOUT 7 DIGITS", false},
      {"nearly collinear columns", fitted(collinear_project(), "N"),
       analysis_data(collinear_project()), " R\xFD = 1.0000  ACCURACY: ONLY 1 DIGIT!", true},
      {"a slope 2 % off", demo_off, demo, " R\xFD = 0.9998  ACCURACY: ONLY 1 DIGIT!", true},
      {"a slope three times too large", far_off, demo, " R\xFD = 0.9998  ACCURACY: UNDER 1 DIGIT!",
       true},
      {"dependent columns", dependent, analysis_data(twice), " R\xFD = 0.9998  ACCURACY: NONE!",
       true},
      {"a value that is no number in double", fitted(demo_project(), "N"), no_number,
       " ACCURACY: NOT KNOWN", false},
      {"R that is not a number", r_not_a_number, demo, " R\xFD = 0.9998  ACCURACY: NOT KNOWN",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FitLine line = accuracy_line(judged(c.block, c.data));
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.failure, c.failure);
    EXPECT_LE(line.text.size(), 39u);
  }
}

TEST(AccuracyLine, ReportsDigitsRoundedDown) {
  for (const auto& [digits, reported] :
       {std::pair{6.99, 6.9}, {7.0, 7.0}, {2.96, 2.9}, {0.04, 0.0}, {15.0, 15.0}}) {
    EXPECT_DOUBLE_EQ(reported_digits(digits), reported) << digits;
  }
}

// The summary's rows stay inside the screen, whatever the labels and the
// messages; a block moves to the next page whole.
TEST(Summary, RowsFitTheScreenAndBlocksStayWhole) {
  Project twice = demo_project();
  twice.columns.insert(twice.columns.begin(), twice.columns.front());
  twice.columns[0].label = std::string(70, 'L');
  SharedBlock dependent = SessionRig(twice).session.block;
  dependent.coefficients = {1.0f, 0.5f, 0.5f};
  dependent.intercept_choice = "N";
  const DataSet data = analysis_data(twice);
  const BlockJudgement j = judged(dependent, data);
  ColumnTexts labels;
  for (std::size_t k = 0; k < twice.columns.size(); ++k)
    labels[k + 1] = twice.columns[k].label;
  const std::vector<SummaryBlock> blocks = summary_blocks(j, data, labels);
  ASSERT_FALSE(blocks.empty());
  bool warned = false;
  for (const SummaryBlock& b : blocks) {
    for (const SummaryRow& row : b) {
      EXPECT_LE(row.text.size(), 39u) << row.text;
      warned = warned || row.kind == SummaryKind::kWarning;
    }
  }
  EXPECT_TRUE(warned);
  EXPECT_EQ(blocks.front().front().text, " COEFFICIENTS OF LN(CELLS)");
  EXPECT_EQ(blocks.front().front().kind, SummaryKind::kHeading);
  EXPECT_EQ(blocks.back().back().kind, SummaryKind::kText);  // the cure
  EXPECT_EQ(blocks.back().back().text.find("  "), 0u);

  // Blocks of 3, 4 and 2 rows on pages of 6: the 4 do not fit after the 3.
  const std::vector<SummaryBlock> sized = {SummaryBlock(3, {"A"}), SummaryBlock(4, {"B"}),
                                           SummaryBlock(2, {"C"})};
  const auto pages = summary_pages(sized, 6);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), 3u);
  EXPECT_EQ(pages[1].size(), 6u);
  EXPECT_EQ(warning_line(j)->text, " ! DEPENDENT COLUMNS: PRESS S");
  EXPECT_TRUE(warning_line(j)->failure);
}

}  // namespace
}  // namespace tram
