#include <stdlib.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/session_files.h"
#include "common/shared_block.h"
#include "host/demo_project.h"
#include "host/fit_report.h"
#include "host/menu.h"
#include "host_rig.h"

namespace tram {
namespace {

using host_test::run_tramblex;
using host_test::SessionRig;
using host_test::SessionRun;
using host_test::TempFolder;
using host_test::write_text;

// What a fake module saw when it was started.
struct Start {
  std::string program;
  int continue_at;
  int term_count;
};

// A registry of stand-in modules and the menu. Each module notes its start,
// waits for `keys` keys as the real one would, applies its effect to the
// block and hands back to the main program.
class FakeSuite {
 public:
  struct Fake {
    std::function<void(SharedBlock&)> effect;
    int keys = 0;
  };
  explicit FakeSuite(std::map<std::string, Fake> modules, PictureWriter pictures = {}) {
    for (const auto& entry : modules) {
      // Copies, not the structured binding: clang 14 cannot capture one.
      registry.add(entry.first, [this, program = entry.first, fake = entry.second](Machine& m) {
        starts.push_back({program, m.block.continue_at, m.block.term_count});
        m.console.standard_setup();
        for (int k = 0; k < fake.keys; ++k)
          m.console.wait_key();
        fake.effect(m.block);
        return std::string(kMainProgram);
      });
    }
    register_menu(registry, nullptr, std::move(pictures));
  }
  FakeSuite(const FakeSuite&) = delete;
  FakeSuite& operator=(const FakeSuite&) = delete;

  ModuleRegistry registry;
  std::vector<Start> starts;
};

std::function<void(SharedBlock&)> reports(int return_code, int continue_at = 0, float r = 0.0f,
                                          const char* intercept = "N") {
  return [=](SharedBlock& b) {
    b.return_code = static_cast<std::int16_t>(return_code);
    b.continue_at = static_cast<std::int16_t>(continue_at);
    if (r != 0.0f) b.correlation_r = r;
    b.intercept_choice = intercept;
  };
}

// The rows of a screen, blanks at the end of each row removed.
std::vector<std::string> rows(const Screen& s) {
  std::vector<std::string> out;
  for (int r = 1; r <= kRows; ++r) {
    std::string t = s.row_text(r);
    t.erase(t.find_last_not_of(' ') + 1);
    out.push_back(t);
  }
  while (!out.empty() && out.back().empty())
    out.pop_back();
  return out;
}

// The row whose text starts with `text`, 0 if none.
int row_of(const Screen& s, const std::string& text) {
  for (int r = 1; r <= kRows; ++r) {
    if (s.row_text(r).rfind(text, 0) == 0) return r;
  }
  return 0;
}

bool shows(const Screen& s, const std::string& text) {
  return s.to_string().find(text) != std::string::npos;
}

// The `count` rows that end on the row above the cursor, where the
// question waiting for its answer stands; blanks at the end removed.
std::vector<std::string> rows_to_cursor(const Screen& s, int count) {
  std::vector<std::string> out;
  for (int r = s.cursor_row - count; r < s.cursor_row; ++r) {
    std::string t = r >= 1 ? s.row_text(r) : std::string();
    t.erase(t.find_last_not_of(' ') + 1);
    out.push_back(t);
  }
  return out;
}

TEST(Menu, FirstScreenOfTheDemo) {
  SessionRig rig(demo_project());
  FakeSuite suite({{kRegressProgram, {reports(1), 0}}, {kViewProgram, {reports(4), 0}}});
  const SessionRun run = rig.run(suite.registry, "");
  EXPECT_TRUE(run.keys_exhausted);
  ASSERT_EQ(run.screens.size(), 1u);  // it waits for a key, once
  const std::vector<std::string> expected = {
      "",
      " TRAMBLEX  -  MAIN MENU",
      "",
      " GROWTH OF A BACTERIAL CULTURE, CELLS",
      " IN THOUSANDS PER ML",
      "",
      " POINTS: 13        X VARIABLES: 1",
      " FIT: NONE YET",
      "",
      " NO MODULE HAS RUN YET.",
      "",
      " R  FIT THE EQUATION      TRAMREGR",
      " P  PREDICTIONS           NOT AVAILABLE",
      " G  PLOT OF THE EQUATION  NOT AVAILABLE",
      " D  EQUATION DIRECTORY    NOT AVAILABLE",
      " V  TRANSFORMED-DATA PLOT TRAMVIEW",
      " F  FIND THE FORM",
      " W  WRITE THE FIT'S PICTURES",
      " Q  QUIT",
      "",
      "YOUR CHOICE ?",
  };
  const Screen& s = run.screens[0];
  EXPECT_EQ(rows(s), expected);
  EXPECT_EQ(s.cell_at(2, 2).fg, 6);   // heading
  EXPECT_EQ(s.cell_at(21, 1).fg, 6);  // prompt
  EXPECT_EQ(s.cell_at(12, 2).fg, 10);
  EXPECT_EQ(s.mode, ScreenMode::kText);
  // The key is read on the row below the prompt.
  EXPECT_EQ(s.cursor_row, 22);
  EXPECT_EQ(s.cursor_column, 1);
}

TEST(Menu, ShowsWhatTheLastModuleReported) {
  struct Case {
    const char* name;
    std::string program;
    FakeSuite::Fake fake;
    std::string keys;  // from the first menu to the menu after the module
    std::vector<std::string> lines;
    bool failure;
    std::string fit_line;
    int host_flag;
  };
  const Case cases[] = {
      {"solved",
       kRegressProgram,
       {reports(1, 0, 0.95f)},
       "R",
       {" TRAMREGR: SOLVED."},
       false,
       " FIT: R = 0.95 (WITH INTERCEPT)",
       1},
      {"solved through the origin",
       kRegressProgram,
       {reports(1, 0, 0.5f, "Z")},
       "r",
       {" TRAMREGR: SOLVED."},
       false,
       " FIT: R = 0.5 (ZERO INTERCEPT)",
       1},
      {"zero pivot, continue",
       kRegressProgram,
       {reports(2, 9340)},
       "R",
       {" TRAMREGR: FAILED, ZERO PIVOT.", " YOU CHOSE TO CONTINUE."},
       true,
       " FIT: THE LAST FIT FAILED (ZERO PIVOT)",
       2},
      {"R above 1, continue",
       kRegressProgram,
       {reports(2, 0, 1.5f)},
       "R",
       {" TRAMREGR: FAILED, R ABOVE 1.", " YOU CHOSE TO CONTINUE."},
       true,
       " FIT: THE LAST FIT FAILED (R ABOVE 1)",
       3},
      {"zero pivot, stop",
       kRegressProgram,
       {reports(5, 9340)},
       "R",
       {" TRAMREGR: FAILED, ZERO PIVOT.", " YOU CHOSE TO STOP."},
       true,
       " FIT: THE LAST FIT FAILED (ZERO PIVOT)",
       2},
      {"R above 1, stop",
       kRegressProgram,
       {reports(5, 0)},
       "R",
       {" TRAMREGR: FAILED, R ABOVE 1.", " YOU CHOSE TO STOP."},
       true,
       " FIT: THE LAST FIT FAILED (R ABOVE 1)",
       3},
      {"predictions",
       kForecastProgram,
       {reports(3)},
       "PY",
       {" TRAMFORE: PREDICTION AND PLOT ENDED."},
       false,
       " FIT: NONE YET",
       0},
      {"plot of the equation",
       kForecastProgram,
       {reports(3, 340)},
       "GY",
       {" TRAMFORE: PREDICTION AND PLOT ENDED."},
       false,
       " FIT: NONE YET",
       0},
      {"transformed-data plot",
       kViewProgram,
       {reports(4)},
       "VY",
       {" TRAMVIEW: TRANSFORMED-DATA PLOT SEEN."},
       false,
       " FIT: NONE YET",
       0},
      {"equation directory",
       kAtlasProgram,
       {[](SharedBlock&) {}},
       "D",
       {" TRAMATLS: EQUATION DIRECTORY CLOSED."},
       false,
       " FIT: NONE YET",
       0},
      {"a code no module gives",
       kViewProgram,
       {reports(7)},
       "VY",
       {" TRAMVIEW: UNKNOWN RETURN CODE 7."},
       true,
       " FIT: NONE YET",
       0},
  };
  SessionRig rig(demo_project());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite suite({{c.program, c.fake}});
    const SessionRun run = rig.run(suite.registry, c.keys);
    ASSERT_EQ(suite.starts.size(), 1u);
    EXPECT_EQ(suite.starts[0].program, c.program);
    const auto menus = run.menus();
    ASSERT_FALSE(menus.empty());
    const Screen& s = menus.back();
    const int first = row_of(s, c.lines[0]);
    ASSERT_GT(first, 0) << s.to_string();
    for (std::size_t l = 0; l < c.lines.size(); ++l) {
      const int row = first + static_cast<int>(l);
      std::string t = s.row_text(row);
      EXPECT_EQ(t.erase(t.find_last_not_of(' ') + 1), c.lines[l]);
      EXPECT_EQ(s.cell_at(row, 2).fg, c.failure ? 4 : 10);
    }
    const int fit_row = row_of(s, c.fit_line);
    ASSERT_GT(fit_row, 0) << s.to_string();
    EXPECT_EQ(s.cell_at(fit_row, 2).fg, c.host_flag >= 2 ? 4 : 10);  // a failed fit in red
    EXPECT_EQ(run.block.host_flag, c.host_flag);
    EXPECT_EQ(run.block.host_value, ModuleRegistry::normalise(c.program));
  }
}

// An earlier session's fit is taken only when it is a fit of this project:
// one exists there, of the same project stamp and the same counts.
TEST(Session, AnEarlierFitIsKeptOnlyForTheSameProject) {
  const Project project = demo_project();
  const SharedBlock fresh =
      prepare_session(project, forward_evaluator(project.independent_count())).block;
  SharedBlock fitted = fresh;
  fitted.coefficients = {2.5f, 0.5f};
  fitted.fitted_values.assign(fitted.fitted_values.size(), 1.5f);
  fitted.correlation_r = 0.75f;
  fitted.intercept_choice = "N";
  fitted.host_flag = kFitExists;
  fitted.host_value = kViewProgram;
  fitted.return_code = 4;

  SharedBlock taken = fresh;
  ASSERT_TRUE(keep_earlier_fit(taken, fitted));
  EXPECT_EQ(taken.coefficients, fitted.coefficients);
  EXPECT_EQ(taken.fitted_values, fitted.fitted_values);
  EXPECT_EQ(taken.correlation_r, 0.75f);
  EXPECT_EQ(taken.intercept_choice, "N");
  EXPECT_TRUE(fit_is_kept(taken));
  // The session itself starts afresh: nothing has run in it yet.
  EXPECT_EQ(taken.host_value, "");
  EXPECT_EQ(taken.return_code, 0);
  EXPECT_EQ(fit_line(taken).kept, "      KEPT FROM AN EARLIER SESSION");
  forget_kept_fit(taken);
  EXPECT_FALSE(fit_is_kept(taken));
  EXPECT_EQ(fit_line(taken).kept, "");
  EXPECT_EQ(block_state_stamp(taken), block_state_stamp(fresh));

  const struct {
    const char* name;
    std::function<void(SharedBlock&)> change;
  } refused[] = {
      {"no fit there", [](SharedBlock& b) { b.host_flag = kFitNone; }},
      {"the last fit failed", [](SharedBlock& b) { b.host_flag = kFitFailedZeroPivot; }},
      {"another project", [](SharedBlock& b) { set_block_extra_text(b, kProjectStampName, "0"); }},
      {"no project stamp", [](SharedBlock& b) { b.host_extra = nlohmann::ordered_json::array(); }},
      {"other counts", [](SharedBlock& b) { b.point_count = 12; }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    SharedBlock earlier = fitted;
    c.change(earlier);
    SharedBlock b = fresh;
    EXPECT_FALSE(keep_earlier_fit(b, earlier));
    EXPECT_EQ(b, fresh);
  }
}

TEST(Menu, FitLastsUntilAFitFailsAndSurvivesOtherModules) {
  SessionRig rig(demo_project());
  int fits = 0;
  FakeSuite suite({{kRegressProgram, {[&](SharedBlock& b) {
                      ++fits;
                      reports(fits == 1 ? 1 : 2, 9340, 0.99f)(b);
                    }}},
                   {kAtlasProgram, {[](SharedBlock&) {}}},
                   {kForecastProgram, {reports(3)}}});
  // Fit, directory (TRAMATLS leaves return_code 1 standing), fit again
  // (fails, the person goes on), predictions all the same (the menu sets
  // continue_at 0 for them), directory.
  const SessionRun run = rig.run(suite.registry, "RDRPYD");
  const auto menus = run.menus();
  ASSERT_EQ(menus.size(), 7u);
  EXPECT_TRUE(shows(menus[1], " FIT: R = 0.99 (WITH INTERCEPT)"));
  EXPECT_TRUE(shows(menus[1], "    LN(CELLS) = "));
  EXPECT_TRUE(shows(menus[2], " TRAMATLS: EQUATION DIRECTORY CLOSED."));
  EXPECT_TRUE(shows(menus[2], " FIT: R = 0.99 (WITH INTERCEPT)"));
  EXPECT_TRUE(shows(menus[2], "    LN(CELLS) = "));
  EXPECT_FALSE(shows(menus[2], "SOLVED"));
  // The failed fit: said so, and no equation any more.
  EXPECT_TRUE(shows(menus[3], " TRAMREGR: FAILED, ZERO PIVOT."));
  EXPECT_TRUE(shows(menus[3], " FIT: THE LAST FIT FAILED (ZERO PIVOT)"));
  EXPECT_FALSE(shows(menus[3], "LN(CELLS)"));
  EXPECT_FALSE(shows(menus[3], "NONE YET"));
  EXPECT_TRUE(shows(menus[4], "START IT ANYWAY ? (Y/N)"));
  // Later modules do not make the failure forgotten.
  for (std::size_t m = 5; m < menus.size(); ++m) {
    SCOPED_TRACE(m);
    EXPECT_TRUE(shows(menus[m], " FIT: THE LAST FIT FAILED (ZERO PIVOT)"));
    EXPECT_FALSE(shows(menus[m], "TRAMREGR:"));
  }
  EXPECT_EQ(run.block.host_flag, 2);
}

TEST(Menu, ModuleNeedingAFitAsksFirst) {
  SessionRig rig(demo_project());
  {
    // No fit: V asks; N goes back without starting; a wrong key asks again; Y starts.
    FakeSuite suite({{kViewProgram, {reports(4)}}});
    const SessionRun run = rig.run(suite.registry, "VNVXY");
    const auto& screens = run.screens;
    ASSERT_GE(screens.size(), 5u);
    const Screen& asked = screens[1];
    EXPECT_EQ(rows_to_cursor(asked, 6),
              (std::vector<std::string>{"YOUR CHOICE ?", "              V", "",
                                        "NO FIT EXISTS; TRAMVIEW NEEDS ONE.", "",
                                        "START IT ANYWAY ? (Y/N)"}));
    const int prompt = asked.cursor_row - 1;
    EXPECT_EQ(asked.cell_at(prompt - 4, 15).fg, 6);  // the echo
    EXPECT_EQ(asked.cell_at(prompt - 2, 1).fg, 4);   // the warning
    EXPECT_EQ(asked.cell_at(prompt, 1).fg, 6);       // the question
    EXPECT_EQ(rows_to_cursor(screens[2], 4),
              (std::vector<std::string>{"START IT ANYWAY ? (Y/N)", "              N", "",
                                        "YOUR CHOICE ?"}));
    EXPECT_EQ(
        rows_to_cursor(screens[4], 6),
        (std::vector<std::string>{"START IT ANYWAY ? (Y/N)", "              X", "",
                                  "INVALID ANSWER ... TRY AGAIN!", "", "START IT ANYWAY ? (Y/N)"}));
    ASSERT_EQ(suite.starts.size(), 1u);
    EXPECT_EQ(suite.starts[0].program, kViewProgram);
  }
  {
    // After a good fit the same key starts it at once.
    FakeSuite suite({{kRegressProgram, {reports(1, 0, 0.9f)}}, {kViewProgram, {reports(4)}}});
    const SessionRun run = rig.run(suite.registry, "RV");
    ASSERT_EQ(suite.starts.size(), 2u);
    EXPECT_EQ(suite.starts[1].program, kViewProgram);
    for (const Screen& s : run.screens)
      EXPECT_FALSE(shows(s, "START IT ANYWAY"));
  }
}

TEST(Menu, ModulesNotBuiltAreNotAvailable) {
  SessionRig rig(demo_project());
  FakeSuite suite({{kRegressProgram, {reports(1)}}});
  const SessionRun run = rig.run(suite.registry, "DP");
  ASSERT_EQ(run.screens.size(), 3u);
  EXPECT_TRUE(shows(run.screens[0], " D  EQUATION DIRECTORY    NOT AVAILABLE"));
  const Screen& s = run.screens[1];
  EXPECT_EQ(rows_to_cursor(s, 6),
            (std::vector<std::string>{"YOUR CHOICE ?", "              D", "",
                                      "TRAMATLS IS NOT AVAILABLE.", "", "YOUR CHOICE ?"}));
  EXPECT_EQ(s.cell_at(s.cursor_row - 3, 1).fg, 4);
  EXPECT_EQ(rows_to_cursor(run.screens[2], 3),
            (std::vector<std::string>{"TRAMFORE IS NOT AVAILABLE.", "", "YOUR CHOICE ?"}));
  EXPECT_TRUE(suite.starts.empty());
  EXPECT_TRUE(run.keys_exhausted);
}

TEST(Menu, SetsContinueAtAndTermCountBeforeTheStart) {
  SessionRig rig(demo_project());
  FakeSuite suite({{kForecastProgram, {reports(3, 77)}},
                   {kRegressProgram, {[](SharedBlock& b) {
                      b.term_count = static_cast<std::int16_t>(b.term_count - 1);  // zero intercept
                      reports(1, 0, 0.9f, "Z")(b);
                    }}}});
  // Plot first (confirmed), predictions (confirmed), two fits, predictions again.
  rig.run(suite.registry, "GYPYRRP");
  ASSERT_EQ(suite.starts.size(), 5u);
  EXPECT_EQ(suite.starts[0].continue_at, 340);
  EXPECT_EQ(suite.starts[1].continue_at, 0);
  EXPECT_EQ(suite.starts[2].term_count, 2);              // variable_count of the demo
  EXPECT_EQ(suite.starts[3].term_count, 2);              // set again, not lowered twice
  EXPECT_EQ(suite.starts[4].program, kForecastProgram);  // a fit exists: no question
  EXPECT_EQ(suite.starts[4].continue_at, 0);
}

TEST(Menu, QuitEndsTheSessionAndWritesTheBlock) {
  SessionRig rig(demo_project());
  FakeSuite suite({{kRegressProgram, {reports(1, 0, 0.9f)}}});
  const SessionRun run = rig.run(suite.registry, "Rq");
  EXPECT_FALSE(run.keys_exhausted);
  EXPECT_EQ(run.last_program, "");
  EXPECT_EQ(load_block(rig.block_file), run.block);
  EXPECT_EQ(run.block.host_flag, 1);
  // The hand-over screen shows the answer echoed under the prompt.
  const Screen& last = run.screens.back();
  const int prompt = row_of(last, "YOUR CHOICE ?");
  ASSERT_GT(prompt, 0);
  EXPECT_EQ(last.cell_at(prompt + 1, 15).ch, 'q');
  EXPECT_EQ(last.cell_at(prompt + 1, 15).fg, 6);
}

TEST(Menu, InvalidKeyIsEchoedAndAnsweredAsTheModulesDo) {
  SessionRig rig(demo_project());
  FakeSuite suite({});
  // Keys that are no choice: each is echoed (one without a character
  // shows nothing), answered in red between empty lines, and the question
  // asked again below; one screen each, then the script runs out.
  const SessionRun run = rig.run(suite.registry, "z9<F5><Enter>");
  EXPECT_TRUE(run.keys_exhausted);
  ASSERT_EQ(run.screens.size(), 5u);
  const char* const echoes[] = {"              z", "              9", "", ""};
  for (std::size_t i = 1; i < run.screens.size(); ++i) {
    SCOPED_TRACE(i);
    const Screen& s = run.screens[i];
    EXPECT_EQ(rows_to_cursor(s, 6),
              (std::vector<std::string>{"YOUR CHOICE ?", echoes[i - 1], "",
                                        "INVALID ANSWER ... TRY AGAIN!", "", "YOUR CHOICE ?"}));
    const int prompt = s.cursor_row - 1;
    EXPECT_EQ(s.cell_at(prompt - 5, 1).fg, 6);
    EXPECT_EQ(s.cell_at(prompt - 4, 15).fg, 6);
    EXPECT_EQ(s.cell_at(prompt - 2, 1).fg, 4);
    EXPECT_EQ(s.cell_at(prompt, 1).fg, 6);
    // Each key leaves its own screen: the question moves down, then the
    // screen scrolls.
    EXPECT_FALSE(s == run.screens[i - 1]);
  }
  // The menu is drawn once: the choices of the first screen move up.
  EXPECT_EQ(row_of(run.screens[0], " Q  QUIT"), 19);
  EXPECT_LT(row_of(run.screens[1], " Q  QUIT"), 19);
}

TEST(Menu, StopAfterAFailedFitAsksWhetherToEndTheSession) {
  SessionRig rig(demo_project());
  struct Case {
    const char* name;
    int return_code;
    std::string keys;
    bool ends;         // the session ends at once
    int fits;          // TRAMREGR started so often
    bool asked_again;  // an invalid answer asked the question again
  };
  const Case cases[] = {
      {"stop, then yes", 5, "RY", true, 1, false},
      {"stop, then lower-case yes", 5, "Ry", true, 1, false},
      {"stop, then no: the menu", 5, "RnR", false, 2, false},
      {"stop, then a wrong key", 5, "RQY", true, 1, true},
      {"continue: the menu at once", 2, "RR", false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite suite({{kRegressProgram, {reports(c.return_code, 9340)}}});
    const SessionRun run = rig.run(suite.registry, c.keys);
    EXPECT_EQ(suite.starts.size(), static_cast<std::size_t>(c.fits));
    EXPECT_EQ(run.keys_exhausted, !c.ends);
    EXPECT_EQ(run.last_program, "");
    const auto menus = run.menus();
    ASSERT_GE(menus.size(), 2u);
    const Screen& after = menus[1];
    const int prompt = after.cursor_row - 1;
    if (c.return_code == 5) {
      EXPECT_EQ(
          rows_to_cursor(after, 14),
          (std::vector<std::string>{
              " TRAMREGR: FAILED, ZERO PIVOT.", " YOU CHOSE TO STOP.", "",
              " R  FIT THE EQUATION      TRAMREGR", " P  PREDICTIONS           NOT AVAILABLE",
              " G  PLOT OF THE EQUATION  NOT AVAILABLE", " D  EQUATION DIRECTORY    NOT AVAILABLE",
              " V  TRANSFORMED-DATA PLOT NOT AVAILABLE", " F  FIND THE FORM",
              " W  WRITE THE FIT'S PICTURES", " S  SUMMARY OF THE FIT", " Q  QUIT", "",
              "END THE SESSION ? (Y/N)"}));
      EXPECT_EQ(after.cell_at(prompt, 1).fg, 6);
    } else {
      EXPECT_EQ(after.row_text(prompt).substr(0, 13), "YOUR CHOICE ?");
    }
    if (c.asked_again) {
      ASSERT_EQ(menus.size(), 3u);
      EXPECT_EQ(rows_to_cursor(menus[2], 6),
                (std::vector<std::string>{"END THE SESSION ? (Y/N)", "              Q", "",
                                          "INVALID ANSWER ... TRY AGAIN!", "",
                                          "END THE SESSION ? (Y/N)"}));
    }
    if (c.keys == "RnR") {
      EXPECT_EQ(rows_to_cursor(menus[2], 4),
                (std::vector<std::string>{"END THE SESSION ? (Y/N)", "              n", "",
                                          "YOUR CHOICE ?"}));
    }
    // Ended or not, the block on disk is the last hand-over's.
    EXPECT_EQ(load_block(rig.block_file).host_flag, 2);
  }
}

TEST(Menu, WWritesThePicturesOfTheFitAndSaysWhere) {
  SessionRig rig(demo_project());
  // A folder longer than three rows keeps its end.
  const std::string folder = "/" + std::string(120, 'a') + "/the end/growth.work";
  int calls = 0;
  std::string intercept;
  const PictureWriter writer = [&](const SharedBlock& b) {
    ++calls;
    intercept = b.intercept_choice;
    return PicturesWritten{folder,
                           {folder + "/picture-curves.png", folder + "/picture-curves.svg",
                            folder + "/picture-fit.png", folder + "/picture-fit.svg"}};
  };
  {
    FakeSuite suite({{kRegressProgram, {reports(1, 0, 0.99f, "Z"), 0}}}, writer);
    const SessionRun run = rig.run(suite.registry, "WRW");
    ASSERT_GE(run.screens.size(), 3u);
    EXPECT_EQ(calls, 1);  // not before the fit
    EXPECT_EQ(intercept, "Z");
    EXPECT_EQ(rows_to_cursor(run.screens[1], 4),
              (std::vector<std::string>{"", "NO FIT EXISTS; THE PICTURES NEED ONE.", "",
                                        "YOUR CHOICE ?"}));
    EXPECT_EQ(run.screens[1].cell_at(run.screens[1].cursor_row - 3, 1).fg, 4);
    const Screen& s = run.screens.back();
    const std::string end = folder.substr(folder.size() - (3 * 38 - 3));
    EXPECT_EQ(
        rows_to_cursor(s, 9),
        (std::vector<std::string>{"", " THE PICTURES OF THE FIT (CURVES, FIT,",
                                  " RESIDUALS, DATA) ARE IN THE FOLDER", " ..." + end.substr(0, 35),
                                  " " + end.substr(35, 38), " " + end.substr(73),
                                  " AS picture-*.png AND picture-*.svg.", "", "YOUR CHOICE ?"}));
    EXPECT_EQ(s.cell_at(s.cursor_row - 3, 2).fg, 10);
  }
  // A writer that fails says why, in red; a session without one says so.
  const PictureWriter failing = [](const SharedBlock&) -> PicturesWritten {
    throw std::runtime_error("the work folder is full");
  };
  for (const auto& [pictures, says] :
       {std::pair{failing, std::vector<std::string>{"THE PICTURES CANNOT BE WRITTEN:",
                                                    "the work folder is full"}},
        std::pair{PictureWriter{}, std::vector<std::string>{"THIS SESSION WRITES NO PICTURES."}}}) {
    FakeSuite suite({{kRegressProgram, {reports(1), 0}}}, pictures);
    const SessionRun run = rig.run(suite.registry, "RW");
    const Screen& s = run.screens.back();
    std::vector<std::string> expected = says;
    expected.insert(expected.begin(), "");
    expected.push_back("");
    expected.push_back("YOUR CHOICE ?");
    EXPECT_EQ(rows_to_cursor(s, static_cast<int>(expected.size())), expected);
    EXPECT_EQ(s.cell_at(s.cursor_row - 3, 1).fg, 4);
  }
}

// F without a form finder (a session of modules alone) says so in red and
// asks again; a finder that cannot rank says why and goes back.
TEST(Menu, FindTheFormWithoutAFinderOrWithAFailingOne) {
  SessionRig rig(demo_project());
  {
    FakeSuite suite({{kRegressProgram, {reports(1), 0}}});
    const SessionRun run = rig.run(suite.registry, "F");
    EXPECT_EQ(rows_to_cursor(run.screens.back(), 4),
              (std::vector<std::string>{"", "THIS SESSION FINDS NO FORMS.", "", "YOUR CHOICE ?"}));
  }
  ModuleRegistry registry;
  FormFinder failing;
  failing.forms = []() -> std::vector<FoundForm> {
    throw std::runtime_error("there are no data points to rank on");
  };
  failing.choose = [](int, SharedBlock&) -> std::filesystem::path { return {}; };
  register_menu(registry, nullptr, {}, failing);
  const SessionRun run = rig.run(registry, "F ");
  ASSERT_GE(run.screens.size(), 3u);
  const Screen& s = run.screens[1];
  EXPECT_EQ(s.row_text(2).substr(0, 28), " THE FORMS CANNOT BE RANKED:");
  EXPECT_EQ(s.row_text(3).substr(0, 36), " there are no data points to rank on");
  EXPECT_EQ(s.cell_at(2, 2).fg, 4);
  EXPECT_TRUE(shows(run.screens.back(), "YOUR CHOICE ?"));
}

TEST(Menu, EquationBeyondTheMenuIsShownWholeOnPages) {
  // Nineteen variables: twenty terms, more than the menu has rows for.
  Project p = demo_project();
  p.variables.clear();
  p.columns.clear();
  std::vector<float> point;
  for (int v = 1; v <= 19; ++v) {
    p.variables.push_back("V" + std::to_string(v));
    p.columns.push_back({"X" + std::to_string(v), "\\" + std::to_string(v) + "\\M"});
    point.push_back(static_cast<float>(v));
  }
  p.columns.push_back({"Y", "\\20\\M"});
  point.push_back(1.0f);
  p.points = {point};
  p.point_places = {"data row 1"};
  SessionRig rig(p);
  // Coefficient k is k, every other one negative.
  const auto coefficient = [](int k) { return static_cast<float>(k % 2 == 0 ? -k : k); };
  FakeSuite suite({{kRegressProgram, {[&](SharedBlock& b) {
                      for (int k = 1; k <= b.variable_count; ++k)
                        b.coefficient(k) = coefficient(k);
                      reports(1, 0, 0.5f)(b);
                    }}}});
  // E before a fit is no choice; after it, E shows two pages, a key each.
  const SessionRun run = rig.run(suite.registry, "ERE  ");
  EXPECT_TRUE(run.keys_exhausted);
  std::vector<std::string> expected = {"    Y =", "        1"};  // blanks at the end cut
  for (int k = 2; k <= 20; ++k) {
    const int c = static_cast<int>(coefficient(k));
    expected.push_back("      " + std::string(c < 0 ? "-" : "+ ") + std::to_string(c < 0 ? -c : c) +
                       " *X" + std::to_string(k - 1));
  }

  const auto menus = run.menus();
  ASSERT_EQ(menus.size(), 4u);
  EXPECT_TRUE(shows(menus[1], "INVALID ANSWER ... TRY AGAIN!"));
  // The menu: the lines that fit, then what is left out.
  const Screen& menu = menus[2];
  // Below the fit and its accuracy.
  const int first = row_of(menu, "    Y =");
  ASSERT_EQ(first, 10) << menu.to_string();
  const int note = row_of(menu, "      ... ");
  ASSERT_GT(note, first);
  for (int r = first; r < note; ++r)
    EXPECT_EQ(rows(menu)[static_cast<std::size_t>(r - 1)],
              expected[static_cast<std::size_t>(r - first)]);
  const int left_out = 21 - (note - first);
  EXPECT_EQ(rows(menu)[static_cast<std::size_t>(note - 1)],
            "      ... " + std::to_string(left_out) + " MORE TERMS: PRESS E");
  EXPECT_EQ(row_of(menu, "YOUR CHOICE ?"), 23);

  // The pages: the two after E, then the menu again as it was.
  std::vector<Screen> pages;
  for (const Screen& s : run.screens) {
    if (s.row_text(2).rfind(" THE FITTED EQUATION", 0) == 0) pages.push_back(s);
  }
  ASSERT_EQ(pages.size(), 2u);
  std::vector<std::string> shown;
  for (std::size_t n = 0; n < pages.size(); ++n) {
    const std::vector<std::string> page = rows(pages[n]);
    EXPECT_EQ(page[1], " THE FITTED EQUATION (" + std::to_string(n + 1) + " OF 2)");
    EXPECT_EQ(pages[n].cell_at(2, 2).fg, 6);
    EXPECT_EQ(page[3], " FIT: R = 0.5 (WITH INTERCEPT)");
    EXPECT_EQ(page[24], n == 0 ? "PRESS ANY KEY TO CONTINUE..." : "PRESS ANY KEY FOR THE MENU");
    for (int r = 6; r <= 23; ++r) {
      if (!page[static_cast<std::size_t>(r - 1)].empty())
        shown.push_back(page[static_cast<std::size_t>(r - 1)]);
    }
  }
  // First the equation in Y's own units, broken at blanks.
  std::vector<std::string> whole = {" IN Y'S OWN UNITS:",
                                    "  CELLS = 1.000 - 2.000 * V1 + 3.000 *",
                                    "  V2 - 4.000 * V3 + 5.000 * V4 - 6.000",
                                    "  * V5 + 7.000 * V6 - 8.000 * V7 +",
                                    "  9.000 * V8 - 10.00 * V9 + 11.00 *",
                                    "  V10 - 12.00 * V11 + 13.00 * V12 -",
                                    "  14.00 * V13 + 15.00 * V14 - 16.00 *",
                                    "  V15 + 17.00 * V16 - 18.00 * V17 +",
                                    "  19.00 * V18 - 20.00 * V19"};
  whole.insert(whole.end(), expected.begin(), expected.end());
  EXPECT_EQ(shown, whole);
  EXPECT_EQ(rows(menus[3]), rows(menus[2]));
}

TEST(Menu, LongTitleIsBrokenAtBlanks) {
  Project p = demo_project();
  p.title = "A TITLE OF SEVERAL WORDS THAT NEEDS MORE THAN ONE LINE ON THE SCREEN";
  SessionRig with_words(p);
  FakeSuite suite({});
  Screen s = with_words.run(suite.registry, "").screens.at(0);
  EXPECT_EQ(s.row_text(4).substr(0, 38), " A TITLE OF SEVERAL WORDS THAT NEEDS  ");
  EXPECT_EQ(s.row_text(5).substr(0, 35), " MORE THAN ONE LINE ON THE SCREEN  ");
  p.title = std::string(126, 'W');  // no blank: four plain pieces
  SessionRig without(p);
  s = without.run(suite.registry, "").screens.at(0);
  for (int r = 4; r <= 6; ++r)
    EXPECT_EQ(s.row_text(r).substr(0, 39), " " + std::string(38, 'W'));
  EXPECT_EQ(s.row_text(7).substr(0, 14), " " + std::string(12, 'W') + " ");
  EXPECT_GT(row_of(s, "YOUR CHOICE ?"), 0);
}

TEST(Walkthrough, KeyScriptGoesThroughAFitPredictionsAndTheViewBackToQuit) {
  // Stand-ins that take the keys the real modules take: TRAMREGR the
  // intercept answer, TRAMFORE two predictions, "//", the plot answer and a
  // plot ("6.5", "13", "//", each with Enter, Y, the ranges "0", "12", "0",
  // "3000", each with Enter, F5, a key for the picture, D, a key, T: 28
  // keys), TRAMVIEW a key for its instructions and one for the plot.
  SessionRig rig(demo_project());
  FakeSuite suite({{kRegressProgram, {reports(1, 0, 0.99f), 1}},
                   {kForecastProgram, {reports(3), 28}},
                   {kViewProgram, {reports(4), 2}}});
  const std::string keys = host_test::read_text(TRAM_DEMO_DIR "/walkthrough.keys");
  const SessionRun run = rig.run(suite.registry, keys);
  EXPECT_FALSE(run.keys_exhausted);
  EXPECT_EQ(run.last_program, "");
  ASSERT_EQ(suite.starts.size(), 3u);
  EXPECT_EQ(suite.starts[0].program, kRegressProgram);
  EXPECT_EQ(suite.starts[1].program, kForecastProgram);
  EXPECT_EQ(suite.starts[1].continue_at, 0);
  EXPECT_EQ(suite.starts[2].program, kViewProgram);
  const auto menus = run.menus();
  ASSERT_FALSE(menus.empty());
  EXPECT_TRUE(shows(menus.back(), " TRAMVIEW: TRANSFORMED-DATA PLOT SEEN."));
  EXPECT_TRUE(shows(menus.back(), " FIT: R = 0.99 (WITH INTERCEPT)"));
}

TEST(Session, CommandLineRunsTheMenuOnAKeyScriptWithDumps) {
  TempFolder temp;
  write_text(temp / "keys", "Rq");
  auto add = [](ModuleRegistry& r) {
    r.add(kRegressProgram, [](Machine& m) {
      reports(1, 0, 0.9f)(m.block);
      return std::string(kMainProgram);
    });
  };
  const auto args = std::vector<std::string>{
      TRAM_DEMO_DIR "/growth.json", "--work", (temp / "w").string(),    "--keys",
      (temp / "keys").string(),     "--dump", (temp / "dumps").string()};
  const auto run = run_tramblex(args, add);
  ASSERT_EQ(run.status, 0) << run.err;
  const SharedBlock b = load_block(temp / "w" / "block.json");
  EXPECT_EQ(b.host_flag, 1);
  EXPECT_EQ(b.host_value, kRegressProgram);
  // First menu, its hand-over, TRAMREGR's hand-over, the menu again, its hand-over.
  const std::string first = host_test::read_text(temp / "dumps" / "0001.txt");
  EXPECT_NE(first.find(" TRAMBLEX  -  MAIN MENU"), std::string::npos);
  const std::string again = host_test::read_text(temp / "dumps" / "0004.txt");
  EXPECT_NE(again.find(" TRAMREGR: SOLVED."), std::string::npos) << again;

  // The script running out while the menu waits: status 3, the block of the last hand-over.
  write_text(temp / "keys", "R");
  const auto out_of_keys = run_tramblex(args, add);
  EXPECT_EQ(out_of_keys.status, 3);
  EXPECT_NE(out_of_keys.err.find("key script ended"), std::string::npos);
  EXPECT_EQ(load_block(temp / "w" / "block.json").host_value, kRegressProgram);
}

// With no display, no terminal and no key script there is nothing to take
// keys from: the run says so at its first wait, and how to give them.
TEST(Session, WithNothingToTakeKeysFromItSaysHowToGiveThem) {
  struct Saved {
    explicit Saved(const char* variable) : name(variable) {
      if (const char* v = std::getenv(name)) value = v;
      ::unsetenv(name);
    }
    ~Saved() {
      if (value) ::setenv(name, value->c_str(), 1);
    }
    const char* name;
    std::optional<std::string> value;
  };
  const Saved display("DISPLAY");
  const Saved wayland("WAYLAND_DISPLAY");
  const Saved terminal("TERM");  // no terminal either, where the test runs in one
  TempFolder temp;
  const std::string work = (temp / "w").string();
  const auto run = run_tramblex({TRAM_DEMO_DIR "/growth.json", "--work", work});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err.find("key script ended"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(", and no key script: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("give the keys with --keys FILE (- for standard input)\n"),
            std::string::npos)
      << run.err;

  // Headless by choice: only the key script is missing.
  const auto headless = run_tramblex({"--work", work, "--display", "headless"});
  EXPECT_EQ(headless.status, 3);
  EXPECT_EQ(headless.err,
            "tramblex: headless with no key script, there are no keys to answer with: give them "
            "with --keys FILE (- for standard input)\n");
}

}  // namespace
}  // namespace tram
