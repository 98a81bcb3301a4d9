// tramblex rank through the real program: the table in JSON with its
// skipped forms, the round trip of --write through tramblex fit, and bad
// command lines as one line with exit status 2.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/temp_folder.h"

namespace tram {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing_support::read_text;
using testing_support::TempFolder;
using testing_support::write_text;

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

ProgramRun tramblex(const TempFolder& dir, const std::vector<std::string>& args) {
  std::string command = "cd '" + dir.path().string() + "' && '" + TRAMBLEX_PROGRAM + "'";
  for (const std::string& a : args)
    command += " '" + a + "'";
  command += " </dev/null >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  ProgramRun r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_text(dir / "stdout.txt");
  r.err = read_text(dir / "stderr.txt");
  return r;
}

// A gas compressed without cooling, P = 1400 V^-1.4, with a little noise,
// and a column of no use to the ranking.
std::string boyle_csv() {
  std::string text = "V,note,P\n";
  for (int i = 1; i <= 20; ++i) {
    const double v = 0.5 * i;
    const double p = 1400.0 * std::pow(v, -1.4) * (1.0 + 0.003 * std::sin(7.0 * i));
    text += std::to_string(v) + ",x," + std::to_string(p) + "\n";
  }
  return text;
}

const Json* candidate_of(const Json& ranking, int rank) {
  for (const Json& c : ranking["candidates"])
    if (c["rank"] == rank) return &c;
  return nullptr;
}

TEST(RankCommand, JsonTableOfACsvFile) {
  const TempFolder dir;
  write_text(dir / "boyle.csv", boyle_csv());
  const ProgramRun r =
      tramblex(dir, {"rank", "--csv", "boyle.csv", "--y", "P", "--x", "V", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = Json::parse(r.out);
  ASSERT_GE(j["candidates"].size(), 20u);
  const Json& first = j["candidates"][0];
  EXPECT_EQ(first["rank"], 1);
  // ln P = a + b ln V, b near -1.4: graph 6.
  EXPECT_EQ(first["form"], "graph 6: ln(Y) = ln(a)+b*ln(X/c)  a,c,X>0   b<0") << r.out;
  EXPECT_EQ(first["equation"].get<std::string>().rfind("P = 14", 0), 0u) << first["equation"];
  EXPECT_NEAR(first["coefficients"][1]["value"].get<double>(), -1.4, 0.01);
  EXPECT_EQ(first["coefficients"][1]["term"], "ln(V)");
  for (const char* key : {"form", "equation", "coefficients", "raw_units", "aicc", "r",
                          "coefficient_digits", "warnings"}) {
    EXPECT_TRUE(first.contains(key)) << key;
  }
  EXPECT_LT(first["raw_units"]["residual_standard_deviation"].get<double>(), 5.0);
  EXPECT_GT(first["raw_units"]["r_squared"].get<double>(), 0.999);
  // Every V is above 0: only the nonlinearisable form is skipped.
  ASSERT_EQ(j["skipped"].size(), 1u) << j["skipped"].dump();
  EXPECT_EQ(j["skipped"][0]["form"].get<std::string>().rfind("graph 15: ", 0), 0u);

  const ProgramRun top = tramblex(
      dir, {"rank", "--csv", "boyle.csv", "--y", "P", "--x", "V", "--top", "3", "--format", "csv"});
  ASSERT_EQ(top.status, 0) << top.err;
  EXPECT_EQ(std::count(top.out.begin(), top.out.end(), '\n'), 4) << top.out;
  EXPECT_EQ(top.out.rfind("rank,form,equation,", 0), 0u);
}

// The written project fits to the coefficients the ranking showed, bit for
// bit, and names the same data file.
TEST(RankCommand, WrittenProjectFitsToTheRankedCoefficients) {
  const TempFolder dir;
  fs::create_directories(dir / "data");
  write_text(dir / "data" / "boyle.csv", boyle_csv());
  write_text(dir / "boyle.json",
             R"({"title": "BOYLE", "variables": ["V"], "dependent": "P",
                 "data_file": "data/boyle.csv",
                 "columns": [{"label": "V", "expression": "V"}, {"label": "P", "expression": "P"}]})");
  const ProgramRun ranked = tramblex(dir, {"rank", "boyle.json", "--format", "json"});
  ASSERT_EQ(ranked.status, 0) << ranked.err;
  const Json table = Json::parse(ranked.out);
  for (const int rank : {1, 2, 5}) {
    SCOPED_TRACE(rank);
    const std::string file = "form" + std::to_string(rank) + ".json";
    const ProgramRun w = tramblex(
        dir, {"rank", "boyle.json", "--write", std::to_string(rank), file, "--format", "json"});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_NE(w.err.find("wrote " + file + ": rank " + std::to_string(rank)), std::string::npos)
        << w.err;
    const Json project = Json::parse(read_text(dir / file));
    EXPECT_EQ(project["data_file"], "data/boyle.csv");
    EXPECT_EQ(project["title"], "BOYLE");
    const ProgramRun fit = tramblex(dir, {"fit", file, "--format", "json"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const Json f = Json::parse(fit.out);
    const Json* c = candidate_of(table, rank);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(f["coefficients"].size(), (*c)["coefficients"].size());
    for (std::size_t k = 0; k < f["coefficients"].size(); ++k) {
      EXPECT_EQ(f["coefficients"][k]["value"].get<double>(),
                (*c)["coefficients"][k]["value"].get<double>())
          << "coefficient " << k + 1;
    }
  }
  // A project kept in the folder of the data file also names it.
  const ProgramRun beside = tramblex(dir, {"rank", "--csv", "data/boyle.csv", "--y", "P", "--x",
                                           "V", "--write", "1", "data/best.json"});
  ASSERT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(Json::parse(read_text(dir / "data" / "best.json"))["data_file"], "boyle.csv");
  EXPECT_EQ(tramblex(dir, {"fit", "data/best.json"}).status, 0);
}

// --refine: every row shown has its refinement, which never ends above the
// linearised deviation, with a standard error for each coefficient; the
// text lists them after the table. (The refinement's own numbers are
// checked against Gauss-Newton in refine_test.)
TEST(RankCommand, RefineAddsTheRefinedFitToEachRowShown) {
  const TempFolder dir;
  write_text(dir / "boyle.csv", boyle_csv());
  const std::vector<std::string> args = {"rank", "--csv",    "boyle.csv", "--y",
                                         "P",    "--x",      "V",         "--top",
                                         "3",    "--refine", "--format",  "json"};
  const ProgramRun r = tramblex(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = Json::parse(r.out);
  ASSERT_EQ(j["candidates"].size(), 3u);
  for (const Json& c : j["candidates"]) {
    SCOPED_TRACE(c["form"].get<std::string>());
    ASSERT_TRUE(c.contains("refined")) << c.dump();
    const Json& f = c["refined"];
    EXPECT_TRUE(f["converged"].get<bool>());
    ASSERT_EQ(f["coefficients"].size(), c["coefficients"].size());
    for (const Json& k : f["coefficients"])
      EXPECT_GT(k["standard_error"].get<double>(), 0.0);
    EXPECT_LE(f["raw_units"]["residual_standard_deviation"].get<double>(),
              c["raw_units"]["residual_standard_deviation"].get<double>() * (1 + 1e-9));
    EXPECT_EQ(f["points"], 20);
  }
  // P = 1400 V^-1.4: the power law stays near its generating exponent.
  EXPECT_NEAR(j["candidates"][0]["refined"]["coefficients"][1]["value"].get<double>(), -1.4, 0.01);

  const ProgramRun text = tramblex(
      dir, {"rank", "--csv", "boyle.csv", "--y", "P", "--x", "V", "--top", "2", "--refine"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("refined in Y's own units"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  2: P = "), std::string::npos) << text.out;
  const ProgramRun plain = tramblex(dir, {"rank", "--csv", "boyle.csv", "--y", "P", "--x", "V"});
  EXPECT_EQ(plain.out.find("refined"), std::string::npos);
}

TEST(RankCommand, BadCommandLines) {
  const TempFolder dir;
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "other");
  write_text(dir / "data" / "boyle.csv", boyle_csv());
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"rank", "--x", "V"}, "--x and --y name the columns of --csv FILE"},
      {{"rank", "--csv", "data/boyle.csv", "--x", "V"}, "--csv needs the dependent variable"},
      {{"rank", "--csv", "data/boyle.csv", "--y", "P"}, "--csv needs the independent variables"},
      {{"rank", "--csv", "data/boyle.csv", "--y", "P", "--x", "W"}, "has no column \"W\""},
      {{"rank", "--top", "0"}, "--top is a whole number from 1"},
      {{"rank", "--write", "1"}, "--write takes a rank and a file"},
      {{"rank", "--write", "99", "x.json"}, "there are only"},
      // A project names its data file below its own folder.
      {{"rank", "--csv", "data/boyle.csv", "--y", "P", "--x", "V", "--write", "1",
        "other/form.json"},
       "must lie in the folder of the data file or a folder above it"},
      // Never over the data.
      {{"rank", "--csv", "data/boyle.csv", "--y", "P", "--x", "V", "--write", "1",
        "data/boyle.csv"},
       "data file"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = tramblex(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "") << c.args.back();
  }
  EXPECT_EQ(read_text(dir / "data" / "boyle.csv"), boyle_csv());
  EXPECT_FALSE(fs::exists(dir / "other" / "form.json"));
}

}  // namespace
}  // namespace tram
