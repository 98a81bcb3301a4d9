#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/shared_block.h"
#include "host/demo_project.h"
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
  explicit FakeSuite(std::map<std::string, Fake> modules) {
    for (auto& [program, fake] : modules) {
      registry.add(program, [this, program = program, fake = fake](Machine& m) {
        starts.push_back({program, m.block.continue_at, m.block.term_count});
        m.console.standard_setup();
        for (int k = 0; k < fake.keys; ++k)
          m.console.wait_key();
        fake.effect(m.block);
        return std::string(kMainProgram);
      });
    }
    register_menu(registry);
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
      " Q  QUIT",
      "",
      " YOUR CHOICE ?",
  };
  const Screen& s = run.screens[0];
  EXPECT_EQ(rows(s), expected);
  EXPECT_EQ(s.cell_at(2, 2).fg, 6);   // heading
  EXPECT_EQ(s.cell_at(19, 2).fg, 6);  // prompt
  EXPECT_EQ(s.cell_at(12, 2).fg, 10);
  EXPECT_EQ(s.mode, ScreenMode::kText);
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
       " FIT: NONE YET",
       0},
      {"R above 1, continue",
       kRegressProgram,
       {reports(2, 0, 1.5f)},
       "R",
       {" TRAMREGR: FAILED, R ABOVE 1.", " YOU CHOSE TO CONTINUE."},
       true,
       " FIT: NONE YET",
       0},
      {"zero pivot, stop",
       kRegressProgram,
       {reports(5, 9340)},
       "R",
       {" TRAMREGR: FAILED, ZERO PIVOT.", " YOU CHOSE TO STOP."},
       true,
       " FIT: NONE YET",
       0},
      {"R above 1, stop",
       kRegressProgram,
       {reports(5, 0)},
       "R",
       {" TRAMREGR: FAILED, R ABOVE 1.", " YOU CHOSE TO STOP."},
       true,
       " FIT: NONE YET",
       0},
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
    EXPECT_GT(row_of(s, c.fit_line), 0) << s.to_string();
    EXPECT_EQ(run.block.host_flag, c.host_flag);
    EXPECT_EQ(run.block.host_value, ModuleRegistry::normalise(c.program));
  }
}

TEST(Menu, FitLastsUntilAFitFailsAndSurvivesOtherModules) {
  SessionRig rig(demo_project());
  int fits = 0;
  FakeSuite suite({{kRegressProgram, {[&](SharedBlock& b) {
                      ++fits;
                      reports(fits == 1 ? 1 : 2, 9340, 0.99f)(b);
                    }}},
                   {kAtlasProgram, {[](SharedBlock&) {}}}});
  // Fit, directory (TRAMATLS leaves return_code 1 standing), fit again (fails).
  const SessionRun run = rig.run(suite.registry, "RDR");
  const auto menus = run.menus();
  ASSERT_EQ(menus.size(), 4u);
  EXPECT_TRUE(shows(menus[1], " FIT: R = 0.99 (WITH INTERCEPT)"));
  EXPECT_TRUE(shows(menus[2], " TRAMATLS: EQUATION DIRECTORY CLOSED."));
  EXPECT_TRUE(shows(menus[2], " FIT: R = 0.99 (WITH INTERCEPT)"));
  EXPECT_FALSE(shows(menus[2], "SOLVED"));
  EXPECT_TRUE(shows(menus[3], " TRAMREGR: FAILED, ZERO PIVOT."));
  EXPECT_TRUE(shows(menus[3], " FIT: NONE YET"));
  EXPECT_EQ(run.block.host_flag, 0);
}

TEST(Menu, ModuleNeedingAFitAsksFirst) {
  SessionRig rig(demo_project());
  {
    // No fit: V asks; N goes back without starting; a wrong key asks again; Y starts.
    FakeSuite suite({{kViewProgram, {reports(4)}}});
    const SessionRun run = rig.run(suite.registry, "VNVXY");
    const auto& screens = run.screens;
    ASSERT_GE(screens.size(), 5u);
    EXPECT_TRUE(shows(screens[1], " NO FIT EXISTS; TRAMVIEW NEEDS ONE."));
    EXPECT_TRUE(shows(screens[1], " START IT ANYWAY ? (Y/N)"));
    EXPECT_EQ(screens[1].cell_at(row_of(screens[1], " NO FIT"), 2).fg, 4);
    EXPECT_FALSE(shows(screens[2], "START IT ANYWAY"));
    EXPECT_TRUE(shows(screens[4], " NO FIT EXISTS; TRAMVIEW NEEDS ONE."));
    EXPECT_TRUE(shows(screens[4], " INVALID ANSWER ... TRY AGAIN!"));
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
  const int row = row_of(s, " TRAMATLS IS NOT AVAILABLE.");
  ASSERT_GT(row, 0) << s.to_string();
  EXPECT_EQ(s.cell_at(row, 2).fg, 4);
  EXPECT_TRUE(shows(run.screens[2], " TRAMFORE IS NOT AVAILABLE."));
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
  const int prompt = row_of(last, " YOUR CHOICE ?");
  ASSERT_GT(prompt, 0);
  EXPECT_EQ(last.cell_at(prompt + 1, 15).ch, 'q');
  EXPECT_EQ(last.cell_at(prompt + 1, 15).fg, 6);
}

TEST(Menu, EveryPassWaitsForAKey) {
  SessionRig rig(demo_project());
  FakeSuite suite({});
  // Keys that are no choice: one screen each, then the script runs out.
  const SessionRun run = rig.run(suite.registry, "Z9<F5><Enter>");
  EXPECT_TRUE(run.keys_exhausted);
  ASSERT_EQ(run.screens.size(), 5u);
  for (std::size_t i = 1; i < run.screens.size(); ++i) {
    const Screen& s = run.screens[i];
    const int row = row_of(s, " INVALID ANSWER ... TRY AGAIN!");
    ASSERT_GT(row, 0) << s.to_string();
    EXPECT_EQ(s.cell_at(row, 2).fg, 4);
    EXPECT_EQ(row_of(s, " YOUR CHOICE ?"), row + 1);
  }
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
  EXPECT_GT(row_of(s, " YOUR CHOICE ?"), 0);
}

TEST(Walkthrough, KeyScriptGoesThroughAFitAndTheViewBackToQuit) {
  // Stand-ins that take the keys the real modules take: TRAMREGR the
  // intercept answer, TRAMVIEW a key for its instructions and one for the plot.
  SessionRig rig(demo_project());
  FakeSuite suite({{kRegressProgram, {reports(1, 0, 0.99f), 1}}, {kViewProgram, {reports(4), 2}}});
  const std::string keys = host_test::read_text(TRAM_DEMO_DIR "/walkthrough.keys");
  const SessionRun run = rig.run(suite.registry, keys);
  EXPECT_FALSE(run.keys_exhausted);
  EXPECT_EQ(run.last_program, "");
  ASSERT_EQ(suite.starts.size(), 2u);
  EXPECT_EQ(suite.starts[0].program, kRegressProgram);
  EXPECT_EQ(suite.starts[1].program, kViewProgram);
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

}  // namespace
}  // namespace tram
