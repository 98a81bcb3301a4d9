// The console-free core of the prediction module: answers, the chain for
// one case, and the lines of the printed table.
#include "forecast/prediction.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tram {
namespace {

TEST(Prediction, OnlyNOrLowerNDeclinesThePrinter) {
  const struct {
    const char* answer;
    bool printing;
  } cases[] = {{"N", false}, {"n", false}, {"Y", true}, {"y", true}, {"", true}, {"NO", true}};
  for (const auto& c : cases)
    EXPECT_EQ(wants_printer(c.answer), c.printing) << '"' << c.answer << '"';
}

TEST(Prediction, AnswerValues) {
  const struct {
    const char* answer;
    float previous;
    float value;
  } cases[] = {
      {"/", 0.0f, 0.0f},  // the first pass repeats the 0 of the start
      {"/", 7.5f, 7.5f},  // later, the previous value
      {"3.25", 7.5f, 3.25f},  {"-4", 0.0f, -4.0f},
      {"2.5E1", 0.0f, 25.0f}, {"A", 7.5f, 0.0f},  // no number: 0, not the previous value
      {"12ABC", 0.0f, 12.0f}, {"", 7.5f, 0.0f},
      {"//x", 1.0f, 0.0f},  // only "//" itself ends the predictions
  };
  for (const auto& c : cases)
    EXPECT_EQ(answer_value(c.answer, c.previous), c.value) << '"' << c.answer << '"';
}

TEST(Prediction, TakeAnswerKeepsValuesOnRepeatAndOnTheEnd) {
  ForecastState s(3, 2);
  EXPECT_TRUE(take_answer(s, 1, "4"));
  EXPECT_TRUE(take_answer(s, 2, "9"));
  EXPECT_EQ(entered_case(s), (std::vector<float>{4.0f, 9.0f}));
  EXPECT_TRUE(take_answer(s, 1, "/"));
  EXPECT_FALSE(take_answer(s, 2, "//"));
  EXPECT_EQ(entered_case(s), (std::vector<float>{4.0f, 9.0f}));
  EXPECT_EQ(s.entered_texts[1], "/");
  EXPECT_EQ(s.entered_texts[2], "//");
}

TEST(Prediction, RoomForEveryVariableWhenThereAreMoreThanColumns) {
  ForecastState s(2, 5);
  EXPECT_TRUE(take_answer(s, 5, "6"));
  EXPECT_EQ(entered_case(s).back(), 6.0f);
  EXPECT_EQ(s.entered_texts.size(), 6u);
}

// Y = 1 / (0.5 + 0.25 X1 + 1/X2): the terms X1 and 1/X2, the dependent 1/Y.
SharedBlock rate_block() {
  SharedBlock b = SharedBlock::sized(3, 2, 0);
  b.coefficients = {0.5f, 0.25f, 1.0f};
  b.intercept_choice = "N";
  return b;
}
ForecastState rate_state() {
  ForecastState s(3, 2);
  s.evaluator.formulas[1] = "\\1\\M";
  s.evaluator.formulas[2] = "\\2\\MD";
  s.evaluator.formulas[3] = "\\3\\MD";
  return s;
}

TEST(Prediction, PredictClearsTheFlagAndRunsTheChain) {
  const SharedBlock b = rate_block();
  ForecastState s = rate_state();
  s.evaluator.result_flag = kFlagUndefined;  // left from an earlier pass
  ASSERT_TRUE(take_answer(s, 1, "2"));
  ASSERT_TRUE(take_answer(s, 2, "4"));
  const Prediction p = predict(s, b);
  EXPECT_EQ(p.flag, kFlagNone);
  EXPECT_FLOAT_EQ(p.y, 0.8f);  // 1 / (0.5 + 0.5 + 0.25)
  EXPECT_EQ(s.evaluator.term_values[2][1], 0.25f);

  // X2 = 0: 1/X2 is undefined; the flag stays for the caller to clear.
  ASSERT_TRUE(take_answer(s, 2, "0"));
  EXPECT_EQ(predict(s, b).flag, kFlagUndefined);
  ASSERT_TRUE(take_answer(s, 2, "4"));
  EXPECT_EQ(evaluate_y(s, b, 1).flag, kFlagUndefined);
  EXPECT_EQ(predict(s, b).flag, kFlagNone);
}

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}

// The character 14 (double width for the rest of the line) and a text
// that starts at `column`.
std::string double_width_at(std::size_t column, const std::string& text) {
  return blanks(column - 1) + '\x0e' + text;
}

const std::string kCancelEmphasized = std::string(1, '\x1b') + "F";

TEST(PrintedTable, HeadingOnceThenOnlyTheValues) {
  PrintedTable table("RATE OF A TEST REACTION", "03-14-1986");
  const std::vector<float> x = {1.5f, -2.0f};
  const std::vector<std::string> first = table.lines(x, 0.25f);
  const std::vector<std::string> expected_first = {
      "",
      "",
      "",
      double_width_at(17, "RATE OF A TEST REACTION"),  // 23 characters: 40 - 23
      "",
      double_width_at(24, "PREDICTED VALUES"),
      kCancelEmphasized,
      blanks(40) + "03-14-1986",
      "",
      "X( 1 ) =  1.5 ",
      "X( 2 ) = -2 ",
      "PREDICTED Y =  0.25 ",
  };
  EXPECT_EQ(first, expected_first);
  EXPECT_TRUE(table.heading_printed());
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(table.lines(x, 1e38f), (std::vector<std::string>{"", "X( 1 ) =  1.5 ", "X( 2 ) = -2 ",
                                                               "PREDICTED Y =  1E+38 "}));
  }
}

TEST(PrintedTable, TitleLines) {
  // 62 characters: 38 of them from column 2, the other 23 from column 17.
  const std::string long_words = "THE RATE OF A REACTION AT TWO SETTINGS OF DOSE AND TEMPERATURE";
  const struct {
    std::string title;
    std::vector<std::string> title_lines;  // between the two empty lines and the empty line
  } cases[] = {
      {"", {}},  // no title line and no empty line after it
      {"A", {double_width_at(39, "A")}},
      {std::string(39, 'T'), {double_width_at(1, std::string(39, 'T'))}},
      {long_words,
       {double_width_at(2, "THE RATE OF A REACTION AT TWO SETTINGS"),
        double_width_at(17, "OF DOSE AND TEMPERATURE")}},
      {std::string(50, 'W'),  // no blank to break at: cut
       {double_width_at(1, std::string(39, 'W')), double_width_at(29, std::string(11, 'W'))}},
  };
  for (const auto& c : cases) {
    PrintedTable table(c.title, "");
    const std::vector<std::string> lines = table.lines({}, 1.0f);
    std::vector<std::string> expected = {"", "", ""};
    expected.insert(expected.end(), c.title_lines.begin(), c.title_lines.end());
    if (!c.title_lines.empty()) expected.emplace_back();
    expected.push_back(double_width_at(24, "PREDICTED VALUES"));
    expected.insert(expected.end(), {kCancelEmphasized, blanks(40), "", "PREDICTED Y =  1 "});
    EXPECT_EQ(lines, expected) << c.title;
  }
}

}  // namespace
}  // namespace tram
