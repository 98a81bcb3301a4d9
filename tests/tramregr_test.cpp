/*
 * Runs run_tramregr, a least-squares fit with a keyboard dialogue, on small data sets and checks
 * the screens it draws and the block it hands back. A typical test builds a SharedBlock with
 * make_block, the Regr fixture writes matching column labels into the folder mapped as drive B,
 * and run_scripted feeds the keys. Keys are used in order: the first accepted one answers the
 * intercept question, and when the fit fails or R comes out above 1 a later one answers the
 * continue question. expect_carried then compares the fields the module must leave alone. The last
 * test starts the built program as a process of its own and checks the files it leaves.
 */
#include "regress/tramregr.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/temp_folder.h"

#include "common/shared_block.h"
#include "common/state_file.h"
#include "tests/support/test_doubles.h"

namespace tram {
namespace {

namespace fs = std::filesystem;

// Shown from screen row 2 on, so the four texts fill rows 2 to 5. Tests that only need to know
// which failure occurred compare row 2 with the first entry.
const char* const kZeroPivotRows[] = {
    "BECAUSE OF A ZERO PIVOT, THIS SET OF",
    "EQUATIONS CANNOT BE SOLVED BY THE GAUSS-",
    "JORDAN METHOD. CHECK YOUR DATA AND BE",
    "SURE IT IS NOT ALL PROPORTIONAL.",
};

// Only blanks at the end go; leading blanks stay, because the layouts under test depend on them. A
// text of nothing but blanks becomes empty, which is why the expected rows write "" for an empty
// line.
std::string trimmed(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Row `row` of a screen without its trailing blanks.
std::string row(const Screen& screen, int r) {
  return trimmed(screen.row_text(r));
}

// Rows first..last, each without trailing blanks.
std::vector<std::string> rows(const Screen& screen, int first, int last) {
  // Both ends are included and rows count from 1, so rows(s, 1, 12) gives twelve entries. An
  // expected list must therefore have exactly last - first + 1 entries.
  std::vector<std::string> out;
  for (int r = first; r <= last; ++r)
    out.push_back(row(screen, r));
  return out;
}

// A block with independent columns `xs` (columns 1..), the dependent `y`
// (column NV) and some values in the fields the module must only carry.
SharedBlock make_block(const std::vector<std::vector<float>>& xs, const std::vector<float>& y) {
  // The dependent variable takes one more column than xs has, so an empty xs still gives a block
  // with one column, Y. The number of points comes from y alone, and each column in xs must have
  // at least that many values.
  const int nv = static_cast<int>(xs.size()) + 1;
  const int n = static_cast<int>(y.size());
  SharedBlock b = SharedBlock::sized(nv, 2, n);
  for (int i = 1; i <= n; ++i) {
    for (int c = 1; c < nv; ++c) {
      // The block's accessors count columns and points from 1 while the vectors count from 0,
      // hence the two subtractions.
      b.transformed(c, i) = xs[static_cast<std::size_t>(c) - 1][static_cast<std::size_t>(i) - 1];
    }
    b.transformed(nv, i) = y[static_cast<std::size_t>(i) - 1];
    b.original(1, i) = static_cast<float>(i);
    b.original(3, i) = -static_cast<float>(i);
    // A value no fit here produces, so a test can tell fitted values set to 0 by a failed run from
    // ones that were never written.
    b.fitted(i) = 99.0f;
  }
  // Recognisable starting values 10, 20, 30 and so on. A zero-intercept fit leaves the last
  // element alone, so the 20 or 30 at the end of the expected coefficients comes from here.
  for (int k = 1; k <= nv; ++k)
    b.coefficient(k) = 10.0f * static_cast<float>(k);
  // These starting values differ from the results the tests expect, so a field that was not
  // written shows up. For example, continue_at starts at 340 and must end as 0 or 9340, and
  // return_code starts at 3 and must end as 1, 2 or 5.
  b.correlation_r = 0.25f;
  b.term_count = 7;
  b.continue_at = 340;
  b.return_code = 3;
  b.printer_answer = "N";
  b.intercept_choice = "?";
  b.host_value = "LAST PROJECT";
  b.host_flag = -4;
  b.host_extra = nlohmann::ordered_json::array({1, "two"});
  return b;
}

// What the module must hand back as it found it, on every path.
void expect_carried(const SharedBlock& before, const SharedBlock& after) {
  // Fields the module may change are absent here: return code, continue_at, term count, intercept
  // answer and R. Each test checks those itself where they matter.
  EXPECT_EQ(after.variable_count, before.variable_count);
  EXPECT_EQ(after.point_count, before.point_count);
  EXPECT_EQ(after.independent_count, before.independent_count);
  EXPECT_EQ(after.drive_letter, before.drive_letter);
  EXPECT_EQ(after.transformed_data, before.transformed_data);
  EXPECT_EQ(after.original_data, before.original_data);
  EXPECT_EQ(after.printer_answer, before.printer_answer);
  EXPECT_EQ(after.host_value, before.host_value);
  EXPECT_EQ(after.host_flag, before.host_flag);
  EXPECT_EQ(after.host_extra, before.host_extra);
  // Only the sizes are compared, since a successful fit replaces the values. The vectors must
  // neither grow nor shrink, even when a zero intercept leaves one coefficient unused.
  EXPECT_EQ(after.coefficients.size(), before.coefficients.size());
  EXPECT_EQ(after.fitted_values.size(), before.fitted_values.size());
}

// The labels X1, X2, ... and Y for the columns, on drive B; the file ends
// with record 20+NV, so a read of any later record fails the run.
class Regr : public ::testing::Test {
 protected:
  void SetUp() override { drives_.map('B', dir_); }

  void labels(const std::vector<std::string>& names) {
    // Twenty empty records come first, so the label of column k is record 20 + k: with two
    // columns, X1 is record 21 and Y is record 22.
    std::vector<std::string> texts(20);
    texts.insert(texts.end(), names.begin(), names.end());
    write_state_file(dir_ / kStateFileName, texts);
  }
  void labels_for(const SharedBlock& b) {
    std::vector<std::string> names;
    for (int k = 1; k < b.variable_count; ++k)
      names.push_back("X" + std::to_string(k));
    // Y is the label of the last column, after the X names. A block with one column gets just Y,
    // which the case without an independent variable relies on.
    if (b.variable_count > 0) names.push_back("Y");
    labels(names);
  }

  // Writes the labels before the run because the module reads them from drive B. A test that needs
  // other labels, or none, has to call run_scripted directly, since this would overwrite the file.
  ScriptedRun run(const SharedBlock& b, const std::string& keys) {
    labels_for(b);
    return run_scripted(run_tramregr, b, keys, drives_);
  }

  // Must be declared before dir_, which is initialised from it; members are initialised in the
  // order of declaration.
  testing_support::TempFolder temp_;
  const fs::path dir_ = temp_.path();
  DriveMap drives_;
};

// y = 2.5 - 1.25 x: every step of the fit is exact.
SharedBlock exact_fit() {
  return make_block({{1, 2, 3, 4}}, {1.25f, 0, -1.25f, -2.5f});
}

// Screen 0 is the state while the module waits for its first key, so the answer N has no effect on
// it yet.
TEST_F(Regr, StartScreenAndInterceptQuestion) {
  const ScriptedRun r = run(exact_fit(), "N");
  ASSERT_GE(r.screens.size(), 1u);
  const Screen& s = r.screens[0];
  EXPECT_EQ(rows(s, 1, 12),
            (std::vector<std::string>{"", " EQUATION SOLUTION:", "", "", "", "", "", "", "", "",
                                      "DO YOU WANT A ZERO OR NON-ZERO INTERCEPT", "(Z/N) ?"}));
  EXPECT_EQ(s.cell_at(2, 2).fg, 10);
  EXPECT_EQ(s.border, 0);
}

// Each refused key puts the next question seven rows lower: 11, 18, then 25. With 24 rows on the
// screen, the third question and the line below it need a scroll of three rows, which brings it to
// row 22 and the second one to row 15.
TEST_F(Regr, InvalidInterceptKeyEchoesAndAsksAgainBelow) {
  const ScriptedRun r = run(exact_fit(), "x<F5>N");
  // Has to stop the test on a mismatch, because the screens are indexed below.
  ASSERT_EQ(r.screens.size(), 4u);  // three keys and the hand-over
  const Screen& s = r.screens[1];
  EXPECT_EQ(rows(s, 11, 19),
            (std::vector<std::string>{"DO YOU WANT A ZERO OR NON-ZERO INTERCEPT", "(Z/N) ?",
                                      "              x", "", "INVALID ANSWER ... TRY AGAIN!", "",
                                      "", "DO YOU WANT A ZERO OR NON-ZERO INTERCEPT", "(Z/N) ?"}));
  // Three colours are told apart here: 6 for the echoed key, 4 for the message and 10 for normal
  // text.
  EXPECT_EQ(s.cell_at(13, 15).fg, 6);
  EXPECT_EQ(s.cell_at(15, 1).fg, 4);
  // Normal colour again for the question after the message.
  EXPECT_EQ(s.cell_at(18, 1).fg, 10);
  // A key without a character echoes nothing and is refused as well; the
  // third question no longer fits, so the screen has moved up three rows.
  EXPECT_EQ(rows(r.screens[2], 15, 24),
            (std::vector<std::string>{"DO YOU WANT A ZERO OR NON-ZERO INTERCEPT", "(Z/N) ?", "", "",
                                      "INVALID ANSWER ... TRY AGAIN!", "", "",
                                      "DO YOU WANT A ZERO OR NON-ZERO INTERCEPT", "(Z/N) ?", ""}));
  EXPECT_EQ(r.block.return_code, 1);
  EXPECT_EQ(r.block.intercept_choice, "N");
}

// The points (1, 1.25), (2, 0), (3, -1.25) and (4, -2.5) lie on the line without any rounding, so
// coefficients, fitted values and R can be compared for equality instead of within a tolerance.
TEST_F(Regr, ExactFitWithIntercept) {
  const SharedBlock before = exact_fit();
  const ScriptedRun r = run(before, "N");
  EXPECT_EQ(r.next_program, "TRAMBLEX.EXE");
  const Screen s = r.last();
  EXPECT_EQ(rows(s, 1, 14), (std::vector<std::string>{"", " SOLUTION:", "", "", "", "    Y =",
                                                      "        2.5", "      -1.25 *X1", "", "", "",
                                                      "", "CORRELATION COEFFICIENT (R) =  1", ""}));
  // " " at column 7, the sign position at 8, the number at 9; the "-" at 7.
  EXPECT_EQ(s.row_text(6).substr(4, 4), "Y = ");
  EXPECT_EQ(s.row_text(7).substr(6, 3), "  2");
  EXPECT_EQ(s.row_text(8).substr(6, 1), "-");
  EXPECT_EQ(s.cell_at(13, 1).fg, 10);
  EXPECT_EQ(r.block.return_code, 1);
  EXPECT_EQ(r.block.continue_at, 0);
  // With an intercept, the constant comes first and the factors of the X columns follow.
  EXPECT_EQ(r.block.coefficients, (std::vector<float>{2.5f, -1.25f}));
  // Columns are indexed by their number, so index 2 is the Y column of this two-column block. A
  // perfect fit must return exactly those values.
  EXPECT_EQ(r.block.fitted_values, before.transformed_data[2]);
  EXPECT_EQ(r.block.correlation_r, 1.0f);
  EXPECT_EQ(r.block.intercept_choice, "N");
  // An intercept leaves the term count as it was; only the zero-intercept answer lowers it.
  EXPECT_EQ(r.block.term_count, before.term_count);
  expect_carried(before, r.block);
}

// Compares the equation line by line. The first printed term never shows a plus, later ones show
// "+ " or a minus, and a solution of a single term has one empty line before the correlation
// instead of four.
TEST_F(Regr, SolutionLayouts) {
  struct Case {
    const char* name;
    SharedBlock block;
    const char* keys;
    std::vector<std::string> rows;  // from row 6
    std::vector<float> coefficients;
  };
  // The data give whole-number answers. In the first case y equals x1, so the intercept and the
  // factor of x2 are exactly 0; in the third, y = -2 x1 + 3 x2, for example -2 * 1 + 3 * 2 = 4 at
  // the last point.
  const Case cases[] = {
      {"a coefficient of exactly 0 has a plus",
       make_block({{1, 2, 3, 4}, {1, -1, -1, 1}}, {1, 2, 3, 4}),
       "n",
       {"    Y =", "        0", "      + 1 *X1", "      + 0 *X2", "", "", "", "",
        "CORRELATION COEFFICIENT (R) =  1"},
       {0, 1, 0}},
      {"zero intercept, one term: no three empty lines",
       make_block({{1, 2, 3}}, {2, 4, 6}),
       "z",
       {"    Y =", "       2 *X1", "", "CORRELATION COEFFICIENT (R) =  1"},
       {2, 20}},
      {"zero intercept, two terms: a negative first term has no plus",
       make_block({{1, 2, 0, 1}, {0, 1, 1, 2}}, {-2, -1, 3, 4}),
       "Z",
       {"    Y =", "      -2 *X1", "      + 3 *X2", "", "", "", "",
        "CORRELATION COEFFICIENT (R) =  1"},
       {-2, 3, 30}},
  };
  for (const Case& c : cases) {
    const ScriptedRun r = run(c.block, c.keys);
    // The equation starts at row 6, so nine expected rows end at row 14. The two rows after the
    // end must be empty, which catches stray output below the correlation.
    const int last = 6 + static_cast<int>(c.rows.size()) - 1;
    EXPECT_EQ(rows(r.last(), 6, last), c.rows) << c.name;
    EXPECT_EQ(row(r.last(), last + 1), "") << c.name;
    EXPECT_EQ(row(r.last(), last + 2), "") << c.name;
    EXPECT_EQ(r.block.coefficients, c.coefficients) << c.name;
    EXPECT_EQ(r.block.return_code, 1) << c.name;
    expect_carried(c.block, r.block);
  }
}

TEST_F(Regr, InterceptAnswerAndTermCount) {
  struct Case {
    const char* keys;
    const char* stored;
    int term_count_change;
  };
  // A lower-case z is stored as Z but a lower-case n is stored as typed, so code that reads
  // intercept_choice has to accept both forms of N. In the last case two refused keys come first
  // and must not lower the term count.
  const Case cases[] = {
      {"z", "Z", -1}, {"Z", "Z", -1}, {"n", "n", 0}, {"N", "N", 0}, {"q<Enter>z", "Z", -1},
  };
  // y = 3 x1 + 2 x2, which needs an intercept of 0 when there is one.
  const SharedBlock before = make_block({{1, 2, 3}, {1, 0, 2}}, {5, 6, 13});
  // Both kinds of fit give the factors 3 and 2, but at different places: {0, 3, 2} with the
  // intercept in front, and {3, 2, 30} without it, where 30 is the untouched starting value.
  for (const Case& c : cases) {
    const ScriptedRun r = run(before, c.keys);
    EXPECT_EQ(r.block.intercept_choice, c.stored) << c.keys;
    EXPECT_EQ(r.block.term_count, before.term_count + c.term_count_change) << c.keys;
    EXPECT_EQ(r.block.return_code, 1) << c.keys;
    if (c.term_count_change != 0) {
      // Through the origin element NV is not written.
      EXPECT_EQ(r.block.coefficients, (std::vector<float>{3, 2, 30})) << c.keys;
    } else {
      EXPECT_EQ(r.block.coefficients, (std::vector<float>{0, 3, 2})) << c.keys;
    }
  }
}

// The block of the first run is the input of the second, so the change adds up: the term count
// goes from 7 to 6 to 5. The variable count stays, so the data columns are still found on the
// second run.
TEST_F(Regr, TwoZeroInterceptRunsLowerTheTermCountTwice) {
  const SharedBlock before = exact_fit();
  const ScriptedRun first = run(before, "Z");
  const ScriptedRun second = run(first.block, "z");
  EXPECT_EQ(second.block.term_count, before.term_count - 2);
  EXPECT_EQ(second.block.variable_count, before.variable_count);
}

// All columns the same, as two identical independent variables give.
SharedBlock identical_columns() {
  return make_block({{1, 2, 4}, {1, 2, 4}}, {1, 3, 2});
}

// The first N chooses an intercept, the second declines to continue. Neither the start screen's
// title nor a solution may remain, so the message has to stand on a cleared screen.
TEST_F(Regr, IdenticalColumnsFailWithTheZeroPivot) {
  const SharedBlock before = identical_columns();
  const ScriptedRun r = run(before, "NN");
  const Screen s = r.last();
  std::vector<std::string> expected = {""};
  expected.insert(expected.end(), std::begin(kZeroPivotRows), std::end(kZeroPivotRows));
  expected.insert(expected.end(),
                  {"", "", "DO YOU WISH TO CONTINUE ? (Y/N)", "              N", "", ""});
  EXPECT_EQ(rows(s, 1, 11), expected);
  EXPECT_EQ(s.cell_at(2, 1).fg, 4);
  EXPECT_EQ(s.cell_at(8, 1).fg, 10);
  EXPECT_EQ(s.cell_at(9, 15).fg, 6);
  EXPECT_EQ(s.to_string().find("SOLUTION"), std::string::npos);
  EXPECT_EQ(s.to_string().find("CORRELATION"), std::string::npos);
  EXPECT_EQ(r.block.continue_at, 9340);
  EXPECT_EQ(r.block.return_code, 5);
  // The fitted values go from 99 to 0 although there is no solution, while the coefficients and R
  // keep what the caller passed in.
  EXPECT_EQ(r.block.fitted_values, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(r.block.coefficients, before.coefficients);
  EXPECT_EQ(r.block.correlation_r, before.correlation_r);
  EXPECT_EQ(r.block.intercept_choice, "N");
  expect_carried(before, r.block);
}

// Y gives return code 2 and N gives 5, in either case of letter. A refused key changes nothing but
// the number of messages and questions on the screen.
TEST_F(Regr, ContinueQuestionAnswers) {
  struct Case {
    const char* keys;  // after the intercept answer
    int return_code;
    int invalid;  // invalid-answer messages shown
  };
  const Case cases[] = {
      {"Y", 2, 0}, {"y", 2, 0}, {"N", 5, 0}, {"n", 5, 0}, {"x<Esc>Y", 2, 2}, {"1n", 5, 1},
  };
  for (const Case& c : cases) {
    const ScriptedRun r = run(identical_columns(), std::string("N") + c.keys);
    EXPECT_EQ(r.next_program, "TRAMBLEX.EXE") << c.keys;
    EXPECT_EQ(r.block.return_code, c.return_code) << c.keys;
    // Counting on the last screen works because nothing has scrolled away: the question stands at
    // rows 8, 14 and 20, so even two refused keys leave the last echo at row 21.
    const std::string text = r.last().to_string();
    int invalid = 0;
    int questions = 0;
    // The search resumes one character after each hit, so each message is counted once and the
    // loop ends when none is left.
    for (auto at = text.find("INVALID ANSWER"); at != std::string::npos;
         at = text.find("INVALID ANSWER", at + 1)) {
      ++invalid;
    }
    for (auto at = text.find("DO YOU WISH TO CONTINUE"); at != std::string::npos;
         at = text.find("DO YOU WISH TO CONTINUE", at + 1)) {
      ++questions;
    }
    EXPECT_EQ(invalid, c.invalid) << c.keys;
    EXPECT_EQ(questions, c.invalid + 1) << c.keys;
  }
}

// The distance between questions is six rows here, from 8 to 14, against seven for the intercept
// question, whose text takes two lines.
TEST_F(Regr, InvalidContinueKeyRepeatsLower) {
  const ScriptedRun r = run(identical_columns(), "NxY");
  const Screen s = r.last();
  EXPECT_EQ(rows(s, 8, 16),
            (std::vector<std::string>{"DO YOU WISH TO CONTINUE ? (Y/N)", "              x", "",
                                      "INVALID ANSWER ... TRY AGAIN!", "", "",
                                      "DO YOU WISH TO CONTINUE ? (Y/N)", "              Y", ""}));
  EXPECT_EQ(s.cell_at(11, 1).fg, 4);
  EXPECT_EQ(s.cell_at(14, 1).fg, 10);
  EXPECT_EQ(s.cell_at(15, 15).fg, 6);
}

// The answer Z is stored and the term count lowered although the fit then fails, so a caller sees
// both changes even without a solution.
TEST_F(Regr, ZeroInterceptZeroPivotKeepsVariableCount) {
  const SharedBlock before = identical_columns();
  const ScriptedRun r = run(before, "ZY");
  EXPECT_EQ(row(r.last(), 2), kZeroPivotRows[0]);
  EXPECT_EQ(r.block.continue_at, 9340);
  EXPECT_EQ(r.block.return_code, 2);
  EXPECT_EQ(r.block.term_count, before.term_count - 1);
  EXPECT_EQ(r.block.intercept_choice, "Z");
  expect_carried(before, r.block);
}

// The second column is twice the first. In sums about the mean the columns give 5, 10 and 20, and
// eliminating the first leaves 20 - 10 * 10 / 5 = 0 for the second, so it has no factor of its
// own.
TEST_F(Regr, ProportionalColumnsFailAtThePivotThreshold) {
  const SharedBlock before = make_block({{1, 2, 3, 4}, {2, 4, 6, 8}}, {1, 3, 2, 5});
  const ScriptedRun r = run(before, "NY");
  EXPECT_EQ(row(r.last(), 2), kZeroPivotRows[0]);
  EXPECT_EQ(r.block.continue_at, 9340);
  EXPECT_EQ(r.block.fitted_values, (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(r.block.return_code, 2);
}

// With equal y values the spread about the mean is zero in exact arithmetic, so rounding decides
// R. The solution stays on the screen and the message takes the place of the correlation line at
// row 13.
TEST_F(Regr, AllYEqualShowsTheSolutionThenTheFirstRMessage) {
  const SharedBlock before =
      make_block({{10.3f, 20.1f, 33.7f, 47.9f}}, {12345.67f, 12345.67f, 12345.67f, 12345.67f});
  const ScriptedRun r = run(before, "Nn");
  const Screen s = r.last();
  EXPECT_EQ(row(s, 2), " SOLUTION:");
  EXPECT_EQ(row(s, 6), "    Y =");
  // The number itself depends on rounding, so this only asks that the intercept line is not empty;
  // the next check likewise looks at the end of its line.
  EXPECT_NE(row(s, 7), "");
  EXPECT_EQ(row(s, 8).substr(row(s, 8).size() - 3), "*X1");
  EXPECT_EQ(
      rows(s, 12, 22),
      (std::vector<std::string>{
          "", "THE DATA YOU ENTERED DOES NOT ALLOW A", "GOOD SOLUTION USING A LEAST-SQUARES FIT.",
          "A WIDER RANGE OF DATA OR REQUIRING A", "ZERO INTERCEPT WILL PROBABLY ELIMINATE",
          "THE DIFFICULTY.", "", "DO YOU WISH TO CONTINUE ? (Y/N)", "              n", "", ""}));
  EXPECT_EQ(s.cell_at(13, 1).fg, 4);
  EXPECT_EQ(s.cell_at(19, 1).fg, 10);
  EXPECT_EQ(s.to_string().find("CORRELATION"), std::string::npos);
  EXPECT_EQ(r.block.return_code, 5);
  // Unlike the zero-pivot failure, which sets 9340, this one leaves continue_at at 0 because the
  // equation was solved. The return code still follows the answer to the continue question.
  EXPECT_EQ(r.block.continue_at, 0);
  // The results of this fit are kept.
  EXPECT_GT(r.block.correlation_r, 1.0f);
  EXPECT_NE(r.block.coefficients, before.coefficients);
  EXPECT_NE(r.block.fitted_values[0], 0.0f);
  expect_carried(before, r.block);
}

// The message advises a non-zero intercept, the opposite of the advice given after a fit with one.
// It starts at row 9 because a single term is followed by one empty line.
TEST_F(Regr, ZeroInterceptRAboveOneShowsTheSecondMessage) {
  // y = 213.86 x to the last bit: the fitted sum of squares rounds above
  // the total one.
  const SharedBlock before =
      make_block({{42.3f, 69.5f, 73.0f}}, {9046.27832f, 14863.2705f, 15611.7803f});
  const ScriptedRun r = run(before, "zY");
  const Screen s = r.last();
  EXPECT_EQ(row(s, 7).substr(row(s, 7).size() - 3), "*X1");
  EXPECT_EQ(rows(s, 8, 14),
            (std::vector<std::string>{
                "", "THE DATA YOU ENTERED DOES NOT ALLOW A",
                "GOOD SOLUTION USING A LEAST-SQUARES FIT.", "A WIDER RANGE OF DATA OR REQUIRING A",
                "NON-ZERO INTERCEPT WILL PROBABLY ELIMIN-", "ATE THE DIFFICULTY.", ""}));
  EXPECT_EQ(r.block.return_code, 2);
  EXPECT_EQ(r.block.term_count, before.term_count - 1);
  EXPECT_GT(r.block.correlation_r, 1.0f);
}

// An empty fit ends like a zero pivot: continue_at is 9340, the fitted values are 0, coefficients
// and R are kept, and the user is asked whether to continue. Only the message differs.
TEST_F(Regr, NothingToFitIsAFailureWithAClearMessage) {
  struct Case {
    const char* name;
    SharedBlock block;
    const char* keys;
    std::vector<std::string> message;
    int term_count_change;
  };
  // The first two cases have columns but no points, so their fitted values are an empty list. The
  // third has three points and only the Y column, so a zero intercept leaves no unknown; its three
  // fitted values must become 0.
  const Case cases[] = {
      {"no data points",
       make_block({{}}, {}),
       "NN",
       {"THERE ARE NO DATA POINTS, SO NO EQUATION", "CAN BE FITTED. CHECK YOUR DATA."},
       0},
      {"no data points through the origin",
       make_block({{}, {}}, {}),
       "ZN",
       {"THERE ARE NO DATA POINTS, SO NO EQUATION", "CAN BE FITTED. CHECK YOUR DATA."},
       -1},
      {"zero intercept and no independent variable",
       make_block({}, {1, 2, 3}),
       "ZN",
       {"A ZERO INTERCEPT LEAVES NOTHING TO SOLVE", "FOR: THERE IS NO INDEPENDENT VARIABLE.",
        "CHOOSE A NON-ZERO INTERCEPT OR CHECK", "YOUR DATA."},
       -1},
  };
  for (const Case& c : cases) {
    const ScriptedRun r = run(c.block, c.keys);
    const Screen s = r.last();
    // First row below the message, which starts at row 2. A message of two lines gives 4 and puts
    // the question at row 6; one of four lines gives 6 and puts it at row 8.
    const int after = 2 + static_cast<int>(c.message.size());
    EXPECT_EQ(rows(s, 2, after - 1), c.message) << c.name;
    EXPECT_EQ(s.cell_at(2, 1).fg, 4) << c.name;
    EXPECT_EQ(row(s, after + 2), "DO YOU WISH TO CONTINUE ? (Y/N)") << c.name;
    EXPECT_EQ(r.block.return_code, 5) << c.name;
    EXPECT_EQ(r.block.continue_at, 9340) << c.name;
    EXPECT_EQ(r.block.coefficients, c.block.coefficients) << c.name;
    EXPECT_EQ(r.block.correlation_r, c.block.correlation_r) << c.name;
    EXPECT_EQ(r.block.term_count, c.block.term_count + c.term_count_change) << c.name;
    EXPECT_EQ(r.block.fitted_values, std::vector<float>(c.block.fitted_values.size(), 0.0f))
        << c.name;
    expect_carried(c.block, r.block);
  }
}

TEST_F(Regr, EmptyLabelsShowAsEmpty) {
  // A label of length 0 is an empty text; the equation stands without it.
  labels({"", "LN(Y)"});
  // Calls run_scripted directly, since run() would replace these labels with X1 and Y. The factor
  // line then ends at its asterisk.
  const ScriptedRun r = run_scripted(run_tramregr, exact_fit(), "N", drives_);
  EXPECT_EQ(row(r.last(), 6), "    LN(Y) =");
  EXPECT_EQ(row(r.last(), 8), "      -1.25 *");
}

// No labels are written, so drive B is an empty folder. The fault must leave the module as an
// exception and not turn into a message with a return code.
TEST_F(Regr, MissingStateFileIsAFaultOfThePlatform) {
  EXPECT_THROW(run_scripted(run_tramregr, exact_fit(), "N", drives_), PlatformError);
}

// The program on the fixture of the README: a copy of the block, since the
// program writes it back.
TEST_F(Regr, ProgramRunsHeadlessOnTheDemoFixture) {
  const fs::path fixture = fs::path(TRAM_TEST_DATA) / "regr-demo";
  // Only the block is copied; drive B points at the fixture folder itself, where the labels are
  // read.
  fs::copy_file(fixture / "block.json", dir_ / "block.json");
  // The temporary stream closes at the end of this statement, so the key is in the file before the
  // program starts.
  std::ofstream(dir_ / "keys.txt") << "N";
  const std::string command = std::string(TRAMREGR_PROGRAM) + " --block " +
                              (dir_ / "block.json").string() + " --drive B=" + fixture.string() +
                              " --keys " + (dir_ / "keys.txt").string() + " --dump " +
                              (dir_ / "dump").string() + " 2>" + (dir_ / "stderr").string();
  const int status = std::system(command.c_str());
  // std::system returns a wait status, and the exit code can be taken from it only if the process
  // ended normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The starting state is read from the fixture, because the copy in the temporary folder now
  // holds the results.
  const SharedBlock before = load_block(fixture / "block.json");
  const SharedBlock after = load_block(dir_ / "block.json");
  EXPECT_EQ(after.return_code, 1);
  EXPECT_EQ(after.intercept_choice, "N");
  EXPECT_GT(after.correlation_r, 0.99f);
  EXPECT_LE(after.correlation_r, 1.0f);
  EXPECT_NE(after.coefficients, before.coefficients);
  expect_carried(before, after);

  // One dump at the intercept question, one at the hand-over.
  EXPECT_TRUE(fs::exists(dir_ / "dump" / "0001.txt"));
  ASSERT_TRUE(fs::exists(dir_ / "dump" / "0002.txt"));
  // The single key gives exactly two screens, so a third dump would mean that an extra question
  // was asked.
  EXPECT_FALSE(fs::exists(dir_ / "dump" / "0003.txt"));
  std::ifstream dump(dir_ / "dump" / "0002.txt");
  // The extra parentheses around the first argument keep this from being parsed as the declaration
  // of a function.
  std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("CORRELATION COEFFICIENT (R) ="), std::string::npos);
}

}  // namespace
}  // namespace tram
