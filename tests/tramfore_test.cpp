// TRAMFORE run from key scripts: its start, the prediction dialog with its
// screens and printed table, its messages and the way back, the printer
// check, and the program on the fixture of the README.
#include "forecast/tramfore.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/shared_block.h"
#include "common/state_file.h"
#include "tests/support/test_doubles.h"
#include "tests/temp_folder.h"

namespace tram {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::write_text;

const fs::path kFixture = fs::path(TRAM_TEST_DATA) / "fore-demo";
constexpr const char* kDate = "03-14-1986";

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string row(const Screen& s, int r) {
  return trimmed(s.row_text(r));
}

std::vector<std::string> rows(const Screen& s, int first, int last) {
  std::vector<std::string> out;
  for (int r = first; r <= last; ++r)
    out.push_back(row(s, r));
  return out;
}

// The last row that reads `text` (blanks at its end aside), 0 if none.
int row_of(const Screen& s, const std::string& text) {
  for (int r = kRows; r >= 1; --r) {
    if (row(s, r) == text) return r;
  }
  return 0;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
    ++n;
  return n;
}

// Whether any screen of the run shows `text`.
bool ever_shown(const ScriptedRun& r, const std::string& text) {
  for (const Screen& s : r.screens) {
    if (s.to_string().find(text) != std::string::npos) return true;
  }
  return false;
}

// Y = 1 / (0.5 + 0.25 X1 + 1/X2): terms X1 and 1/X2, the dependent 1/Y,
// with values in every field the module must only carry.
SharedBlock rate_block(const char* printer_answer = "N") {
  SharedBlock b = SharedBlock::sized(3, 2, 2);
  b.coefficients = {0.5f, 0.25f, 1.0f};
  b.intercept_choice = "N";
  b.printer_answer = printer_answer;
  for (int i = 1; i <= 2; ++i) {
    b.original(1, i) = static_cast<float>(i);
    b.original(2, i) = 2.0f;
    b.original(3, i) = 1.0f / (0.75f + 0.25f * static_cast<float>(i));
    b.fitted(i) = 0.5f;
  }
  b.term_count = 3;
  b.correlation_r = 0.875f;
  b.return_code = 1;
  b.host_value = "TRAMFORE.EXE";
  b.host_flag = 1;
  b.host_extra = nlohmann::ordered_json::array({7, "x"});
  return b;
}

// A prediction with the rate block; the screen shows and the printer gets it.
constexpr const char* kRateFormulas[] = {"\\1\\M", "\\2\\MD", "\\3\\MD"};

class Fore : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.map('B', temp_.path());
    ASSERT_EQ(setenv(kDateVariable, kDate, 1), 0);
    state_file({kRateFormulas[0], kRateFormulas[1], kRateFormulas[2]}, "RATE OF A TEST REACTION");
  }

  // Formulas of columns 1.. and the title in a state file of 61 records.
  void state_file(const std::vector<std::string>& formulas, const std::string& title) {
    std::vector<std::string> texts(61);
    for (std::size_t k = 0; k < formulas.size(); ++k)
      texts[40 + k] = formulas[k];
    texts[60] = title;
    write_state_file(temp_ / kStateFileName, texts);
  }

  ScriptedRun run(const SharedBlock& b, std::string_view keys, std::vector<int> faults = {}) {
    return run_scripted(run_tramfore, b, keys, drives_, std::move(faults));
  }

  // A run that must end by the hand-over with the keys given.
  ScriptedRun finished(const SharedBlock& b, std::string_view keys, std::vector<int> faults = {}) {
    ScriptedRun r = run(b, keys, std::move(faults));
    EXPECT_FALSE(r.keys_exhausted) << r.last().to_string();
    EXPECT_EQ(r.next_program, "TRAMBLEX.EXE");
    EXPECT_EQ(r.block.return_code, 3);
    return r;
  }

  testing_support::TempFolder temp_;
  DriveMap drives_;
};

// Every way out: three empty lines and the text in brown at the end.
void expect_common_exit(const Screen& s) {
  const int r = row_of(s, "           PLEASE BE PATIENT.");
  ASSERT_GT(r, 3) << s.to_string();
  EXPECT_EQ(rows(s, r - 3, r - 1), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(s.cell_at(r, 12).fg, 6);
}

TEST_F(Fore, OpeningAndFirstPrompt) {
  const ScriptedRun r = run(rate_block("Y"), "");
  ASSERT_TRUE(r.keys_exhausted);
  ASSERT_EQ(r.screens.size(), 1u);  // the first answer is awaited
  const Screen& s = r.screens[0];
  EXPECT_EQ(rows(s, 1, 19), (std::vector<std::string>{
                                "",
                                "ENTER INDEPENDENT VARIABLE DATA IN",
                                "RESPONSE TO THE PROMPT IN THE SAME ORDER",
                                "AS THE ORIGINAL DATA. TO REPEAT THE SAME",
                                "VALUE FOR THE PREVIOUS DATA ENTRY FOR",
                                "THE SAME VARIABLE, PUSH `/'. FOLLOW EACH",
                                "ENTRY WITH `ENTER'.",
                                "",
                                "PREDICTED INDEPENDENT VARIABLE VALUES",
                                "WILL BE CALCULATED.",
                                "",
                                "BE SURE THE PRINTER IS TURNED ON!",
                                "",
                                "",
                                "IF YOU DO NOT WISH ANY MORE PREDICTIONS,",
                                "PUSH `//', FOLLOWED BY `ENTER'.",
                                "",
                                " X( 1 ) = ?",
                                "",
                            }));
  EXPECT_EQ(s.row_text(18).substr(0, 12), " X( 1 ) = ? ");
  EXPECT_EQ(s.cursor_row, 18);
  EXPECT_EQ(s.cursor_column, 13);
  EXPECT_EQ(s.cell_at(2, 1).fg, 10);
  EXPECT_EQ(s.cell_at(12, 1).fg, 4);  // the reminder in red
  EXPECT_EQ(s.cell_at(15, 1).fg, 10);
  EXPECT_EQ(s.cell_at(18, 2).fg, 10);
  EXPECT_EQ(s.border, 0);
}

TEST_F(Fore, PrinterAnswerDecidesReminderAndPrinting) {
  const struct {
    const char* answer;
    bool printing;
  } cases[] = {{"N", false}, {"n", false}, {"Y", true}, {"", true}};
  for (const auto& c : cases) {
    const ScriptedRun r = finished(rate_block(c.answer), "2\n2\n//\nN");
    EXPECT_EQ(row(r.screens[0], 12) == "BE SURE THE PRINTER IS TURNED ON!", c.printing) << c.answer;
    EXPECT_EQ(r.printed.empty(), !c.printing) << c.answer;
    EXPECT_EQ(count(r.printed, "PREDICTED Y =  0.6666667 "), c.printing ? 1u : 0u) << c.answer;
  }
}

TEST_F(Fore, AnswersAndTheYTheyGive) {
  const struct {
    const char* keys;  // two passes of X(1), X(2)
    const char* first;
    const char* second;
  } cases[] = {
      {"/\n4\n2\n2\n", " Y (PREDICTED) =  1.333333",
       " Y (PREDICTED) =  0.6666667"},                                           // "/" first: 0
      {"A\n4\n2\n/\n", " Y (PREDICTED) =  1.333333", " Y (PREDICTED) =  0.8"},   // a letter: 0
      {"2\n2\n/\n4\n", " Y (PREDICTED) =  0.6666667", " Y (PREDICTED) =  0.8"},  // X(1) kept
      {"2.5E1\n-1\n/\n/\n", " Y (PREDICTED) =  0.173913", " Y (PREDICTED) =  0.173913"},
  };
  for (const auto& c : cases) {
    const ScriptedRun r = run(rate_block(), c.keys);
    ASSERT_EQ(r.screens.size(), 5u) << c.keys;  // four answers, then the next X(1)
    const Screen& second = r.screens[2];
    const int y = row_of(second, c.first);
    ASSERT_GT(y, 0) << c.keys << "\n" << second.to_string();
    EXPECT_EQ(row(second, y - 1), "") << c.keys;
    const Screen& last = r.screens[4];
    EXPECT_EQ(row(last, row_of(last, " X( 1 ) = ?") - 5), c.second) << c.keys << last.to_string();
  }
}

TEST_F(Fore, DoubleSlashAtTheFirstPromptGoesToThePlotQuestion) {
  const ScriptedRun r = finished(rate_block("Y"), "//\nN");
  EXPECT_FALSE(ever_shown(r, "Y (PREDICTED)"));
  EXPECT_TRUE(r.printed.empty());
  const Screen& question = r.screens[1];
  const int prompt = row_of(question, " X( 1 ) = ? //");
  ASSERT_GT(prompt, 0) << question.to_string();
  EXPECT_EQ(rows(question, prompt + 1, prompt + 3),
            (std::vector<std::string>{"", "DO YOU WISH TO SEE A PLOT OF THE", "EQUATION (Y/N) ?"}));
  expect_common_exit(r.last());
}

TEST_F(Fore, DoubleSlashAtALaterPromptEndsThePass) {
  // X(2) of the second pass is never asked: nothing more is computed.
  const ScriptedRun r = finished(rate_block("Y"), "2\n2\n6\n//\nN");
  EXPECT_EQ(count(r.printed, "PREDICTED Y ="), 1u);
  EXPECT_EQ(row(r.screens[4], row_of(r.screens[4], "DO YOU WISH TO SEE A PLOT OF THE") - 2),
            " X( 2 ) = ? //");
}

TEST_F(Fore, UndefinedValueThenAGoodPassPrintsNormally) {
  // X2 = 0: 1/X2 is undefined. The next pass repeats X1 = 3 by "/".
  const ScriptedRun r = finished(rate_block("Y"), "3\n0\n/\n2\n//\nN");
  const Screen& after = r.screens[2];  // the next pass's first prompt
  const int m = row_of(after, "THE VALUE FOR THE VARIABLE `Y' CANNOT BE");
  ASSERT_GT(m, 0) << after.to_string();
  EXPECT_EQ(rows(after, m - 2, m + 9),
            (std::vector<std::string>{
                "", "", "THE VALUE FOR THE VARIABLE `Y' CANNOT BE",
                "DETERMINED BECAUSE OF A MATHEMATICALLY", "UNDEFINED VALUE. THIS DIFFICULTY MAY BE",
                "ABLE TO BE CORRECTED BY A RESPECIFICA-", "TION OF THE INPUT VALUES.", "",
                "IF YOU DO NOT WISH ANY MORE PREDICTIONS,", "PUSH `//', FOLLOWED BY `ENTER'.", "",
                " X( 1 ) = ?"}));
  EXPECT_EQ(after.cell_at(m, 1).fg, 4);
  EXPECT_EQ(after.cell_at(m + 6, 1).fg, 10);
  EXPECT_EQ(after.to_string().find("PREDICTED)"), std::string::npos);

  // 1 / (0.5 + 0.75 + 0.5): the heading and this one prediction only.
  EXPECT_TRUE(ever_shown(r, " Y (PREDICTED) =  0.5714286 "));
  EXPECT_EQ(count(r.printed, "PREDICTED VALUES"), 1u);
  EXPECT_EQ(count(r.printed, "PREDICTED Y ="), 1u);
  EXPECT_NE(r.printed.find("X( 1 ) =  3 \r\nX( 2 ) =  2 \r\nPREDICTED Y =  0.5714286 \r\n"),
            std::string::npos)
      << r.printed;
}

TEST_F(Fore, AnInverseWithNoRealSolutionIsAnUndefinedValue) {
  // The linear predictor 0.5 + 0.25 X1 + 1/X2 is -4 for X1 = -20, X2 = 2:
  // no real Y has e^Y = -4 or sqrt(Y) = -4. For X1 = 4 it is 2.
  const struct {
    const char* dependent;
    const char* good;
  } cases[] = {
      {"\\3\\MF", " Y (PREDICTED) =  0.6931472 "},  // e^Y
      {"\\3\\MG", " Y (PREDICTED) = -0.6931472 "},  // e^-Y
      {"\\3\\M/0.5/E", " Y (PREDICTED) =  4 "},     // sqrt(Y)
  };
  for (const auto& c : cases) {
    state_file({kRateFormulas[0], kRateFormulas[1], c.dependent}, "T");
    const ScriptedRun r = finished(rate_block("N"), "-20\n2\n4\n/\n//\nN");
    const Screen& after = r.screens[2];  // the next pass's first prompt
    const int m = row_of(after, "THE VALUE FOR THE VARIABLE `Y' CANNOT BE");
    ASSERT_GT(m, 0) << c.dependent << "\n" << after.to_string();
    EXPECT_EQ(
        rows(after, m, m + 4),
        (std::vector<std::string>{
            "THE VALUE FOR THE VARIABLE `Y' CANNOT BE", "DETERMINED BECAUSE OF A MATHEMATICALLY",
            "UNDEFINED VALUE. THIS DIFFICULTY MAY BE", "ABLE TO BE CORRECTED BY A RESPECIFICA-",
            "TION OF THE INPUT VALUES."}))
        << c.dependent;
    EXPECT_EQ(after.cell_at(m, 1).fg, 4) << c.dependent;
    EXPECT_EQ(after.to_string().find("PREDICTED)"), std::string::npos) << c.dependent;
    EXPECT_TRUE(ever_shown(r, c.good)) << c.dependent << "\n" << r.last().to_string();
  }
}

TEST_F(Fore, ThreePredictionsUnderOneHeading) {
  const ScriptedRun r = finished(rate_block("Y"), "2\n2\n/\n4\n0\n/\n//\nN");
  EXPECT_EQ(count(r.printed, "PREDICTED VALUES"), 1u);
  EXPECT_EQ(count(r.printed, "PREDICTED Y ="), 3u);
  EXPECT_EQ(count(r.printed, "X( 1 ) ="), 3u);
  EXPECT_EQ(count(r.printed, "X( 2 ) ="), 3u);
  // Each later prediction is its empty line and its values.
  EXPECT_NE(r.printed.find("PREDICTED Y =  0.6666667 \r\n\r\nX( 1 ) =  2 \r\nX( 2 ) =  4 \r\n"
                           "PREDICTED Y =  0.8 \r\n\r\nX( 1 ) =  0 \r\n"),
            std::string::npos)
      << r.printed;
}

TEST_F(Fore, EmptyTitleStartsTheHeadingWithThreeEmptyLines) {
  state_file({kRateFormulas[0], kRateFormulas[1], kRateFormulas[2]}, "");
  const ScriptedRun r = finished(rate_block("Y"), "2\n2\n//\nN");
  const std::string expected_start =
      "\r\n\r\n\r\n" + std::string(23, ' ') + "\x0e" + "PREDICTED VALUES\r\n";
  EXPECT_EQ(r.printed.substr(0, expected_start.size()), expected_start);
}

TEST_F(Fore, ABrownCallForTheNextPassAfterAPrintedPrediction) {
  for (const char* answer : {"Y", "N"}) {
    const ScriptedRun r = run(rate_block(answer), "2\n2\n");
    const Screen& s = r.last();
    const int how = row_of(s, "IF YOU DO NOT WISH ANY MORE PREDICTIONS,");
    ASSERT_GT(how, 0) << s.to_string();
    const int brown_when_printed = std::string(answer) == "Y" ? 6 : 10;
    EXPECT_EQ(s.cell_at(how, 1).fg, brown_when_printed) << answer;
    EXPECT_EQ(s.cell_at(how + 1, 1).fg, brown_when_printed) << answer;
    EXPECT_EQ(s.cell_at(how + 3, 2).fg, 10) << answer;  // the prompt
  }
}

TEST_F(Fore, YThatCannotBeFoundEndsTheModuleAfterOneKey) {
  const struct {
    const char* dependent;
    std::vector<std::string> message;
  } cases[] = {
      {"\\1\\MD",  // no Y at all: flag 1
       {"THE VALUE FOR THE VARIABLE,`Y', CANNOT", "BE DETERMINED BECAUSE`Y'DOES NOT APPEAR",
        "IN THE FINAL FORMULATION OF THE DEPEN-", "DENT VARIABLE. YOU WILL NOT BE ABLE TO",
        "PREDICT ANY VALUES OR PLOT ANY CURVES."}},
      {"\\3\\MJ\\1\\MKJ\\2\\MP",  // (Y - X1) * X2: flag 2
       {"BECAUSE OF THE COMPLEXITY OF THE FINAL", "FORM OF THE TRANSFORMED DEPENDENT VARI-",
        "ABLE, THE VALUE FOR `Y' CANNOT BE PRED-", "ICTED. YOU WILL NOT BE ABLE TO PLOT ANY",
        "CURVES."}},
  };
  for (const auto& c : cases) {
    state_file({kRateFormulas[0], kRateFormulas[1], c.dependent}, "T");
    const ScriptedRun r = finished(rate_block("Y"), "2\n2\nx");
    ASSERT_EQ(r.screens.size(), 4u) << c.dependent;  // two answers, the key, the hand-over
    const Screen& wait = r.screens[2];
    const int key = row_of(wait, "PRESS ANY KEY TO CONTINUE...");
    ASSERT_GT(key, 0) << wait.to_string();
    std::vector<std::string> expected = {"", ""};
    expected.insert(expected.end(), c.message.begin(), c.message.end());
    expected.insert(expected.end(), {"", "", "PRESS ANY KEY TO CONTINUE..."});
    const int first = key - static_cast<int>(expected.size()) + 1;
    EXPECT_EQ(rows(wait, first, key), expected) << c.dependent;
    EXPECT_EQ(wait.cell_at(first + 2, 1).fg, 4);
    EXPECT_EQ(wait.cell_at(key, 1).fg, 10);
    EXPECT_FALSE(ever_shown(r, "Y (PREDICTED)"));
    EXPECT_TRUE(r.printed.empty());
    expect_common_exit(r.last());
  }
}

TEST_F(Fore, ContinueAt340GoesStraightToThePlot) {
  SharedBlock b = rate_block("Y");
  b.continue_at = 340;
  const ScriptedRun r = run(b, "");
  ASSERT_TRUE(r.keys_exhausted);
  ASSERT_EQ(r.screens.size(), 1u);  // the plot set-up's first question
  EXPECT_FALSE(ever_shown(r, " X( 1 ) = ?"));
  EXPECT_FALSE(ever_shown(r, "ENTER INDEPENDENT"));
  EXPECT_EQ(rows(r.last(), 1, 3), (std::vector<std::string>{"", "INDEPENDENT VARIABLES ARE:", ""}));

  for (const int other : {0, 9340, 339}) {
    b.continue_at = static_cast<std::int16_t>(other);
    const ScriptedRun d = run(b, "");
    ASSERT_EQ(d.screens.size(), 1u);
    EXPECT_EQ(row(d.screens[0], 18), " X( 1 ) = ?") << other;
  }
}

TEST_F(Fore, PlotQuestionKeys) {
  const struct {
    const char* key;
    bool plot;
  } cases[] = {{"N", false}, {"n", false}, {"Y", true}, {"y", true}};
  for (const auto& c : cases) {
    const ScriptedRun r = run(rate_block(), std::string("//\n") + c.key);
    EXPECT_EQ(r.keys_exhausted, c.plot) << c.key;
    const Screen& s = r.last();
    const int q = row_of(s, "EQUATION (Y/N) ?");
    ASSERT_GT(q, 0) << s.to_string();
    EXPECT_EQ(row(s, q + 1), std::string(14, ' ') + c.key);
    EXPECT_EQ(s.cell_at(q + 1, 15).fg, 6);
    if (c.plot) {
      // The plot set-up goes on below, on the same screen.
      EXPECT_EQ(rows(s, q + 2, q + 4),
                (std::vector<std::string>{"", "INDEPENDENT VARIABLES ARE:", ""}))
          << c.key;
    } else {
      EXPECT_EQ(r.next_program, "TRAMBLEX.EXE");
      EXPECT_EQ(r.block.return_code, 3);
      expect_common_exit(s);
    }
  }
}

TEST_F(Fore, InvalidKeyAtThePlotQuestionAsksAgain) {
  const ScriptedRun r = finished(rate_block(), "//\nq<F1>N");
  ASSERT_EQ(r.screens.size(), 5u);  // //, q, F1, N, the hand-over
  const Screen& s = r.screens[3];
  const int q = row_of(s, "              q");
  ASSERT_GT(q, 0) << s.to_string();
  EXPECT_EQ(rows(s, q - 2, q + 10),
            (std::vector<std::string>{"DO YOU WISH TO SEE A PLOT OF THE", "EQUATION (Y/N) ?",
                                      "              q", "", "INVALID ANSWER ... TRY AGAIN!", "",
                                      "", "DO YOU WISH TO SEE A PLOT OF THE", "EQUATION (Y/N) ?",
                                      "",  // F1 echoes nothing
                                      "", "INVALID ANSWER ... TRY AGAIN!", ""}));
  EXPECT_EQ(s.cell_at(q, 15).fg, 6);
  EXPECT_EQ(s.cell_at(q + 2, 1).fg, 4);
  EXPECT_EQ(s.cell_at(q + 5, 1).fg, 10);
}

TEST_F(Fore, PrinterOffTwiceThenOnPrintsEachLineOnce) {
  const ScriptedRun plain = finished(rate_block("Y"), "2\n2\n//\nN");
  const ScriptedRun r = finished(rate_block("Y"), "2\n2\nab//\nN", {27, 27});
  EXPECT_EQ(r.printed, plain.printed);                    // nothing twice, nothing lost
  ASSERT_EQ(r.screens.size(), plain.screens.size() + 2);  // two key waits
  for (const int w : {2, 3}) {
    const Screen& s = r.screens[static_cast<std::size_t>(w)];
    const int ready = row_of(s, "PRESS ANY KEY WHEN READY...");
    ASSERT_GT(ready, 0) << s.to_string();
    EXPECT_EQ(rows(s, ready - 3, ready - 1),
              (std::vector<std::string>{"", "        TURN PRINTER ON !", ""}));
    EXPECT_EQ(s.cell_at(ready - 2, 9).fg, 4);
    EXPECT_EQ(s.cell_at(ready, 1).fg, 10);
  }
  const Screen& second = r.screens[3];
  EXPECT_EQ(count(second.to_string(), "TURN PRINTER ON !"), 2u);
  EXPECT_EQ(count(second.to_string(), "Y (PREDICTED) =  0.6666667"), 1u);
  // The prediction was shown once, before the printer was tried.
  const Screen& last = r.last();
  EXPECT_EQ(count(last.to_string(), "Y (PREDICTED)"), 1u);
}

TEST_F(Fore, PrinterThatKeepsFailingIsTriedThreeTimesThenThePersonDecides) {
  // Error 5 on every write: three tries, the question, Y for three more,
  // the question again, N: no printing from then on.
  const ScriptedRun r = finished(rate_block("Y"), "2\n2\nYN/\n/\n//\nN", std::vector<int>(50, 5));
  EXPECT_TRUE(r.printed.empty());
  const Screen& asked = r.screens[2];
  const int q = row_of(asked, "DO YOU WISH TO TRY THE PRINTER AGAIN");
  ASSERT_GT(q, 0) << asked.to_string();
  EXPECT_EQ(rows(asked, q - 8, q + 1),
            (std::vector<std::string>{" Y (PREDICTED) =  0.6666667", "", "", "", "", "", "",
                                      "THE PRINTER REPORTS ERROR 5.",
                                      "DO YOU WISH TO TRY THE PRINTER AGAIN", "(Y/N) ?"}));
  EXPECT_EQ(asked.cell_at(q - 1, 1).fg, 4);
  EXPECT_EQ(asked.cell_at(q, 1).fg, 10);

  const Screen& again = r.screens[3];
  EXPECT_EQ(count(again.to_string(), "THE PRINTER REPORTS ERROR 5."), 2u);
  EXPECT_EQ(count(again.to_string(), "Y (PREDICTED) =  0.6666667"), 1u);  // still on the screen

  // After N: the second prediction is shown, nothing is tried or asked.
  const Screen& next = r.screens[4];
  const int n = row_of(next, "              N");
  ASSERT_GT(n, 0) << next.to_string();
  EXPECT_EQ(row(next, n + 1), "THE PREDICTIONS WILL NOT BE PRINTED.");
  // That prediction was not printed: the next pass's call is not brown.
  const int how = row_of(next, "IF YOU DO NOT WISH ANY MORE PREDICTIONS,");
  ASSERT_GT(how, n) << next.to_string();
  EXPECT_EQ(next.cell_at(how, 1).fg, 10);
  EXPECT_EQ(next.cell_at(how + 1, 1).fg, 10);
  // Two answers, Y, N, three answers, the plot key, the hand-over.
  EXPECT_EQ(r.screens.size(), 9u);
}

TEST_F(Fore, WithoutIndependentVariablesOnePredictionThenThePlotQuestion) {
  // Variable 1 is Y: the term reads its cleared value 0, so Y = 4 + 2 * 0.
  state_file({"\\1\\M", "\\1\\M"}, "CONSTANT");
  SharedBlock b = SharedBlock::sized(2, 0, 1);
  b.coefficients = {4.0f, 2.0f};
  b.printer_answer = "Y";
  ScriptedRun r = finished(b, "N");
  ASSERT_EQ(r.screens.size(), 2u);
  const Screen& s = r.screens[0];
  EXPECT_EQ(rows(s, 11, 17), (std::vector<std::string>{"", "BE SURE THE PRINTER IS TURNED ON!", "",
                                                       "", " Y (PREDICTED) =  4", "",
                                                       "DO YOU WISH TO SEE A PLOT OF THE"}));
  EXPECT_EQ(s.cell_at(17, 1).fg, 10);
  EXPECT_NE(r.printed.find("CONSTANT\r\n"), std::string::npos);
  EXPECT_TRUE(r.printed.ends_with("\r\n\r\nPREDICTED Y =  4 \r\n")) << r.printed;

  // An undefined value cannot be mended by other values: the plot question.
  state_file({"\\1\\M", "\\1\\MD"}, "CONSTANT");
  b.coefficients = {0.0f, 0.0f};
  r = finished(b, "N");
  ASSERT_EQ(r.screens.size(), 2u);
  EXPECT_GT(row_of(r.screens[0], "TION OF THE INPUT VALUES."), 0);
  EXPECT_GT(row_of(r.screens[0], "EQUATION (Y/N) ?"), 0);
  EXPECT_TRUE(r.printed.empty());
}

// No term beside the dependent column: the prediction is the intercept,
// and the same block goes on to its plot. Only the plot set-up has the
// not-enough-variables exit, and not with one independent variable.
TEST_F(Fore, AnInterceptOnlyFitPredictsItsIntercept) {
  state_file({"\\2\\MD"}, "MEAN");  // 1/Y
  SharedBlock b = SharedBlock::sized(1, 1, 1);
  b.coefficients = {0.25f};
  b.printer_answer = "Y";
  ScriptedRun r = finished(b, "7\n//\nN");
  EXPECT_FALSE(ever_shown(r, "NOT ENOUGH VARIABLES"));
  EXPECT_TRUE(ever_shown(r, " Y (PREDICTED) =  4 "));
  EXPECT_TRUE(r.printed.ends_with("X( 1 ) =  7 \r\nPREDICTED Y =  4 \r\n")) << r.printed;

  r = run(b, "7\n//\nY");
  EXPECT_TRUE(r.keys_exhausted);
  EXPECT_GT(row_of(r.last(), "MINIMUM VALUE :"), 0) << r.last().to_string();

  // No column at all: no dependent formula to solve, the complexity message.
  const Screen& none = finished(SharedBlock::sized(0, 1, 1), "1\n<pause>x").last();
  EXPECT_GT(row_of(none, "BECAUSE OF THE COMPLEXITY OF THE FINAL"), 0) << none.to_string();
  EXPECT_GT(row_of(none, "           PLEASE BE PATIENT."), 0) << none.to_string();
}

TEST_F(Fore, MoreIndependentVariablesThanColumns) {
  // Three variables, one term (X1), Y = variable 4: Y = 1 + 2 X1.
  state_file({"\\1\\M", "\\4\\M"}, "T");
  SharedBlock b = SharedBlock::sized(2, 3, 1);
  b.coefficients = {1.0f, 2.0f};
  b.printer_answer = "Y";
  const ScriptedRun r = finished(b, "1\n2\n3\n//\nN");
  EXPECT_TRUE(ever_shown(r, " Y (PREDICTED) =  3 "));
  EXPECT_TRUE(
      r.printed.ends_with("X( 1 ) =  1 \r\nX( 2 ) =  2 \r\nX( 3 ) =  3 \r\n"
                          "PREDICTED Y =  3 \r\n"))
      << r.printed;
}

TEST_F(Fore, OnlyTheReturnCodeChanges) {
  const SharedBlock before = rate_block("Y");
  const ScriptedRun r = finished(before, "2\n2\n//\nN");
  SharedBlock expected = before;
  expected.return_code = 3;
  EXPECT_EQ(r.block, expected);
}

// The golden table: two predictions with two independent variables on the
// README's fixture. A mismatch leaves the bytes beside the golden file, as
// NAME.actual.prn (one name per test, as tests run side by side).
void expect_golden(const std::string& printed, const std::string& actual_name) {
  const fs::path golden = kFixture / "two-predictions.prn";
  const fs::path actual = kFixture / (actual_name + ".actual.prn");
  if (printed == read_text(golden)) {
    fs::remove(actual);
    return;
  }
  write_text(actual, printed);
  ADD_FAILURE() << "printer bytes differ from " << golden << "; see " << actual;
}

TEST_F(Fore, TwoPredictionsPrintTheGoldenTable) {
  DriveMap fixture;
  fixture.map('B', kFixture);
  const ScriptedRun r = run_scripted(run_tramfore, load_block(kFixture / "block.json"),
                                     read_text(kFixture / "predictions.keys"), fixture);
  EXPECT_FALSE(r.keys_exhausted);
  expect_golden(r.printed, "two-predictions");
}

// The printer file is opened as every output is: never through a link. A
// printer file that cannot be written is a printer that reports a fault:
// the console's printer dialog, not the end of the module (on main the link
// was written through, and a file that could not be written ended TRAMFORE
// with status 2).
TEST_F(Fore, APrinterFileThatCannotBeWrittenIsAPrinterFault) {
  testing_support::write_text(temp_ / "target", "keep");
  fs::create_symlink("target", temp_ / "link.prn");
  const std::pair<const char*, const char*> cases[] = {
      {"link.prn", "it is a link, and the printer file is not written through one"},
      {"gone/printer.prn", "No such file or directory"},
  };
  for (const auto& [printer, reason] : cases) {
    SCOPED_TRACE(printer);
    fs::copy_file(kFixture / "block.json", temp_ / "block.json",
                  fs::copy_options::overwrite_existing);
    fs::remove_all(temp_ / "dumps");
    // Two predictions; after the first, N to trying the printer again.
    testing_support::write_text(temp_ / "keys", "1.5\n3\nN/\n10\n//\nN");
    const std::string command =
        std::string(TRAMFORE_PROGRAM) + " --block " + (temp_ / "block.json").string() +
        " --drive B=" + kFixture.string() + " --keys " + (temp_ / "keys").string() + " --printer " +
        (temp_ / printer).string() + " --dump " + (temp_ / "dumps").string() + " 2>" +
        (temp_ / "stderr").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(temp_ / "stderr");
    EXPECT_EQ(read_text(temp_ / "target"), "keep");
    EXPECT_EQ(read_text(temp_ / "stderr"),
              "cannot write the printer file " + (temp_ / printer).string() + ": " + reason + "\n");
    EXPECT_NE(read_text(temp_ / "dumps" / "0003.txt").find("THE PRINTER REPORTS ERROR 57."),
              std::string::npos);
    EXPECT_EQ(load_block(temp_ / "block.json").return_code, 3);
  }
}

TEST_F(Fore, ProgramRunsOnTheFixtureAsTheReadmeShows) {
  fs::copy_file(kFixture / "block.json", temp_ / "block.json");
  const std::string command =
      "TRAM_DATE=" + std::string(kDate) + " " TRAMFORE_PROGRAM + " --block " +
      (temp_ / "block.json").string() + " --drive B=" + kFixture.string() + " --keys " +
      (kFixture / "predictions.keys").string() + " --printer " + (temp_ / "printer.prn").string() +
      " --dump " + (temp_ / "dumps").string() + " 2>" + (temp_ / "stderr").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(temp_ / "stderr");
  expect_golden(read_text(temp_ / "printer.prn"), "two-predictions-program");

  SharedBlock expected = load_block(kFixture / "block.json");
  expected.return_code = 3;
  EXPECT_EQ(load_block(temp_ / "block.json"), expected);
  // Five answers, the plot key, the hand-over.
  EXPECT_TRUE(fs::exists(temp_ / "dumps" / "0007.txt"));
  EXPECT_FALSE(fs::exists(temp_ / "dumps" / "0008.txt"));
  EXPECT_NE(read_text(temp_ / "dumps" / "0007.txt").find("PLEASE BE PATIENT."), std::string::npos);
}

}  // namespace
}  // namespace tram
