// The plot of TRAMFORE from key scripts: the set-up dialog, the curves on
// the graphics screen against golden pictures, the undefined values, and
// the plot menu with its commands.
#include <sys/wait.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/number_format.h"
#include "common/shared_block.h"
#include "common/state_file.h"
#include "forecast/curve_drawing.h"
#include "forecast/tramfore.h"
#include "platform/headless_front_end.h"
#include "platform/screen_dump.h"
#include "tests/support/test_doubles.h"
#include "tests/temp_folder.h"

namespace tram {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::write_text;

const fs::path kGolden = fs::path(TRAM_TEST_DATA) / "fore-plot";

std::string row(const Screen& s, int r) {
  std::string text = s.row_text(r);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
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

bool shows(const Screen& s, const std::string& text) {
  return s.to_string().find(text) != std::string::npos;
}

// A plot menu waiting for its key (nothing echoed yet).
bool is_menu(const Screen& s) {
  return s.mode == ScreenMode::kText && row(s, 3) == "YOU NOW HAVE SEVERAL CHOICES FOR FURTHER" &&
         row(s, 17).empty();
}

// Where a picture that differs is left: beside the golden one, named for
// the golden picture, the test and the count of comparisons in it, so that
// tests running side by side, and the cases of one test, keep theirs apart.
fs::path actual_file(const std::string& name) {
  static std::string test;
  static int compared = 0;
  const std::string current = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  compared = current == test ? compared + 1 : 1;
  test = current;
  return kGolden / (name + "." + test + "-" + std::to_string(compared) + ".actual.pix");
}

// Compares a picture with its golden .pix file, exactly; a mismatch leaves
// the picture beside it. `expected` stands in for the file's content for
// pictures derived from a golden one.
void expect_picture(const Screen& screen, const std::string& name,
                    const std::optional<std::string>& expected = std::nullopt) {
  ASSERT_EQ(screen.mode, ScreenMode::kGraphics) << name << "\n" << screen.to_string();
  const std::string actual = dump_pixels(screen);
  const fs::path file = actual_file(name);
  if (actual == expected.value_or(read_text(kGolden / (name + ".pix")))) {
    fs::remove(file);
    return;
  }
  write_text(file, actual);
  ADD_FAILURE() << "the picture differs from "
                << (expected ? "the one derived for " + name : name + ".pix") << "; see " << file;
}

// The first golden picture's plot area on a cleared screen with the bottom
// line: what C and D put back.
std::string restored(const std::string& first_picture) {
  std::string out = first_picture;
  for (int y = 0; y < kHeight; ++y) {
    if (y >= 192) continue;  // the bottom line, printed again
    for (int x = 0; x < kWidth; ++x) {
      const bool saved = x >= 78 && y <= 184;
      if (!saved) out[static_cast<std::size_t>(y * (kWidth + 1) + x)] = '0';
    }
  }
  return out;
}

// The fitted equations of the plots, as a block and the formulas of its
// state file. The golden pictures are worked out for the same equations by
// tests/data/fore-plot/reference.py.
struct Fit {
  int variable_count;
  int independent_count;
  std::vector<float> coefficients;
  std::vector<std::string> formulas;  // columns 1..variable_count
};

// Y = X(1)^2 (the term X(1) * X(1), Y itself).
const Fit kSquare{2, 1, {0.0f, 1.0f}, {"\\1\\MJ\\1\\MP", "\\2\\M"}};
// Y = X(1)^2 + X(2): the constant X(2) lifts each curve.
const Fit kSquarePlus{3, 2, {0.0f, 1.0f, 1.0f}, {"\\1\\MJ\\1\\MP", "\\2\\M", "\\3\\M"}};
// Y = k / (12.5 - X): the term 1 / (X - 12.5), coefficient -k.
Fit pole(float k) {
  return {2, 1, {0.0f, -k}, {"\\1\\M/12.5/CD", "\\2\\M"}};
}
// Y = 1 / X(1): undefined at X(1) = 0.
const Fit kReciprocal{2, 1, {0.0f, 1.0f}, {"\\1\\MD", "\\2\\M"}};
// Y = X(1) + ... + X(n), n = independent_count.
Fit sum_of(int n) {
  Fit f{n + 1, n, std::vector<float>(static_cast<std::size_t>(n + 1), 1.0f), {}};
  f.coefficients[0] = 0.0f;
  for (int i = 1; i <= n + 1; ++i)
    f.formulas.push_back("\\" + std::to_string(i) + "\\M");
  return f;
}

// The data points of the golden picture with them: two on the edges of X,
// two inside, three outside.
const std::vector<std::pair<float, float>> kDataPoints = {{-2.0f, 4.0f}, {2.0f, 1.0f}, {0.0f, 0.0f},
                                                          {1.0f, 2.5f},  {3.0f, 1.0f}, {1.0f, 6.0f},
                                                          {-2.1f, 1.0f}};

// The answers for X from -2 to 2 and Y from 0 to 5, for one independent
// variable.
constexpr const char* kSquareRanges = "-2\n2\n0\n5\n";

class Plot : public ::testing::Test {
 protected:
  void SetUp() override { drives_.map('B', temp_.path()); }

  // The block of a fit whose every field holds something, started at the
  // plot (continue_at 340); the data points, X(1) and Y, as given.
  SharedBlock block(const Fit& fit,
                    const std::vector<std::pair<float, float>>& points = kDataPoints) {
    std::vector<std::string> texts(61);
    for (std::size_t k = 0; k < fit.formulas.size(); ++k)
      texts[40 + k] = fit.formulas[k];
    texts[60] = "A PLOT";
    write_state_file(temp_ / kStateFileName, texts);

    SharedBlock b = SharedBlock::sized(fit.variable_count, fit.independent_count,
                                       static_cast<int>(points.size()));
    b.coefficients = fit.coefficients;
    b.intercept_choice = "N";
    b.printer_answer = "N";
    b.continue_at = 340;
    for (std::size_t p = 0; p < points.size(); ++p) {
      const int i = static_cast<int>(p) + 1;
      b.original(1, i) = points[p].first;
      b.original(fit.independent_count + 1, i) = points[p].second;
    }
    b.term_count = static_cast<std::int16_t>(fit.variable_count);
    b.correlation_r = 0.875f;
    b.return_code = 1;
    b.host_value = "TRAMFORE.EXE";
    b.host_flag = 1;
    b.host_extra = nlohmann::ordered_json::array({7, "x"});
    return b;
  }

  ScriptedRun run(const SharedBlock& b, std::string_view keys) {
    return run_scripted(run_tramfore, b, keys, drives_);
  }

  // A run that must end by the hand-over with the keys given.
  ScriptedRun finished(const SharedBlock& b, std::string_view keys) {
    ScriptedRun r = run(b, keys);
    EXPECT_FALSE(r.keys_exhausted) << r.last().to_string();
    EXPECT_EQ(r.next_program, "TRAMBLEX.EXE");
    EXPECT_EQ(r.block.return_code, 3);
    return r;
  }

  // The module's stages from the plot set-up on, with the module data left
  // to look at when the keys run out.
  struct Rig {
    Rig(SharedBlock b, std::string_view keys, const DriveMap& drives,
        std::function<bool(const Screen&)> spied = {})
        : front_end(parse_key_script(keys), std::move(spied)),
          console(front_end, nullptr, &recorder),
          block(std::move(b)),
          machine{console, block, drives},
          run(machine) {
      console.set_free_memory(free_memory_figure(block));
      console.standard_setup();
    }
    // Runs from `stage`; false when the keys ran out on the way.
    bool stages(Stage stage = Stage::kPlotSetup) {
      try {
        run_stages(run, stage);
        return true;
      } catch (const KeysExhausted&) {
        return false;
      }
    }
    const Screen& last() const { return recorder.screens.back(); }

    // Keeps the text screens the spy asks for, as they change between
    // two waits (a message the menu clears at once, an echo).
    struct SpyFrontEnd : HeadlessFrontEnd {
      SpyFrontEnd(std::vector<ScriptItem> script, std::function<bool(const Screen&)> wanted)
          : HeadlessFrontEnd(std::move(script)), wanted_(std::move(wanted)) {}
      void changed(const Screen& s) override {
        if (wanted_ && wanted_(s) && (seen.empty() || seen.back().cells != s.cells))
          seen.push_back(s);
      }
      std::vector<Screen> seen;

     private:
      std::function<bool(const Screen&)> wanted_;
    };
    SpyFrontEnd front_end;
    MemoryRecorder recorder;
    Console console;
    SharedBlock block;
    Machine machine;
    ForecastRun run;
  };

  Rig rig(const SharedBlock& b, std::string_view keys,
          std::function<bool(const Screen&)> spied = {}) {
    return Rig(b, keys, drives_, std::move(spied));
  }

  testing_support::TempFolder temp_;
  DriveMap drives_;
};

// Every way out: three empty lines and the text in brown at the end.
void expect_common_exit(const Screen& s) {
  const int r = row_of(s, "           PLEASE BE PATIENT.");
  ASSERT_GT(r, 3) << s.to_string();
  EXPECT_EQ(rows(s, r - 3, r - 1), (std::vector<std::string>{"", "", ""}));
  // On the graphics screen text has that screen's one colour.
  EXPECT_EQ(s.cell_at(r, 12).fg, s.mode == ScreenMode::kText ? 6 : 3);
}

// ---------------------------------------------------------------------------
// The set-up dialog

TEST_F(Plot, OneIndependentVariableStartsWithTheXRange) {
  const ScriptedRun r = run(block(kSquare), "-2\n");
  ASSERT_EQ(r.screens.size(), 2u);
  const Screen& s = r.screens[0];
  EXPECT_EQ(rows(s, 1, 8), (std::vector<std::string>{
                               "",
                               "WHAT IS THE RANGE OF X( 1 ) OVER WHICH",
                               "THE VALUES OF Y WILL BE PLOTTED ? FOLLOW",
                               "WITH `ENTER'.",
                               "[THE RANGE OF DATA IS : -2.1  TO  3  ]",
                               "",
                               "MINIMUM VALUE :",
                               "",
                           }));
  EXPECT_EQ(s.cursor_row, 7);
  EXPECT_EQ(s.cursor_column, 17);
  EXPECT_EQ(s.cell_at(7, 1).fg, 10);
  // The answer in brown on the normal text.
  const Screen& next = r.screens[1];
  EXPECT_EQ(row(next, 7), "MINIMUM VALUE : -2");
  EXPECT_EQ(next.cell_at(7, 17).fg, 6);
  EXPECT_EQ(next.cell_at(7, 18).fg, 6);
  EXPECT_EQ(row(next, 8), "MAXIMUM VALUE :");
  EXPECT_EQ(next.cell_at(8, 1).fg, 10);
}

TEST_F(Plot, ThreeVariablesAbscissaTwoThreeCurvesWithRepeats) {
  // Curve 1: X(1) 1.5, X(3) "/" (0); curve 2: "/" (1.5) and 5; curve 3: a
  // letter (0) and "/" (5).
  Rig r = rig(block(sum_of(3)), "2\n3\n1.5\n/\n/\n5\nA\n/\n");
  EXPECT_FALSE(r.stages());
  const FormulaState& ev = r.run.state.evaluator;
  EXPECT_EQ(r.run.state.plot.abscissa, 2);
  EXPECT_EQ(r.run.state.plot.curve_count, 3);
  const std::vector<std::pair<float, float>> constants = {{1.5f, 0.0f}, {1.5f, 5.0f}, {0.0f, 5.0f}};
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(ev.entered_values[1][c], constants[c - 1].first) << c;
    EXPECT_EQ(ev.entered_values[3][c], constants[c - 1].second) << c;
  }
  EXPECT_EQ(r.run.state.entered_texts[1], "A");
  EXPECT_EQ(r.run.state.entered_texts[3], "/");

  const std::vector<Screen>& screens = r.recorder.screens;
  ASSERT_EQ(screens.size(), 9u);  // two questions, six constants, the X minimum
  EXPECT_EQ(rows(screens[0], 1, 10), (std::vector<std::string>{
                                         "",
                                         "INDEPENDENT VARIABLES ARE:",
                                         "",
                                         "  1  X( 1 )",
                                         "  2  X( 2 )",
                                         "  3  X( 3 )",
                                         "",
                                         "WHICH OF THESE DO YOU WANT TO APPEAR ON",
                                         "THE ABSCISSA (GIVE THE NUMBER AND FOLLOW",
                                         "WITH `ENTER') ?",
                                     }));
  EXPECT_EQ(screens[0].cell_at(10, 15).fg, 10);
  EXPECT_EQ(screens[0].cell_at(10, 16).fg, 6);  // the prompt's blank
  EXPECT_EQ(rows(screens[1], 10, 15), (std::vector<std::string>{
                                          "WITH `ENTER') ? 2",
                                          "",
                                          "HOW MANY CURVES DO YOU WANT TO APPEAR ?",
                                          "YOU MAY CHOOSE ANY NUMBER UP TO 5.",
                                          "FOLLOW WITH `ENTER'.",
                                          "",
                                      }));
  EXPECT_EQ(screens[1].cell_at(10, 17).fg, 6);
  const Screen& first = screens[2];
  const int drawn = row_of(first, " 3 CURVES WILL BE DRAWN.");
  ASSERT_GT(drawn, 2) << first.to_string();
  EXPECT_EQ(rows(first, drawn - 2, drawn + 8), (std::vector<std::string>{
                                                   "FOLLOW WITH `ENTER'. 3",
                                                   "",
                                                   " 3 CURVES WILL BE DRAWN.",
                                                   "",
                                                   "",
                                                   "FOR CURVE NUMBER  1 , WHAT CONSTANT",
                                                   "VALUES ARE TO BE ASSIGNED TO THE FOLLOW-",
                                                   "ING ? GIVE VALUES AS DESIRED, AND FOLLOW",
                                                   "WITH `ENTER'. TO REPEAT A VALUE FOR ANY",
                                                   "GIVEN VARIABLE, ENTER `/' AND FOLLOW",
                                                   "WITH `ENTER'.",
                                               }));
  EXPECT_EQ(first.cell_at(drawn - 2, 22).fg, 6);
  EXPECT_EQ(first.cell_at(drawn + 3, 1).fg, 10);
  // The constants, asked in the order X(1), X(3), in the normal colour;
  // "/" shows the value it took.
  const Screen& last = screens.back();
  const int range = row_of(last, "WHAT IS THE RANGE OF X( 2 ) OVER WHICH");
  ASSERT_GT(range, 0) << last.to_string();
  EXPECT_EQ(rows(last, range - 4, range - 1),
            (std::vector<std::string>{" X( 1 ) = ? A", " X( 3 ) = ? /", " X( 3 ) =  5", ""}));
  EXPECT_EQ(last.cell_at(range - 4, 13).fg, 10);
  const Screen& second = screens[5];  // awaiting X(3) of curve 2
  const int repeat = row_of(second, " X( 1 ) =  1.5");
  ASSERT_GT(repeat, 0) << second.to_string();
  EXPECT_EQ(rows(second, repeat - 1, repeat + 1),
            (std::vector<std::string>{" X( 1 ) = ? /", " X( 1 ) =  1.5", " X( 3 ) = ?"}));
  EXPECT_EQ(row(screens[4], row_of(screens[4], " X( 3 ) = ? /") + 1), " X( 3 ) =  0");
}

TEST_F(Plot, RejectedAnswersAreAskedAgain) {
  struct Case {
    const char* name;
    const char* keys;
    std::size_t answers;
    int abscissa;
    int curve_count;
  };
  const Case cases[] = {
      {"abscissa 0 and 3", "0\n3\n2\n1\n", 4, 2, 1},
      {"curve counts 0 and 6", "1\n0\n6\n5\n", 4, 1, 5},
      {"one curve", "1\n1\n", 2, 1, 1},
  };
  for (const Case& c : cases) {
    Rig r = rig(block(sum_of(2)), c.keys);
    EXPECT_FALSE(r.stages());
    EXPECT_EQ(r.run.state.plot.abscissa, c.abscissa) << c.name;
    EXPECT_EQ(r.run.state.plot.curve_count, c.curve_count) << c.name;
    // Each answer read once, each rejected one asked again: then the first
    // constant is awaited.
    EXPECT_EQ(r.recorder.screens.size(), c.answers + 1) << c.name;
    const Screen& s = r.last();
    const std::string drawn =
        c.curve_count == 1 ? "ONE CURVE WILL BE DRAWN." : " 5 CURVES WILL BE DRAWN.";
    const int at = row_of(s, drawn);
    ASSERT_GT(at, 0) << c.name << "\n" << s.to_string();
    EXPECT_EQ(rows(s, at - 1, at + 3),
              (std::vector<std::string>{"", drawn, "", "", "FOR CURVE NUMBER  1 , WHAT CONSTANT"}))
        << c.name;
    // Three variables in the final formulation: the singular wording.
    EXPECT_EQ(row(s, at + 4), "VALUE IS TO BE ASSIGNED TO THE FOLLOW-") << c.name;
  }

  // The rejection in red between empty lines, then the question again.
  Rig r = rig(block(sum_of(2)), "1\n6\n");
  EXPECT_FALSE(r.stages());
  const Screen& s = r.last();
  const int message = row_of(s, "INVALID ANSWER ... TRY AGAIN!");
  EXPECT_EQ(
      rows(s, message - 2, message + 5),
      (std::vector<std::string>{"FOLLOW WITH `ENTER'. 6", "", "INVALID ANSWER ... TRY AGAIN!", "",
                                "", "HOW MANY CURVES DO YOU WANT TO APPEAR ?",
                                "YOU MAY CHOOSE ANY NUMBER UP TO 5.", "FOLLOW WITH `ENTER'."}));
  EXPECT_EQ(s.cell_at(message, 1).fg, 4);
}

TEST_F(Plot, EqualLimitsAreRejectedAndTheRangeAskedAgainWithItsHints) {
  Rig r = rig(block(kSquare), "-2\n-2\n-2\n2\n5\n5\n");
  EXPECT_FALSE(r.stages());
  const Screen& x = r.recorder.screens[2];  // the X minimum asked again
  EXPECT_EQ(rows(x, 1, 19), (std::vector<std::string>{
                                "",
                                "WHAT IS THE RANGE OF X( 1 ) OVER WHICH",
                                "THE VALUES OF Y WILL BE PLOTTED ? FOLLOW",
                                "WITH `ENTER'.",
                                "[THE RANGE OF DATA IS : -2.1  TO  3  ]",
                                "",
                                "MINIMUM VALUE : -2",
                                "MAXIMUM VALUE : -2",
                                "",
                                "INVALID ANSWER ... TRY AGAIN!",
                                "",
                                "",
                                "WHAT IS THE RANGE OF X( 1 ) OVER WHICH",
                                "THE VALUES OF Y WILL BE PLOTTED ? FOLLOW",
                                "WITH `ENTER'.",
                                "[THE RANGE OF DATA IS : -2.1  TO  3  ]",
                                "",
                                "MINIMUM VALUE :",
                                "",
                            }));
  EXPECT_EQ(x.cell_at(10, 1).fg, 4);
  const Screen& y = r.last();  // the Y minimum asked again
  const int again = row_of(y, "WHAT IS THE RANGE OF Y ? FOLLOW WITH");
  ASSERT_GT(again, 0) << y.to_string();
  EXPECT_EQ(
      rows(y, again - 5, again + 4),
      (std::vector<std::string>{"MAXIMUM VALUE : 5", "", "INVALID ANSWER ... TRY AGAIN!", "", "",
                                "WHAT IS THE RANGE OF Y ? FOLLOW WITH", "`ENTER'.",
                                "[THE RANGE OF DATA IS :  0  TO  6  ]", "", "MINIMUM VALUE :"}));
}

TEST_F(Plot, NoDataPointsGiveTheStartingHints) {
  const ScriptedRun r = run(block(kSquare, {}), "-2\n2\n");
  const Screen& s = r.last();
  EXPECT_EQ(rows(s, 5, 6),
            (std::vector<std::string>{"[THE RANGE OF DATA IS :  1E+20  TO", "-1E+20  ]"}));
  const int y = row_of(s, "WHAT IS THE RANGE OF Y ? FOLLOW WITH");
  EXPECT_EQ(rows(s, y + 2, y + 3),
            (std::vector<std::string>{"[THE RANGE OF DATA IS :  1E+20  TO", "-1E+20  ]"}));
}

TEST_F(Plot, AnEquationThatCannotBeSolvedEndsTheModuleAfterTheXMinimum) {
  const struct {
    const char* dependent;
    const char* first_line;
  } cases[] = {
      {"\\1\\MD", "THE VALUE FOR THE VARIABLE,`Y', CANNOT"},                 // no Y: flag 1
      {"\\2\\MJ\\1\\MKJ\\1\\MP", "BECAUSE OF THE COMPLEXITY OF THE FINAL"},  // flag 2
  };
  for (const auto& c : cases) {
    Fit fit = kSquare;
    fit.formulas[1] = c.dependent;
    const ScriptedRun r = finished(block(fit), "-2\nx");
    ASSERT_EQ(r.screens.size(), 3u) << c.dependent;  // the minimum, the key, the hand-over
    const Screen& wait = r.screens[1];
    EXPECT_EQ(rows(wait, 7, 9), (std::vector<std::string>{"MINIMUM VALUE : -2", "", c.first_line}))
        << c.dependent;
    EXPECT_EQ(wait.cell_at(9, 1).fg, 4);
    EXPECT_GT(row_of(wait, "PRESS ANY KEY TO CONTINUE..."), 9);
    for (const Screen& s : r.screens)
      EXPECT_FALSE(shows(s, "MAXIMUM VALUE")) << c.dependent;
    expect_common_exit(r.last());
  }
}

TEST_F(Plot, TooFewVariablesEndAtOnceUnlessThereIsOneIndependentVariable) {
  const struct {
    int variable_count;
    int independent_count;
    bool ends;
  } cases[] = {{1, 2, true}, {0, 3, true}, {3, 0, true}, {1, 1, false}};
  for (const auto& c : cases) {
    Fit fit{
        c.variable_count, c.independent_count, {0.0f, 1.0f, 1.0f}, {"\\1\\M", "\\2\\M", "\\3\\M"}};
    fit.coefficients.resize(static_cast<std::size_t>(std::max(c.variable_count, 0)));
    const ScriptedRun r = run(block(fit, {}), "");
    ASSERT_EQ(r.screens.size(), 1u);
    const Screen& s = r.screens[0];
    if (!c.ends) {
      EXPECT_TRUE(r.keys_exhausted);
      EXPECT_GT(row_of(s, "MINIMUM VALUE :"), 0) << s.to_string();
      continue;
    }
    EXPECT_FALSE(r.keys_exhausted) << c.variable_count << " " << c.independent_count;
    EXPECT_EQ(r.block.return_code, 3);
    EXPECT_EQ(rows(s, 1, 4), (std::vector<std::string>{"", "THERE ARE NOT ENOUGH VARIABLES LEFT TO",
                                                       "MAKE ANY PREDICTIONS.", ""}));
    EXPECT_EQ(s.cell_at(2, 1).fg, 4);
    EXPECT_FALSE(shows(s, "PLEASE BE PATIENT"));
  }
}

TEST_F(Plot, InstructionsThenTheF5PromptWithTheFreeMemory) {
  const SharedBlock b = block(kSquare);
  const ScriptedRun r = run(b, std::string(kSquareRanges) + "<pause><F5>");
  ASSERT_EQ(r.screens.size(), 6u);  // four answers, the F5 wait, the picture
  const Screen& s = r.screens[4];
  EXPECT_EQ(s.mode, ScreenMode::kText);
  const std::string free = format_number(free_memory_figure(b));
  EXPECT_EQ(rows(s, 1, 24), (std::vector<std::string>{
                                "             INSTRUCTIONS",
                                "",
                                "THIS WILL BE A GRAPH OF THE VARIABLES IN",
                                "ORIGINAL (UNTRANSFORMED) FORM. THE FIRST",
                                "OF YOUR CURVES WILL BE PLOTTED WITH LOW",
                                "RESOLUTION BUT WITH HIGHEST SPEED. CHECK",
                                "TO BE SURE IT IS CORRECT. WHEN THE CURVE",
                                "IS FULLY DRAWN, YOU MAY CONTROL THE NEXT",
                                "STEP.",
                                "",
                                "OPTIONS WILL INCLUDE DRAWING OTHER",
                                "CURVES, DRAWING AT A DIFFERENT RATE, AND",
                                "ADDING THE ORIGINAL DATA POINTS TO COM-",
                                "PARE WITH THE PREDICTION EQUATION.",
                                "PRESS DESIRED KEYS ONLY ONCE, AND BE",
                                "PATIENT. PROGRAMMED ROUTINES REQUIRE",
                                "COMPLETION.",
                                "",
                                "TO PRINT ANY OF THESE GRAPHS, PUSH",
                                "`SHIFT(\u2191)' AND `PrtSc'.",
                                "",
                                "PUSH KEY `F5' TO CONTINUE...",
                                std::string(30, ' ') + "(" + free + ")",
                                "",
                            }));
  EXPECT_EQ(s.cell_at(20, 8).ch, 24);
  EXPECT_EQ(s.cell_at(14, 1).fg, 10);
  EXPECT_EQ(s.cell_at(15, 1).fg, 4);
  EXPECT_EQ(s.cell_at(17, 11).fg, 4);
  EXPECT_EQ(s.cell_at(19, 1).fg, 10);
  EXPECT_EQ(s.cell_at(23, 31).fg, 10);
  EXPECT_EQ(r.screens[5].mode, ScreenMode::kGraphics);
}

// ---------------------------------------------------------------------------
// The curves

TEST_F(Plot, FirstCurveAtResolutionTenTheSameWhenF5ComesEarlyOrLate) {
  const struct {
    const char* f5;
    int last_point;
    std::size_t picture;  // which recorded screen is the picture
  } cases[] = {
      {"<F5>", 0, 4},           // at once: the completion pass draws it all
      {"<pause><F5>", 24, 5},   // after the computation, from stored points
      {"<delay 5><F5>", 5, 4},  // seen at point 5
      {"<pause>x<F5>", 24, 6},  // another key does not end the wait
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f5);
    Rig r = rig(block(kSquare), std::string(kSquareRanges) + c.f5);
    EXPECT_FALSE(r.stages());
    EXPECT_EQ(r.run.state.last_point, c.last_point);
    EXPECT_EQ(r.run.state.scale.step_count, 24);
    ASSERT_GT(r.recorder.screens.size(), c.picture);
    expect_picture(r.recorder.screens[c.picture], "curve");
    // The x typed while the computation ran answered the picture's wait.
    EXPECT_EQ(is_menu(r.last()), std::string(c.f5).find('x') != std::string::npos);
  }
}

TEST_F(Plot, KeysTypedDuringTheComputationWaitForTheNextWait) {
  // x and F5 typed at once: F5 shows the picture, x answers it, T the menu.
  const ScriptedRun r = finished(block(kSquare), std::string(kSquareRanges) + "x<F5>T");
  ASSERT_EQ(r.screens.size(), 7u);  // four answers, the picture, the menu, the hand-over
  expect_picture(r.screens[4], "curve");
  EXPECT_TRUE(is_menu(r.screens[5])) << r.screens[5].to_string();
  EXPECT_EQ(row(r.last(), 17), "              T");
}

TEST_F(Plot, CurvesThatLeaveTheRange) {
  const struct {
    const char* name;
    Fit fit;
    const char* ranges;
  } cases[] = {
      // Above at both ends and below in the middle: every way in and out
      // starts on an edge.
      {"leaves-range", kSquare, "-2\n2\n1\n3\n"},
      // Two points above, then straight below: drawn across the height.
      {"jump-after-two", pole(2.0f), "0\n24\n-3\n1\n"},
      // Three points above: the jump is not drawn.
      {"no-jump-after-three", pole(3.0f), "0\n24\n-3\n1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptedRun r = run(block(c.fit), std::string(c.ranges) + "<F5>");
    ASSERT_EQ(r.screens.size(), 5u);
    expect_picture(r.screens[4], c.name);
    EXPECT_FALSE(shows(r.screens[4], "MOST `Y' VALUES"));
  }
}

TEST_F(Plot, CurveEntirelyAboveTheRangeGetsTheNoteAtRow20) {
  Rig r = rig(block(kSquare), "-2\n2\n-10\n-5\n<F5>xC");
  EXPECT_FALSE(r.stages());
  const Screen& picture = r.recorder.screens[4];
  expect_picture(picture, "above-range");
  EXPECT_EQ(row(picture, 20), " MOST `Y' VALUES ARE GREATER THAN YMAX.");
  // Saved with the picture, as far as it lies in the plot area.
  const Screen& again = r.last();
  expect_picture(again, "above-range", restored(read_text(kGolden / "above-range.pix")));
  EXPECT_EQ(row(again, 20), std::string(10, ' ') + "VALUES ARE GREATER THAN YMAX.");
}

TEST_F(Plot, CurveMostlyBelowTheRangeGetsTheNoteAtRow1) {
  const ScriptedRun r = run(block(kSquare), "-2\n2\n10\n20\n<F5>");
  const Screen& picture = r.last();
  ASSERT_EQ(picture.mode, ScreenMode::kGraphics);
  EXPECT_EQ(row(picture, 1), " MOST `Y' VALUES ARE LESS THAN YMIN.");
  EXPECT_EQ(row(picture, 20), "");
}

TEST_F(Plot, DataPointsOnTheSavedPictureThenCWithoutThem) {
  const ScriptedRun r = finished(block(kSquare), std::string(kSquareRanges) + "<F5>xDxCxT");
  ASSERT_EQ(r.screens.size(), 11u);
  expect_picture(r.screens[4], "curve");
  EXPECT_TRUE(is_menu(r.screens[5]));
  expect_picture(r.screens[6], "data-points");
  EXPECT_EQ(row(r.screens[6], 25), "Press any key to continue...");
  EXPECT_EQ(row(r.screens[6], 5), "");  // the caption is not drawn again
  EXPECT_TRUE(is_menu(r.screens[7]));
  expect_picture(r.screens[8], "curve-restored", restored(read_text(kGolden / "curve.pix")));
  expect_common_exit(r.last());
}

TEST_F(Plot, ResolutionOneOnTheNextCurve) {
  // Two curves, X(2) = 0 and 1; R answered 7 (refused), then 1; N.
  Rig r = rig(block(kSquarePlus), "1\n2\n0\n1\n-2\n2\n0\n5\n<F5>xR7\n1\nNx");
  EXPECT_FALSE(r.stages());
  const std::vector<Screen>& screens = r.recorder.screens;
  expect_picture(screens[8], "curve");
  EXPECT_EQ(r.run.state.plot.resolution, 1);
  EXPECT_EQ(r.run.state.scale.step_count, 240);
  EXPECT_EQ(r.run.state.evaluator.case_index, 2);
  // 241 points, the last at x_max: X by repeated addition of 4 / 240.
  EXPECT_NEAR(r.run.state.evaluator.entered_values[1][2], 2.0f, 1e-4f);
  EXPECT_EQ(r.run.state.y_points[240], r.run.state.evaluator.entered_values[1][2] *
                                               r.run.state.evaluator.entered_values[1][2] +
                                           1.0f);
  // The answers, the picture, the menu, the resolution twice, the menu,
  // the second picture, the menu.
  ASSERT_EQ(screens.size(), 15u);
  expect_picture(screens[13], "resolution-1");
  EXPECT_TRUE(is_menu(screens[14]));
}

// ---------------------------------------------------------------------------
// Undefined values

TEST_F(Plot, UndefinedValueWhileComputingAbandonsThePlotAfterF5) {
  // 1 / X at X = 0, point 12: nothing more is stored, F5 ends the wait.
  const ScriptedRun r = finished(block(kReciprocal), "-12\n12\n-1\n1\n<pause><F5>N");
  ASSERT_EQ(r.screens.size(), 7u);  // four answers, the F5 wait, the plot question, the hand-over
  const Screen& s = r.screens[5];
  EXPECT_EQ(s.mode, ScreenMode::kText);
  EXPECT_EQ(rows(s, 1, 10), (std::vector<std::string>{
                                "",
                                "THE VALUE FOR THE VARIABLE `Y' CANNOT BE",
                                "DETERMINED BECAUSE OF A MATHEMATICALLY",
                                "UNDEFINED VALUE. THIS DIFFICULTY MAY BE",
                                "ABLE TO BE CORRECTED BY A RESPECIFICA-",
                                "TION OF THE GRAPH VALUES.",
                                "",
                                "DO YOU WISH TO SEE A PLOT OF THE",
                                "EQUATION (Y/N) ?",
                                "",
                            }));
  EXPECT_EQ(s.cell_at(2, 1).fg, 4);
  EXPECT_EQ(s.cell_at(8, 1).fg, 10);
  expect_common_exit(r.last());

  // The computation went on to the end, storing nothing from point 12.
  Rig rig_run = rig(block(kReciprocal), "-12\n12\n-1\n1\n<pause><F5>");
  EXPECT_FALSE(rig_run.stages());
  const ForecastState& st = rig_run.run.state;
  EXPECT_EQ(st.last_point, 24);
  EXPECT_EQ(st.evaluator.entered_values[1][1], 12.0f);
  EXPECT_EQ(st.y_points[11], -1.0f);
  for (int i = 12; i <= 24; ++i)
    EXPECT_EQ(st.y_points[static_cast<std::size_t>(i)], 0.0f) << i;
}

TEST_F(Plot, UndefinedValueInTheCompletionPassStopsOnTheGraphicsScreen) {
  // F5 at once: the completion pass meets X = 0 at point 12.
  Rig r = rig(block(kReciprocal), "-12\n12\n-1\n1\n<F5>Y");
  EXPECT_FALSE(r.stages());
  ASSERT_EQ(r.recorder.screens.size(), 6u);  // four answers, the plot question, the set-up
  const Screen& s = r.recorder.screens[4];
  EXPECT_EQ(s.mode, ScreenMode::kGraphics);
  const int m = row_of(s, "THE VALUE FOR THE VARIABLE `Y' CANNOT BE");
  ASSERT_GT(m, 0) << s.to_string();
  EXPECT_EQ(rows(s, m, m + 8), (std::vector<std::string>{
                                   "THE VALUE FOR THE VARIABLE `Y' CANNOT BE",
                                   "DETERMINED BECAUSE OF A MATHEMATICALLY",
                                   "UNDEFINED VALUE. THIS DIFFICULTY MAY BE",
                                   "ABLE TO BE CORRECTED BY A RESPECIFICA-",
                                   "TION OF THE GRAPH VALUES.",
                                   "",
                                   "DO YOU WISH TO SEE A PLOT OF THE",
                                   "EQUATION (Y/N) ?",
                                   "",
                               }));
  // Stopped at once at point 12: points 1 to 11 stored, nothing after.
  const ForecastState& st = r.run.state;
  EXPECT_EQ(st.y_points[11], -1.0f);
  for (int i = 12; i <= 24; ++i)
    EXPECT_EQ(st.y_points[static_cast<std::size_t>(i)], 0.0f) << i;
  // Y: the set-up again, from its start, on the text screen.
  const Screen& again = r.last();
  EXPECT_EQ(again.mode, ScreenMode::kText);
  EXPECT_EQ(row(again, 2), "WHAT IS THE RANGE OF X( 1 ) OVER WHICH");
  EXPECT_EQ(st.plot.resolution, 10);
}

TEST_F(Plot, UndefinedValueAtPointZeroOfAFurtherCurve) {
  // Y = 1 / (X(1) - X(2)); curve 2 has X(2) = x_min.
  const Fit fit{2, 2, {0.0f, 1.0f}, {"\\1\\MJ\\2\\MKD", "\\3\\M"}};
  const ScriptedRun r = finished(block(fit), "1\n2\n100\n-2\n-2\n2\n-5\n5\n<F5>xNN");
  const Screen& s = r.screens[r.screens.size() - 2];  // the plot question
  EXPECT_EQ(s.mode, ScreenMode::kGraphics);
  EXPECT_GT(row_of(s, "TION OF THE GRAPH VALUES."), 0) << s.to_string();
  EXPECT_GT(row_of(s, "EQUATION (Y/N) ?"), 0);
  expect_common_exit(r.last());
}

TEST_F(Plot, YNotFoundInACompletionPassEndsTheModule) {
  // Once the set-up's test has passed, the formulas cannot lose their Y;
  // a dependent formula without it stands in for that here, on curve 2.
  Fit fit = kSquarePlus;
  fit.formulas[2] = "\\1\\M";
  Rig r = rig(block(fit), "x");
  ForecastState& st = r.run.state;
  st.plot.x_min = -2.0f;
  st.plot.x_max = 2.0f;
  st.plot.y_max = 5.0f;
  st.plot.y_span = 5.0f;
  st.scale = first_curve_scale(st.plot);
  st.evaluator.case_index = 2;
  EXPECT_EQ(draw_next_curve(r.run), Stage::kExit);
  EXPECT_EQ(r.block.return_code, 3);
  const Screen& wait = r.last();  // the key after the message
  EXPECT_EQ(wait.mode, ScreenMode::kGraphics);
  EXPECT_GT(row_of(wait, "THE VALUE FOR THE VARIABLE,`Y', CANNOT"), 0) << wait.to_string();
  EXPECT_GT(row_of(wait, "PRESS ANY KEY TO CONTINUE..."), 0);
}

// ---------------------------------------------------------------------------
// The plot menu

// The keys of a first curve of Y = X(1)^2, shown at once; then the menu.
const std::string kSquareCurve = std::string(kSquareRanges) + "<F5>x";

TEST_F(Plot, MenuScreenAndTheEchoOfItsKey) {
  const auto echoed = [](const Screen& s) {
    return s.mode == ScreenMode::kText && row(s, 3) == "YOU NOW HAVE SEVERAL CHOICES FOR FURTHER" &&
           s.cell_at(17, 15).ch != ' ';
  };
  Rig r = rig(block(kSquare), kSquareCurve + "p", echoed);
  EXPECT_FALSE(r.stages());
  const Screen& menu = r.recorder.screens[5];
  EXPECT_EQ(rows(menu, 1, 25), (std::vector<std::string>{
                                   "",
                                   "",
                                   "YOU NOW HAVE SEVERAL CHOICES FOR FURTHER",
                                   "ACTION:",
                                   "",
                                   "  KEY             ACTION",
                                   "   C   return Curve to the screen",
                                   "   D   plot original Data on curve",
                                   "   N   display Next specified curve",
                                   "   P   display curve Parameters",
                                   "   R   change curve Resolution (speed)",
                                   "   S   Specify min/max values or replot",
                                   "   T   Terminate the plot routine",
                                   "",
                                   "TO PRINT ANY OF THESE GRAPHS, PUSH",
                                   "`SHIFT(\u2191)' AND `PrtSc'.",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "C:curv D:data N:next P:par R:res S:spec",
                               }));
  EXPECT_EQ(menu.cell_at(16, 8).ch, 24);
  for (const int brown : {3, 4, 6, 25})
    EXPECT_EQ(menu.cell_at(brown, 3).fg, 6) << brown;
  for (const int normal : {7, 13, 15, 16})
    EXPECT_EQ(menu.cell_at(normal, 4).fg, 10) << normal;
  ASSERT_EQ(r.front_end.seen.size(), 1u);
  const Screen& echo = r.front_end.seen[0];
  EXPECT_EQ(row(echo, 17), "              p");
  EXPECT_EQ(echo.cell_at(17, 15).fg, 6);
}

TEST_F(Plot, MenuKeysInEitherCase) {
  const struct {
    const char* key;
    std::function<bool(const Screen&)> shown;  // the screen the key leads to
  } cases[] = {
      {"C", [](const Screen& s) { return s.mode == ScreenMode::kGraphics && row(s, 5).empty(); }},
      {"d",
       [](const Screen& s) { return s.mode == ScreenMode::kGraphics && s.pixels[37][79] == 2; }},
      {"n", [](const Screen& s) { return row(s, 12) == "THE CURVES YOU SPECIFIED HAVE BEEN"; }},
      {"P", [](const Screen& s) { return row(s, 1) == "HORIZONTAL AXIS (ABSCISSA)  X( 1 ) :"; }},
      {"r", [](const Screen& s) { return row(s, 2) == "THE GREATER THE NUMBER OF POINTS WHICH"; }},
      {"S", [](const Screen& s) { return row(s, 2) == "WHAT IS THE RANGE OF X( 1 ) OVER WHICH"; }},
  };
  for (const auto& c : cases) {
    for (const bool lower : {false, true}) {
      std::string key = c.key;
      key[0] = static_cast<char>(lower ? std::tolower(key[0]) : std::toupper(key[0]));
      const ScriptedRun r = run(block(kSquare), kSquareCurve + key);
      ASSERT_EQ(r.screens.size(), 7u) << key;
      EXPECT_TRUE(c.shown(r.screens[6])) << key << "\n" << r.screens[6].to_string();
    }
  }
  for (const char* t : {"T", "t"}) {
    const ScriptedRun r = finished(block(kSquare), kSquareCurve + t);
    ASSERT_EQ(r.screens.size(), 7u) << t;
    expect_common_exit(r.last());
    SharedBlock expected = block(kSquare);
    expected.return_code = 3;
    EXPECT_EQ(r.block, expected) << t;
  }
}

TEST_F(Plot, AnyOtherMenuKeyGetsTheInvalidAnswerAndTheMenuAgain) {
  const auto invalid = [](const Screen& s) {
    return s.mode == ScreenMode::kText && shows(s, "INVALID ANSWER ... TRY AGAIN!");
  };
  const struct {
    const char* key;
    const char* echo;
  } cases[] = {{"x", "              x"}, {"<Enter>", ""}, {"<F1>", ""}, {"7", "              7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Rig r = rig(block(kSquare), kSquareCurve + c.key, invalid);
    EXPECT_FALSE(r.stages());
    // The message under the menu, which is then built again at once.
    ASSERT_EQ(r.front_end.seen.size(), 1u);
    const Screen& s = r.front_end.seen[0];
    EXPECT_EQ(rows(s, 15, 20), (std::vector<std::string>{"TO PRINT ANY OF THESE GRAPHS, PUSH",
                                                         "`SHIFT(\u2191)' AND `PrtSc'.", c.echo, "",
                                                         "INVALID ANSWER ... TRY AGAIN!", ""}));
    EXPECT_EQ(s.cell_at(19, 1).fg, 4);
    ASSERT_EQ(r.recorder.screens.size(), 7u);
    EXPECT_TRUE(is_menu(r.last())) << r.last().to_string();
    EXPECT_FALSE(shows(r.last(), "INVALID ANSWER"));
  }
}

TEST_F(Plot, NextAfterTheLastCurveTwice) {
  Rig r = rig(block(kSquare), kSquareCurve + "NxNx");
  EXPECT_FALSE(r.stages());
  const std::vector<Screen>& screens = r.recorder.screens;
  ASSERT_EQ(screens.size(), 10u);
  for (const std::size_t at : {6u, 8u}) {
    const Screen& s = screens[at];
    std::vector<std::string> expected(25);
    expected[11] = "THE CURVES YOU SPECIFIED HAVE BEEN";
    expected[12] = "COMPLETED.";
    expected[14] = "PRESS ANY KEY TO CONTINUE...";
    EXPECT_EQ(rows(s, 1, 25), expected) << at;
    EXPECT_TRUE(is_menu(screens[at + 1]));
  }
  EXPECT_EQ(r.run.state.evaluator.case_index, 1);
}

TEST_F(Plot, ParametersOfOneCurve) {
  const ScriptedRun r = run(block(kSquare), kSquareCurve + "P");
  const Screen& s = r.last();
  std::vector<std::string> expected(25);
  expected[0] = "HORIZONTAL AXIS (ABSCISSA)  X( 1 ) :";
  expected[1] = "  XMIN = -2   XMAX =  2";
  expected[2] = "VERTICAL AXIS (ORDINATE) :";
  expected[3] = "  YMIN =  0   YMAX =  5";
  expected[24] = "PRESS ANY KEY TO CONTINUE...";
  EXPECT_EQ(rows(s, 1, 25), expected);
  EXPECT_EQ(s.cell_at(1, 1).fg, 6);
  EXPECT_EQ(s.cell_at(2, 3).fg, 10);
  EXPECT_EQ(s.cell_at(3, 1).fg, 6);
  EXPECT_EQ(s.cell_at(4, 3).fg, 10);
}

TEST_F(Plot, ParametersOfFiveCurvesPauseBeforeRow20) {
  // Four variables, X(1) on the abscissa: three constants for each curve,
  // 1 to 15; all five curves drawn, then P.
  std::string keys = "1\n5\n";
  for (int v = 1; v <= 15; ++v)
    keys += std::to_string(v) + "\n";
  keys += "0\n1\n0\n50\n<F5>xNxNxNxNxP";
  Rig r = rig(block(sum_of(4)), keys + "yx");
  EXPECT_FALSE(r.stages());
  const std::vector<Screen>& screens = r.recorder.screens;
  ASSERT_GE(screens.size(), 3u);
  const Screen& first = screens[screens.size() - 3];
  std::vector<std::string> expected = {
      "HORIZONTAL AXIS (ABSCISSA)  X( 1 ) :",
      "  XMIN =  0   XMAX =  1",
      "VERTICAL AXIS (ORDINATE) :",
      "  YMIN =  0   YMAX =  50",
  };
  for (int c = 1; c <= 4; ++c) {
    const auto value = [&](int k) { return " " + std::to_string(3 * (c - 1) + k) + " "; };
    expected.push_back("CURVE NUMBER  " + std::to_string(c) + " :");
    std::string line = "  X( 2 ) = " + value(1);
    line += std::string(28 - line.size(), ' ') + "  X( 3 ) =";
    expected.push_back(line);
    line = value(2);
    line += std::string(14 - line.size(), ' ') + "  X( 4 ) = " + value(3);
    line.erase(line.find_last_not_of(' ') + 1);
    expected.push_back(line);
    expected.emplace_back();
  }
  expected.insert(expected.end(),
                  {"", "PRESS ANY KEY TO CONTINUE...", "", "", "PRESS ANY KEY TO CONTINUE..."});
  EXPECT_EQ(rows(first, 1, 25), expected);
  EXPECT_EQ(first.cell_at(5, 1).fg, 6);
  EXPECT_EQ(first.cell_at(6, 3).fg, 10);

  const Screen& second = screens[screens.size() - 2];
  EXPECT_EQ(rows(second, 1, 4),
            (std::vector<std::string>{"CURVE NUMBER  5 :", "  X( 2 ) =  13                X( 3 ) =",
                                      " 14             X( 4 ) =  15", ""}));
  EXPECT_TRUE(is_menu(screens.back()));
}

TEST_F(Plot, ResolutionChoiceRefusesSevenAndRecomputesTheStep) {
  Rig r = rig(block(kSquare), kSquareCurve + "R7\n");
  EXPECT_FALSE(r.stages());
  const Screen& s = r.recorder.screens[6];
  EXPECT_EQ(rows(s, 1, 22), (std::vector<std::string>{
                                "",
                                "THE GREATER THE NUMBER OF POINTS WHICH",
                                "MUST BE EVALUATED TO DRAW THE GRAPH, THE",
                                "SLOWER IS THE DRAWING PROCESS. THE LAST",
                                "CURVE WAS DRAWN WITH A RESOLUTION NUMBER",
                                "OF  10  .",
                                "",
                                "IN GENERAL, THE MORE QUICKLY THE CURVE",
                                "CHANGES DIRECTION, THE LARGER IS THE",
                                "NUMBER OF POINTS NEEDED TO CORRECTLY",
                                "DRAW THE CURVE. YOUR CHOICES FOR RESOLU-",
                                "TION NUMBER ARE:",
                                "",
                                "    24     FASTEST     CRUDEST",
                                "    10",
                                "     5",
                                "     3",
                                "     2",
                                "     1     SLOWEST     SMOOTHEST",
                                "",
                                "WHAT IS YOUR CHOICE (FOLLOW WITH",
                                "`ENTER') ?",
                            }));
  EXPECT_EQ(s.cell_at(14, 5).fg, 11);
  EXPECT_EQ(s.cell_at(14, 12).fg, 3);
  EXPECT_EQ(s.cell_at(15, 5).fg, 11);
  EXPECT_EQ(s.cell_at(19, 6).fg, 11);
  EXPECT_EQ(s.cell_at(19, 12).fg, 3);
  EXPECT_EQ(s.cell_at(21, 1).fg, 10);
  // 7 is refused, but the step follows it until a good answer comes.
  EXPECT_EQ(r.run.state.plot.resolution, 7);
  EXPECT_EQ(r.run.state.scale.x_step, compute_x_step(7, -2.0f, 2.0f));
  const Screen& again = r.last();
  const int message = row_of(again, "INVALID ANSWER ... TRY AGAIN!");
  ASSERT_GT(message, 0) << again.to_string();
  EXPECT_EQ(rows(again, message - 1, message + 4),
            (std::vector<std::string>{"", "INVALID ANSWER ... TRY AGAIN!", "", "",
                                      "WHAT IS YOUR CHOICE (FOLLOW WITH", "`ENTER') ?"}));
}

TEST_F(Plot, SpecifyAgainKeepsTheResolution) {
  // R 24, then S: the set-up from the abscissa question, then a first curve
  // of 11 points.
  // (F5 traps every F5 typed so far: the pause keeps the second one for
  // the second first curve.)
  const std::string first = "1\n1\n0\n" + std::string(kSquareRanges) + "<F5><pause>x";
  Rig r = rig(block(kSquarePlus), first + "R24\nS2\n");
  EXPECT_FALSE(r.stages());
  const Screen& s = r.recorder.screens[r.recorder.screens.size() - 2];
  EXPECT_EQ(rows(s, 1, 5), (std::vector<std::string>{"", "INDEPENDENT VARIABLES ARE:", "",
                                                     "  1  X( 1 )", "  2  X( 2 )"}));
  EXPECT_EQ(r.run.state.plot.resolution, 24);
  EXPECT_EQ(r.run.state.plot.abscissa, 2);
  EXPECT_EQ(r.run.state.plot.curve_count, 1);  // kept until it is answered

  Rig again = rig(block(kSquarePlus), first + "R24\nS1\n1\n0\n" + kSquareRanges + "<F5>");
  EXPECT_FALSE(again.stages());
  EXPECT_EQ(again.run.state.plot.resolution, 24);
  EXPECT_EQ(again.run.state.plot.curve_count, 1);
  EXPECT_EQ(again.run.state.scale.step_count, 10);
  EXPECT_EQ(again.last().mode, ScreenMode::kGraphics) << again.last().to_string();
}

TEST_F(Plot, ProgramPlotsAsTheReadmeShows) {
  const fs::path fixture = fs::path(TRAM_TEST_DATA) / "fore-demo";
  fs::copy_file(fixture / "block.json", temp_ / "block.json");
  write_text(temp_ / "keys", "//\nY1\n1\n2\n0\n5\n0\n1\n<F5>xDxT");
  const std::string command = std::string(TRAMFORE_PROGRAM) + " --block " +
                              (temp_ / "block.json").string() + " --drive B=" + fixture.string() +
                              " --keys " + (temp_ / "keys").string() + " --dump " +
                              (temp_ / "dumps").string() + " 2>" + (temp_ / "stderr").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(temp_ / "stderr");
  // The first picture and the one with the data points, then the exit.
  EXPECT_TRUE(fs::exists(temp_ / "dumps" / "0010.pix"));
  EXPECT_TRUE(fs::exists(temp_ / "dumps" / "0012.pix"));
  EXPECT_NE(read_text(temp_ / "dumps" / "0014.txt").find("PLEASE BE PATIENT."), std::string::npos);
  SharedBlock expected = load_block(fixture / "block.json");
  expected.return_code = 3;
  EXPECT_EQ(load_block(temp_ / "block.json"), expected);
}

}  // namespace
}  // namespace tram
