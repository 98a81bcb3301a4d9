// tramblex fit and tramblex predict through the real program: the reports
// in their three forms, the certified coefficients of a reference data set,
// the accuracy check, the failed fit, the predictions against TRAMFORE's own
// screen, the words where Y cannot be found, and every bad input as one
// line with exit status 2.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/number_format.h"
#include "forecast/tramfore.h"
#include "host/demo_project.h"
#include "regress/tramregr.h"
#include "tests/host_rig.h"
#include "tests/support/test_doubles.h"

namespace tram {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using host_test::read_text;
using host_test::SessionRig;
using host_test::TempFolder;
using host_test::write_text;

// What one run of the program leaves behind. The status stays -1 unless the shell ended in the
// normal way, so a crash of the shell can't be mistaken for one of the exit statuses 0, 1 and 2
// that the tests expect.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The real tramblex in `dir`, standard input from `input`.
ProgramRun tramblex(const TempFolder& dir, const std::vector<std::string>& args,
                    const std::string& input = "") {
  // Written even when the input is empty, so that a program reading standard input meets the end
  // of a file and does not wait on the input of whoever runs the tests.
  write_text(dir / "stdin.txt", input);
  // The change of directory happens in the shell that std::system starts, so file names in the
  // arguments are found in the temporary folder while the test process keeps its own directory. If
  // cd fails, && keeps the program from running.
  std::string command = "cd '" + dir.path().string() + "' && '" + TRAMBLEX_PROGRAM + "'";
  for (const std::string& a : args) {
    // Inside single quotes the shell passes blanks, backquotes, ^ and * on unchanged, which the
    // names and values need. A single quote in the argument itself would end the quoting, so it is
    // reported as a failure of the test.
    EXPECT_EQ(a.find('\''), std::string::npos) << a;
    command += " '" + a + "'";
  }
  // The redirections belong to the program after &&, so the three files lie in the temporary
  // folder. Output and error go to separate files, since tests compare them apart. A later run in
  // the same folder overwrites them, which is why their text is read into the result at once.
  command += " <stdin.txt >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  ProgramRun r;
  // std::system returns a wait status, not the exit status: the macros first ask whether the shell
  // exited and then take the number out. Comparing the raw value with 1 or 2 would fail on the
  // usual platforms, where the exit status sits in the higher byte.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_text(dir / "stdout.txt");
  r.err = read_text(dir / "stderr.txt");
  return r;
}

// A project of one file per column list, its data inline.
Json project(const std::vector<std::string>& variables, const std::string& dependent,
             const std::vector<std::pair<std::string, std::string>>& columns, const Json& data) {
  // The initializer list of pairs becomes a JSON object, and the vector of names becomes an array.
  Json p = {{"title", "BATCH"}, {"variables", variables}, {"dependent", dependent}};
  // A JSON string is taken as the name of a CSV file, which callers place beside the project;
  // anything else is taken as the rows themselves.
  if (data.is_string()) {
    p["data_file"] = data;
  } else {
    p["data"] = data;
  }
  // Set to an empty array first, so that a call with no columns still writes the key. One test
  // relies on this shape and puts its own columns there afterwards.
  p["columns"] = Json::array();
  for (const auto& [label, expression] : columns)
    p["columns"].push_back({{"label", label}, {"expression", expression}});
  return p;
}

// tests/data/norris.csv without its '#' lines (the certified values), which
// a project's CSV file does not have: the header is its first line.
std::string norris_csv(std::string* comments) {
  // Two results come from one reading: the data rows are returned, and the '#' lines are appended
  // to *comments, which must not be null and should start empty.
  std::istringstream in(read_text(TRAM_TEST_DATA "/norris.csv"));
  std::string out;
  std::string line;
  // getline drops the end of the line, so it is put back on whichever text the line goes to. A '#'
  // counts only as the first character of a line.
  while (std::getline(in, line)) {
    (line.rfind('#', 0) == 0 ? *comments : out) += line + "\n";
  }
  return out;
}

// Finds the first "NAME = " in the comment lines and reads the number behind it; the 3 added to
// the length skips " = ". stod stops at the first character that cannot belong to a number, so the
// rest of the text does no harm. A missing name throws, which fails the test instead of comparing
// with a wrong number.
double certified(const std::string& comments, const std::string& name) {
  const std::size_t at = comments.find(name + " = ");
  if (at == std::string::npos) throw std::runtime_error(name + " is not certified");
  return std::stod(comments.substr(at + name.size() + 3));
}

// Turns a number into text with five significant digits, so 0.123456 becomes "0.12346". Two values
// are then equal when they round alike, which suits a single-precision coefficient held against a
// certified one of many more digits.
std::string five_digits(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5g", x);
  return buf;
}

// ---------------------------------------------------------------------------
// tramblex fit

TEST(Fit, NorrisGivesTheCertifiedCoefficients) {
  TempFolder dir;
  std::string comments;
  // This call also fills `comments`, which the calls of certified() below read, so it has to come
  // before them.
  write_text(dir / "norris.csv", norris_csv(&comments));
  write_text(dir / "norris.json",
             project({"x"}, "y", {{"X", "x"}, {"Y", "y"}}, "norris.csv").dump());
  const ProgramRun run = tramblex(dir, {"fit", "norris.json", "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["outcome"], "solved");
  EXPECT_EQ(report["point_count"], 36);
  // The intercept is entry 0 and the slope entry 1, the same numbering as the certified names B0
  // and B1; the loop below depends on it.
  const Json& c = report["coefficients"];
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0]["label"], "(intercept)");
  EXPECT_EQ(c[1]["label"], "X");
  EXPECT_EQ(five_digits(c[0]["value"].get<double>()), five_digits(certified(comments, "B0")));
  EXPECT_EQ(five_digits(c[1]["value"].get<double>()), five_digits(certified(comments, "B1")));
  // The certified file gives R squared and the report gives R, hence the root. The tolerance
  // leaves room for a value held in single precision.
  EXPECT_NEAR(report["r"].get<double>(), std::sqrt(certified(comments, "R^2")), 1e-6);
  EXPECT_EQ(report["accuracy_check"], "compared");
  // The digits reported are those measured against the certified values.
  double least = 15.0;
  // Correct digits are minus the base-10 logarithm of the relative error: an error of 1 part in
  // 1000 gives 3. The value goes through float first, because the decimal text read as a double is
  // a slightly different number from the single it stands for, and that difference would spoil the
  // count.
  for (std::size_t j = 0; j < 2; ++j) {
    const double b = certified(comments, "B" + std::to_string(j));
    const auto value = static_cast<double>(c[j]["value"].get<float>());
    const double measured = -std::log10(std::fabs(value - b) / std::fabs(b));
    // Half a digit of leeway is a factor of about 3.2 in the relative error.
    EXPECT_NEAR(c[j]["digits"].get<double>(), measured, 0.5) << j;
    least = std::min(least, measured);
  }
  // The figure for the whole fit is that of its worst coefficient, so the smallest count of the
  // loop is what it must match.
  EXPECT_NEAR(report["accuracy_digits"].get<double>(), least, 0.5);
  EXPECT_EQ(report["warnings"], Json::array());
}

// No project is named in these runs, so the program falls back on the built-in one. The same fit
// is asked for as text, JSON and CSV, and the CSV rows are checked against the JSON values at the
// end.
TEST(Fit, TheDemoInTextJsonAndCsv) {
  TempFolder dir;
  // The numbers of TRAMREGR's screen for the demo (the suite's sessions
  // check them against the least-squares line worked out apart).
  const ProgramRun text = tramblex(dir, {"fit", "--fitted"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string head =
      "project:    growth.json (built in)\n"
      "outcome:    solved\n"
      "intercept:  yes\n"
      "points:     13\n"
      "R:          0.9999118\n";
  // Cutting the output to the length of the expected head makes a failure print the two texts side
  // by side, which a search for the text would not.
  EXPECT_EQ(text.out.substr(0, head.size()), head) << text.out;
  EXPECT_NE(text.out.find("\naccuracy:   about 7 digits ("), std::string::npos) << text.out;
  // The figures hang together: exp(2.874292) is 17.71, the factor in the equation, and 13 points
  // less 2 coefficients leave the 11 degrees of freedom below. With one slope, F is the square of
  // its t value: 249.5 squared is about 62250, printed as 6.225e+04.
  EXPECT_NE(text.out.find("\ncoefficients of LN(CELLS):\n"
                          "               value      std. error  t value  Pr(>|t|)   digits\n"
                          "  (intercept)  2.874292   0.01188     242      < 2.2e-16  7.1\n"
                          "  HOURS        0.4190215  0.001679    249.5    < 2.2e-16  7.2\n"
                          "equation: CELLS = 17.71 * exp(0.4190 * HOURS)\n"
                          "fitted values of LN(CELLS):\n"
                          "  point  fitted\n"
                          "  1      2.874292\n"),
            std::string::npos)
      << text.out;
  // The statistics as R's summary of the linear model words them.
  EXPECT_NE(text.out.find("\nresidual standard error: 0.02266 on 11 degrees of freedom\n"
                          "multiple R-squared: 0.9998,  adjusted R-squared: 0.9998\n"
                          "F-statistic: 6.225e+04 on 1 and 11 DF,  p-value: < 2.2e-16\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.err, "");

  const ProgramRun json = tramblex(dir, {"fit", "--format", "json", "--fitted"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json report = Json::parse(json.out);
  // The ordered JSON type keeps the keys as they were written, so comparing the two lists pins the
  // order of the fields as well as their names. A new field in the report has to be added here at
  // its place.
  const std::vector<std::string> fields = {"project",        "outcome",         "usable",
                                           "intercept",      "point_count",     "dependent",
                                           "coefficients",   "equation",        "r",
                                           "accuracy_check", "accuracy_digits", "condition_number",
                                           "statistics",     "second_opinion",  "raw_units",
                                           "warnings",       "fitted_values"};
  std::vector<std::string> keys;
  for (const auto& [key, value] : report.items())
    keys.push_back(key);
  EXPECT_EQ(keys, fields);
  EXPECT_EQ(report["intercept"], true);
  EXPECT_EQ(report["dependent"], "LN(CELLS)");
  EXPECT_EQ(report["equation"], "CELLS = 17.71 * exp(0.4190 * HOURS)");
  EXPECT_EQ(report["fitted_values"].size(), 13u);

  const ProgramRun csv = tramblex(dir, {"fit", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The comparison stops where the accuracy_digits row begins, as the figure in it is not pinned
  // here. If that row were absent, the whole output would be compared and the test would fail.
  EXPECT_EQ(csv.out.substr(0, csv.out.find("accuracy_digits")),
            "field,index,label,value\n"
            "project,,,growth.json (built in)\n"
            "outcome,,,solved\n"
            "usable,,,true\n"
            "intercept,,,true\n"
            "point_count,,,13\n"
            "dependent,,,LN(CELLS)\n"
            "r,,,0.9999118\n"
            "accuracy_check,,,compared\n");
  // The coefficients as JSON gives them, to the last bit of the single.
  for (std::size_t j = 0; j < 2; ++j) {
    // The number is written again as JSON text and then looked for in the CSV, so both forms must
    // print the same digits and not merely close values.
    const std::string value = report["coefficients"][j]["value"].dump();
    const std::string row = "coefficient," + std::to_string(j) + "," +
                            report["coefficients"][j]["label"].get<std::string>() + "," + value +
                            "\n";
    EXPECT_NE(csv.out.find(row), std::string::npos) << row << csv.out;
  }
}

// The fit is TRAMREGR's: the coefficients, the fitted values and R that the
// module hands over, bit for bit, with and without the intercept.
TEST(Fit, IsTheFitOfTramregr) {
  TempFolder dir;
  // The second column is the product of the two variables, so the fit has more to do than with
  // plain variables, and B is 0 in several rows, which makes that column 0 there.
  const Json plane = project({"A", "B"}, "Y", {{"A", "A"}, {"B*A", "B*A"}, {"Y", "Y"}},
                             Json::parse("[[0,0,1],[2,0,5],[4,1,12.5],[6,1,16],[8,0,17.25],"
                                         "[10,1,24],[5,2,17]]"));
  write_text(dir / "plane.json", plane.dump());
  // The module is given the project read from the same file as the program reads, so a difference
  // in the results can't come from the data.
  const Project p = load_project(dir / "plane.json");
  SessionRig rig(p);
  // The letter is the key typed to the module: N goes with the program's default, which has an
  // intercept, and Z with --zero-intercept.
  for (const char* intercept : {"N", "Z"}) {
    SCOPED_TRACE(intercept);
    const ScriptedRun regr = run_scripted(run_tramregr, rig.session.block, intercept, rig.drives);
    ASSERT_EQ(regr.block.return_code, 1);
    std::vector<std::string> args = {"fit", "plane.json", "--format", "json", "--fitted"};
    if (intercept[0] == 'Z') args.push_back("--zero-intercept");
    const ProgramRun run = tramblex(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Json report = Json::parse(run.out);
    EXPECT_EQ(report["intercept"], intercept[0] == 'N');
    const Json& c = report["coefficients"];
    ASSERT_EQ(static_cast<int>(c.size()), regr.block.term_count);
    for (std::size_t j = 0; j < c.size(); ++j) {
      // Column 0 is the intercept. Without one the first coefficient belongs to column 1, so the
      // numbers run from 1 while the array index still starts at 0.
      EXPECT_EQ(c[j]["column"], intercept[0] == 'N' ? j : j + 1);
      // Exact equality of singles is meant here: the decimal text in the report must read back as
      // the very number the module produced.
      EXPECT_EQ(c[j]["value"].get<float>(), regr.block.coefficients[j]) << j;
    }
    EXPECT_EQ(report["r"].get<float>(), regr.block.correlation_r);
    // Comparing whole vectors also checks that there is one fitted value per point, in the
    // module's order.
    EXPECT_EQ(report["fitted_values"].get<std::vector<float>>(), regr.block.fitted_values);
  }
}

TEST(Fit, TheAccuracyOfANearlyCollinearFitIsUnderThreeDigits) {
  TempFolder dir;
  fs::copy_file(TRAM_TEST_DATA "/collinear.csv", dir / "collinear.csv");
  // The two predictor columns come from a data file in which they nearly follow each other, so
  // many pairs of coefficients fit almost equally well and rounding decides between them.
  write_text(
      dir / "c.json",
      project({"X1", "X2"}, "Y", {{"X1", "X1"}, {"X2", "X2"}, {"Y", "Y"}}, "collinear.csv").dump());
  // The fit itself succeeds: only the check tells.
  const ProgramRun json = tramblex(dir, {"fit", "c.json", "--format", "json"});
  // Status 0 is right here although the digits are few: lost accuracy is told by a warning and
  // does not by itself turn the run into a failure.
  ASSERT_EQ(json.status, 0) << json.err;
  const Json report = Json::parse(json.out);
  EXPECT_EQ(report["outcome"], "solved");
  EXPECT_EQ(report["accuracy_check"], "compared");
  EXPECT_LT(report["accuracy_digits"].get<double>(), 3.0);
  EXPECT_GT(report["condition_number"].get<double>(), 1000.0);
  const ProgramRun text = tramblex(dir, {"fit", "c.json"});
  EXPECT_NE(text.out.find("\naccuracy:   about 1 digit (1.1): few digits of the coefficients are "
                          "right (the warnings say why)\n"),
            std::string::npos)
      << text.out;
  // In the text form warnings go to standard error, so the report on standard output can be passed
  // on without them.
  EXPECT_NE(text.err.find("tramblex fit: warning (lost_digits): fewer than 3 correct digits in "
                          "the coefficient of column 1 (\"X1\")"),
            std::string::npos)
      << text.err;
}

TEST(Fit, NoDigitsBesideAnRThatIsNoNumber) {
  // The squares of values near 1E+20 overflow the module's single-precision
  // sums: R is no number (and the outcome "R above 1").
  TempFolder dir;
  // The largest single is about 3.4E+38. Even the smallest Y here, 1.1E+20, has the square
  // 1.21E+40, so a sum of squares is infinite from its first term on, while the values themselves
  // still fit.
  write_text(dir / "big.json", project({"X"}, "Y", {{"X", "X"}, {"Y", "Y"}},
                                       Json::parse("[[1,1.1e20],[2,2.3e20],[3,2.9e20],[4,4.2e20]]"))
                                   .dump());
  const ProgramRun text = tramblex(dir, {"fit", "big.json"});
  // No rounding: the sums overflow, so no usable fit.
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("R:          NAN\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("accuracy:   not known (a value of the columns, or R, is not a finite "
                          "number)\n"),
            std::string::npos)
      << text.out;
  // Neither the accuracy line nor the heading of the coefficient table may mention digits when
  // none could be counted.
  EXPECT_EQ(text.out.find("digits"), std::string::npos) << text.out;
  const Json report = Json::parse(tramblex(dir, {"fit", "big.json", "--format", "json"}).out);
  // JSON has no way to write a value that is not a number, so it appears as null where the text
  // report prints NAN.
  EXPECT_TRUE(report["r"].is_null());
  EXPECT_EQ(report["accuracy_check"], "not finite");
  EXPECT_TRUE(report["accuracy_digits"].is_null());
  EXPECT_EQ(report["usable"], false);
  for (const Json& c : report["coefficients"])
    EXPECT_TRUE(c["digits"].is_null());
  EXPECT_TRUE(report["second_opinion"]["coefficient_digits"].is_null());
}

// One expression under two labels gives two equal columns. With the intercept there are three
// unknowns but only two independent columns, which is the "rank 2 of 3" in the messages.
TEST(Fit, TwoIdenticalColumnsAreAZeroPivotWithStatusOne) {
  TempFolder dir;
  write_text(dir / "twice.json", project({"X"}, "Y", {{"X", "X"}, {"X AGAIN", "X"}, {"Y", "Y"}},
                                         Json::parse("[[1,2],[2,4.5],[3,5.5],[4,8]]"))
                                     .dump());
  const ProgramRun text = tramblex(dir, {"fit", "twice.json"});
  // Status 1 stands for a fit that ran and gave nothing usable, as opposed to 2 for input that
  // could not be accepted. The same status is expected in all three forms.
  EXPECT_EQ(text.status, 1);
  // The dependency named, with its cure.
  EXPECT_EQ(text.err,
            "tramblex fit: warning (rank_deficient): the columns are dependent: column 1 (\"X\") "
            "and column 2 (\"X AGAIN\") (rank 2 of 3); no unique solution\n"
            "tramblex fit:   what to do: drop one of column 1 (\"X\") and column 2 (\"X "
            "AGAIN\"), or give them values that differ\n");
  // The text is compared up to the first empty line; the 1 added keeps the newline that ends the
  // last line before it.
  EXPECT_EQ(text.out.substr(0, text.out.find("\n\n") + 1),
            "project:    twice.json\n"
            "outcome:    zero pivot\n"
            "intercept:  yes\n"
            "points:     4\n"
            "R:          none\n"
            "accuracy:   none (the columns are linearly dependent)\n"
            "coefficients of Y: none\n");
  EXPECT_NE(text.out.find("\n  rank:              2 of 3\n"), std::string::npos) << text.out;
  const ProgramRun json = tramblex(dir, {"fit", "twice.json", "--format", "json", "--fitted"});
  EXPECT_EQ(json.status, 1);
  const Json report = Json::parse(json.out);
  EXPECT_EQ(report["outcome"], "zero pivot");
  // The fields stay in the report when the fit fails, as empty arrays or null, so that a reader of
  // the JSON need not test whether a key exists.
  EXPECT_EQ(report["coefficients"], Json::array());
  EXPECT_TRUE(report["r"].is_null());
  EXPECT_EQ(report["accuracy_check"], "rank deficient");
  EXPECT_TRUE(report["accuracy_digits"].is_null());
  EXPECT_EQ(report["fitted_values"], Json::array());
  const ProgramRun csv = tramblex(dir, {"fit", "twice.json", "--format", "csv"});
  EXPECT_EQ(csv.status, 1);
  EXPECT_NE(csv.out.find("\noutcome,,,zero pivot\n"), std::string::npos) << csv.out;
  EXPECT_EQ(csv.out.find("coefficient,"), std::string::npos) << csv.out;

  // Nothing to predict with: one line and status 1, no rows.
  const ProgramRun predict = tramblex(dir, {"predict", "twice.json", "--at", "X=1"});
  // Predicting runs the fit first and stops when it is unusable, before a heading or a row is
  // printed.
  EXPECT_EQ(predict.status, 1);
  EXPECT_EQ(predict.out, "");
  EXPECT_EQ(predict.err,
            "tramblex predict: twice.json: the fit failed (zero pivot): there is nothing to "
            "predict with\n");
}

// The digits of `value` against `reference`, as NIST counts them.
double lre(double value, double reference) {
  // Equal values would lead to the logarithm of 0, so they count as 15 digits, about what a double
  // holds. A reference of 0 has no relative error, and the absolute one is used. Otherwise 1.002
  // against 1 gives -log10(0.002), about 2.7 digits.
  if (value == reference) return 15.0;
  return reference == 0.0 ? -std::log10(std::fabs(value))
                          : -std::log10(std::fabs(value - reference) / std::fabs(reference));
}

// NIST's certified sets as projects with the certified models: the fields
// of the JSON report against the certified values.
TEST(Fit, TheReportOfAReferenceSetAgreesWithItsCertifiedValues) {
  // Each term serves both as the label and as the expression of its column. The degrees of freedom
  // are the points less the coefficients: norris has 36 points and 2 coefficients, which leaves
  // 34.
  struct Case {
    const char* name;
    std::vector<std::string> terms;
    bool zero_intercept;
    int degrees_of_freedom;
  };
  const Json all = Json::parse(read_text(TRAM_TEST_DATA "/strd/certified.json"));
  for (const Case& c : {Case{"norris", {"x"}, false, 34}, Case{"pontius", {"x", "x^2"}, false, 37},
                        Case{"noint1", {"x"}, true, 10}}) {
    SCOPED_TRACE(c.name);
    const Json& certified = all[c.name];
    TempFolder dir;
    fs::copy_file(std::string(TRAM_TEST_DATA) + "/strd/" + c.name + ".csv", dir / "data.csv");
    std::vector<std::pair<std::string, std::string>> columns;
    for (const std::string& t : c.terms)
      columns.push_back({t, t});
    // The dependent column goes last, as in the other projects of these tests.
    columns.push_back({"y", "y"});
    write_text(dir / "p.json", project({"x"}, "y", columns, "data.csv").dump());
    std::vector<std::string> args = {"fit", "p.json", "--format", "json"};
    if (c.zero_intercept) args.push_back("--zero-intercept");
    const ProgramRun run = tramblex(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Json r = Json::parse(run.out);
    const auto b = certified["b"].get<std::vector<double>>();
    const auto sd = certified["sd"].get<std::vector<double>>();
    const Json& cs = r["coefficients"];
    // The loop below indexes the certified vectors and the report with the same j, so it must not
    // start if their lengths differ.
    ASSERT_EQ(cs.size(), b.size());
    double least = 15.0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      SCOPED_TRACE(j);
      // Nine digits are more than a single can hold, so this can pass only for values worked out
      // in double precision. The suite's own coefficients are judged further down by their
      // measured digits.
      EXPECT_GE(lre(r["second_opinion"]["coefficients"][j].get<double>(), b[j]), 9.0);
      EXPECT_GE(lre(cs[j]["standard_error"].get<double>(), sd[j]), 9.0);
      // A t value is the coefficient divided by its standard error, so it is checked against the
      // quotient of two certified numbers.
      EXPECT_GE(lre(cs[j]["t_value"].get<double>(), b[j] / sd[j]), 9.0);
      const double p = cs[j]["p_value"].get<double>();
      EXPECT_TRUE(p >= 0.0 && p <= 1.0) << p;
      // The single the suite holds, not the double its shortest text reads as.
      const double measured = lre(static_cast<double>(cs[j]["value"].get<float>()), b[j]);
      EXPECT_NEAR(cs[j]["digits"].get<double>(), measured, 0.5);
      least = std::min(least, measured);
    }
    EXPECT_NEAR(r["second_opinion"]["coefficient_digits"].get<double>(), least, 0.5);
    // The accuracy stated for the fit and the one in the second opinion are the same figure, so
    // exact equality is asked for.
    EXPECT_EQ(r["accuracy_digits"], r["second_opinion"]["coefficient_digits"]);
    const Json& s = r["statistics"];
    EXPECT_GE(lre(s["residual_standard_error"].get<double>(), certified["rsd"].get<double>()), 9.0);
    EXPECT_GE(lre(s["r_squared"].get<double>(), certified["r2"].get<double>()), 9.0);
    EXPECT_EQ(s["degrees_of_freedom"], c.degrees_of_freedom);
    // With an intercept the sum of squares is taken about the mean of Y, without one about 0. The
    // flag tells which kind of R squared the report holds.
    EXPECT_EQ(s["centred"], !c.zero_intercept);
    EXPECT_GE(lre(r["second_opinion"]["r"].get<double>(), std::sqrt(certified["r2"].get<double>())),
              9.0);
    // Y is its own transformation: the raw units are the transformed ones.
    EXPECT_GE(lre(r["raw_units"]["residual_standard_deviation"].get<double>(),
                  certified["rsd"].get<double>()),
              9.0);
    // Without an intercept the certified R squared counts the squares of Y from 0 and not from its
    // mean, so the figure in raw units is held against it just for the fits with an intercept.
    if (!c.zero_intercept) {
      EXPECT_GE(lre(r["raw_units"]["r_squared"].get<double>(), certified["r2"].get<double>()), 9.0);
    }
    EXPECT_EQ(r["warnings"], Json::array()) << r["warnings"].dump();
  }
}

// x = first, first + step, ... (n values); y = a + b (x - centre) + a
// small deterministic wobble.
Json line_rows(int n, double first, double step, double a, double b, double centre, double noise) {
  // For the case offset by 10^7 the call is line_rows(10, 1e7 + 1, 1, 3, 2, 1e7, 0.1). Its first
  // row has x = 10000001 and y = 3 + 2 * 1 + 0.1 * sin(0.3), about 5.03. Since `centre` is taken
  // off x, a is the height at the centre, and the intercept at x = 0 is a - b * centre.
  Json rows = Json::array();
  for (int i = 0; i < n; ++i) {
    // Worked out from i each time and not by adding the step again and again, so rounding does not
    // build up along the rows. The sine depends on i alone, which gives the same data in every
    // run.
    const double x = first + step * i;
    rows.push_back({x, a + b * (x - centre) + noise * std::sin(1.7 * i + 0.3)});
  }
  return rows;
}

// Each way the suite's single-precision fit can mislead, on data that show
// it: the warning (JSON, and on standard error in text), its cure, and
// whether the coefficients are usable (the exit status).
TEST(Fit, EachWayTheFitMisleadsIsAWarningWithItsCure) {
  // One data set and what must be said of it. The entries of `message` and `cure` are fragments
  // that must all be found, so the wording between them may change. A status of 0 also means that
  // the report calls the fit usable.
  struct Case {
    const char* name;
    Json project;
    const char* outcome;
    int status;
    const char* code;  // the worst warning
    std::vector<std::string> message;
    std::vector<std::string> cure;
  };
  Json twice = project({"x"}, "y", {{"x", "x"}, {"x again", "x"}, {"y", "y"}},
                       line_rows(8, 1, 1, 3, 2, 0, 0.1));
  // The order matters: after the loop the first and the last entry are used again as cases[0] and
  // cases[4] for a closer look at their figures. A new case inserted between them shifts those
  // numbers.
  const Case cases[] = {
      {"small Y: the module's R distorted, the double one right",
       project({"x"}, "y", {{"x", "x"}, {"y", "y"}}, line_rows(10, 1, 1, 1e-6, 2e-6, 0, 2e-9)),
       "solved",
       0,
       "r_distorted",
       {"in the fit but 0.99999", "adds 1E-07 to the total sum of squares"},
       {"multiply column 2 (\"y\") by 1E+05"}},
      {"near-perfect data: R above 1 by rounding only",
       project({"x"}, "y", {{"x", "x"}, {"y", "y"}}, line_rows(13, 1, 0.8, 0.9, 1.73, 0, 0)),
       "R above 1",
       0,
       "r_above_one_rounding",
       {"above 1, by rounding in single precision", "the coefficients are usable"},
       {"none needed"}},
      {"x in millionths: a zero pivot of the threshold's",
       project({"x"}, "y", {{"x", "x"}, {"y", "y"}}, line_rows(10, 1e-6, 1e-6, 2, 3e5, 0, 0.01)),
       "zero pivot",
       1,
       "zero_pivot_scale",
       {"the zero pivot is the threshold's, not the data's", "full rank"},
       {"multiply column 1 (\"x\") by 1E+0"}},
      {"two identical columns",
       twice,
       "zero pivot",
       1,
       "rank_deficient",
       {"column 1 (\"x\") and column 2 (\"x again\") (rank 2 of 3)"},
       {"drop one of"}},
      {"a line offset by 10^7",
       project({"x"}, "y", {{"x", "x"}, {"y", "y"}}, line_rows(10, 1e7 + 1, 1, 3, 2, 1e7, 0.1)),
       "solved",
       0,
       "lost_digits",
       {"fewer than 3 correct digits in the intercept"},
       {"centre column 1 (\"x\") by subtracting 1E+07"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    write_text(dir / "p.json", c.project.dump());
    const ProgramRun json = tramblex(dir, {"fit", "p.json", "--format", "json"});
    EXPECT_EQ(json.status, c.status) << json.err;
    // With JSON the warnings are part of the report, so standard error stays empty even when the
    // fit is unusable.
    EXPECT_EQ(json.err, "");
    const Json r = Json::parse(json.out);
    EXPECT_EQ(r["outcome"], c.outcome);
    EXPECT_EQ(r["usable"], c.status == 0);
    ASSERT_FALSE(r["warnings"].empty());
    // The first warning is the one compared, so the worst must come first in the list; others may
    // follow it.
    const Json& w = r["warnings"][0];
    EXPECT_EQ(w["code"], c.code);
    for (const std::string& part : c.message)
      EXPECT_NE(w["message"].get<std::string>().find(part), std::string::npos) << w["message"];
    for (const std::string& part : c.cure)
      EXPECT_NE(w["cure"].get<std::string>().find(part), std::string::npos) << w["cure"];
    // The coefficients are there exactly when the module gave them.
    EXPECT_EQ(r["coefficients"].empty(), std::string(c.outcome) == "zero pivot");

    const ProgramRun text = tramblex(dir, {"fit", "p.json"});
    EXPECT_EQ(text.status, c.status);
    // The expected lines are put together from the JSON report's own message and cure, so the two
    // forms must use the same words.
    EXPECT_NE(text.err.find("tramblex fit: warning (" + std::string(c.code) +
                            "): " + w["message"].get<std::string>() +
                            "\ntramblex fit:   what to do: " + w["cure"].get<std::string>() + "\n"),
              std::string::npos)
        << text.err;
  }
  // The figures behind the words: small Y's two R, the offset's lost digits.
  TempFolder dir;
  // Y's sum of squares about its mean is roughly (2E-06)^2 * 82.5, or 3.3E-10. The 1E-07 named in
  // the warning swamps it: the root of 3.3E-10 / 1E-07 is about 0.06, hence an R below 0.1 for
  // data that lie almost on a line.
  write_text(dir / "small.json", cases[0].project.dump());
  const Json small = Json::parse(tramblex(dir, {"fit", "small.json", "--format", "json"}).out);
  EXPECT_LT(small["r"].get<double>(), 0.1);
  EXPECT_GT(small["second_opinion"]["r"].get<double>(), 0.99999);
  // Next to an x near 10^7 the steps of 1 are tiny, so the column of x almost repeats the constant
  // column. That is what the large condition number expresses.
  write_text(dir / "offset.json", cases[4].project.dump());
  const Json offset = Json::parse(tramblex(dir, {"fit", "offset.json", "--format", "json"}).out);
  EXPECT_LT(offset["accuracy_digits"].get<double>(), 3.0);
  EXPECT_LT(offset["coefficients"][0]["digits"].get<double>(), 3.0);
  EXPECT_GT(offset["second_opinion"]["condition_number"].get<double>(), 1e6);
}

// --residuals: each point's Y observed, predicted through the equation and
// the residual, in Y's units and in the transformed ones; the raw units'
// figures are those of these rows.
TEST(Fit, ResidualsListEachPointInBothUnits) {
  TempFolder dir;
  const ProgramRun json = tramblex(dir, {"fit", "--format", "json", "--residuals"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json r = Json::parse(json.out);
  const Json& rows = r["residuals"];
  const Project demo = demo_project();
  // Besides checking the count, this guards the index into the demo's points in the loop.
  ASSERT_EQ(rows.size(), demo.points.size());
  // These sums are gathered from the reported rows themselves, so the summary figures checked
  // afterwards must agree with the list and not just with the data.
  double squares = 0, absolute = 0, largest = 0, sum = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const Json& row = rows[i];
    const double observed = row["observed"].get<double>();
    EXPECT_EQ(row["point"], i + 1);
    // In a point of the demo HOURS comes first and CELLS second, hence the index 1. The equality
    // is exact, so the observed value must be reported as the double that was read and not as the
    // suite's single.
    EXPECT_EQ(observed, demo.double_points[i][1]);
    // ln(CELLS) = a + b HOURS: Y is e to the fitted value.
    const double fitted = row["transformed_fitted"].get<double>();
    EXPECT_NEAR(row["predicted"].get<double>(), std::exp(fitted), 1e-12 * std::exp(fitted));
    EXPECT_NEAR(row["residual"].get<double>(), observed - std::exp(fitted), 1e-9);
    EXPECT_NEAR(row["transformed_observed"].get<double>(), std::log(observed), 1e-12);
    EXPECT_NEAR(row["transformed_residual"].get<double>(), std::log(observed) - fitted, 1e-12);
    // The field gives a reason where a value can't be found; with every CELLS value above 0 there
    // is nothing to explain.
    EXPECT_TRUE(row["why"].is_null());
    const double e = row["residual"].get<double>();
    squares += e * e;
    absolute += std::fabs(e);
    largest = std::max(largest, std::fabs(e));
    sum += observed;
  }
  const double n = static_cast<double>(rows.size());
  // This takes a second pass over the rows because the mean, sum / n, is known only after the
  // first.
  double spread = 0;
  for (const Json& row : rows)
    spread += std::pow(row["observed"].get<double>() - sum / n, 2);
  const Json& raw = r["raw_units"];
  // The divisor is n - 2, for the intercept and the slope, while the mean absolute error below
  // divides by n.
  EXPECT_NEAR(raw["residual_standard_deviation"].get<double>(), std::sqrt(squares / (n - 2)), 1e-9);
  EXPECT_NEAR(raw["mean_absolute_error"].get<double>(), absolute / n, 1e-9);
  EXPECT_NEAR(raw["max_abs_error"].get<double>(), largest, 1e-9);
  EXPECT_NEAR(raw["r_squared"].get<double>(), 1 - squares / spread, 1e-12);
  EXPECT_EQ(raw["variable"], "CELLS");

  const ProgramRun text = tramblex(dir, {"fit", "--residuals"});
  // The first row can be checked by hand: 17.7 - 17.71288 is about -0.01288, and ln(17.7) =
  // 2.873565 less 2.874292 is about -0.000727. Both residuals are observed less fitted, so a point
  // below the curve has a minus sign.
  EXPECT_NE(
      text.out.find("\n  point  CELLS  predicted  residual     LN(CELLS)  fitted    residual\n"
                    "  1      17.7   17.71288   -0.01288074  2.873565   2.874292  "
                    "-0.0007274608\n"),
      std::string::npos)
      << text.out;
  const ProgramRun csv = tramblex(dir, {"fit", "--format", "csv", "--residuals"});
  // A CSV row names the point and then the field, with points counted from 1, so the last of the
  // demo is number 13.
  EXPECT_NE(csv.out.find("\nresidual,1,observed,17.7\n"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\nresidual,13,transformed_fitted,"), std::string::npos) << csv.out;
}

// ---------------------------------------------------------------------------
// tramblex predict

// What TRAMFORE's screen shows after " Y (PREDICTED) = " for one X(1), on
// the block TRAMREGR fitted: the module itself, run on its keys.
std::string tramfore_prediction(const SessionRig& rig, const SharedBlock& fitted,
                                const std::string& x) {
  const ScriptedRun run = run_scripted(run_tramfore, fitted, x + "\n//\nN", rig.drives);
  const std::string label = " Y (PREDICTED) = ";
  // The first row that starts with the label wins, over the screens in their order; a label
  // further along a row doesn't count. The blanks on both sides are then cut off, since a screen
  // row may be padded.
  for (const Screen& s : run.screens) {
    for (int r = 1; r <= kRows; ++r) {
      const std::string row = s.row_text(r);
      if (row.rfind(label, 0) != 0) continue;
      std::string value = row.substr(label.size());
      value.erase(0, value.find_first_not_of(' '));
      value.erase(value.find_last_not_of(' ') + 1);
      return value;
    }
  }
  // The failure is recorded here, and the empty text returned then lets the caller's comparison
  // fail as well instead of ending the whole run.
  ADD_FAILURE() << "TRAMFORE predicted nothing for " << x;
  return "";
}

// The lines of a report, each cut into its cells: text at runs of two or
// more blanks, CSV at commas (no field of these tests is quoted).
std::vector<std::vector<std::string>> cells(const std::string& report, bool csv) {
  // In text mode a single blank stays inside its cell, so "CI 95% low" and "beyond the range" are
  // one cell each, and "3    62.25" gives "3" and "62.25". An indented line would start with an
  // empty cell.
  std::vector<std::vector<std::string>> out;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::size_t at = 0;
    while (true) {
      // When no separator is left, `end` is npos, and the length npos - at reaches past the end,
      // which substr cuts to the rest of the line. That last cell is stored before the loop stops.
      const std::size_t end = csv ? line.find(',', at) : line.find("  ", at);
      row.push_back(line.substr(at, end - at));
      if (end == std::string::npos) break;
      // CSV moves on by one comma, so two commas in a row give an empty cell. Text skips the whole
      // run of blanks, which requires that a line does not end in two of them: `at` would become
      // npos and the next substr would throw.
      at = csv ? end + 1 : line.find_first_not_of(' ', end);
    }
    out.push_back(row);
  }
  return out;
}

// The first `n` cells of each line.
std::vector<std::vector<std::string>> first_cells(const std::string& report, bool csv,
                                                  std::size_t n) {
  // A row with fewer than n cells keeps its length and is not filled up, so a missing cell still
  // shows as a difference. Tests use this to compare the values without the interval columns
  // behind them.
  std::vector<std::vector<std::string>> out = cells(report, csv);
  for (auto& row : out)
    row.resize(std::min(row.size(), n));
  return out;
}

using Cells = std::vector<std::vector<std::string>>;

TEST(Predict, TheDemoAgreesWithTramforesScreen) {
  TempFolder dir;
  SessionRig rig(demo_project());
  // The module's own fit supplies the block that the expected predictions start from, so the
  // program is measured against the two modules run one after the other.
  const SharedBlock fitted = run_scripted(run_tramregr, rig.session.block, "N", rig.drives).block;
  ASSERT_EQ(fitted.return_code, 1);

  const std::string three = tramfore_prediction(rig, fitted, "3");
  const ProgramRun at = tramblex(dir, {"predict", "--at", "HOURS=3"});
  ASSERT_EQ(at.status, 0) << at.err;
  EXPECT_EQ(first_cells(at.out, false, 2), (Cells{{"HOURS", "CELLS"}, {"3", three}})) << at.out;
  // A name matches regardless of case, as in an expression.
  EXPECT_EQ(tramblex(dir, {"predict", "--at", "Hours=3"}).out, at.out);

  // Several hours from CSV on standard input: each the digits of the
  // screen, and the CSV's value the single behind them.
  const std::vector<std::string> hours = {"3", "0.25", "6.5", "-2", "13"};
  // HOURS is deliberately the second column, after one that is no variable: values must be found
  // by the name in the header, and a column the project does not know must be passed over.
  std::string input = "NOTE,HOURS\n";
  for (const std::string& h : hours)
    input += "x," + h + "\n";
  const ProgramRun csv = tramblex(dir, {"predict", "-", "--format", "csv"}, input);
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::istringstream lines(csv.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.substr(0, line.find(",confidence_low")), "HOURS,CELLS");
  for (const std::string& h : hours) {
    SCOPED_TRACE(h);
    // One line is taken per hour, in the order of the input, so a row dropped or moved shows up at
    // once. The check after the loop makes sure that nothing follows.
    ASSERT_TRUE(std::getline(lines, line));
    const std::vector<std::string> row = cells(line, true).front();
    EXPECT_EQ(row[0], h);
    // The CSV text is read back as a single and then formatted the way the suite prints numbers,
    // as the CSV may carry more digits than the screen shows.
    const float y = std::stof(row[1]);
    EXPECT_EQ(format_number_bare(y), tramfore_prediction(rig, fitted, h));
  }
  EXPECT_FALSE(std::getline(lines, line)) << line;

  const ProgramRun json = tramblex(dir, {"predict", "--at", "HOURS=3", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json report = Json::parse(json.out);
  EXPECT_EQ(report["dependent"], "CELLS");
  EXPECT_EQ(report["variables"], Json::array({"HOURS"}));
  ASSERT_EQ(report["predictions"].size(), 1u);
  const Json& p = report["predictions"][0];
  EXPECT_EQ(p["at"], Json::object({{"HOURS", 3}}));
  EXPECT_EQ(format_number_bare(p["y"].get<float>()), three);
  EXPECT_TRUE(p["flag"].is_null());

  // Through the origin, as TRAMFORE predicts after a fit answered Z.
  const SharedBlock origin = run_scripted(run_tramregr, rig.session.block, "Z", rig.drives).block;
  ASSERT_EQ(origin.return_code, 1);
  const ProgramRun zero = tramblex(dir, {"predict", "--at", "HOURS=3", "--zero-intercept"});
  ASSERT_EQ(zero.status, 0) << zero.err;
  const std::string expected = tramfore_prediction(rig, origin, "3");
  // Makes sure that the two fits predict different values; if they agreed, the check below would
  // also pass for a program that ignores --zero-intercept.
  EXPECT_NE(expected, three);
  EXPECT_EQ(first_cells(zero.out, false, 2), (Cells{{"HOURS", "CELLS"}, {"3", expected}}))
      << zero.out;
}

TEST(Predict, WhereYCannotBeFoundTheRowSaysWhy) {
  TempFolder dir;
  const Json data = Json::parse("[[1,2],[2,2.6],[3,3.1],[4,3.3]]");
  // ln X is undefined for X <= 0.
  write_text(dir / "log.json", project({"X"}, "Y", {{"LN X", "ln(X)"}, {"Y", "Y"}}, data).dump());
  // In the notation, a dependent formula without Y, and one in a shape the
  // inversion does not solve.
  Json no_y = project({"X"}, "Y", {}, data);
  // Columns given as "formula" in the suite's notation take the place of the empty list, since
  // project() writes expressions only.
  no_y["columns"] = Json::parse(
      R"([{"label": "X", "formula": "\\1\\M"}, {"label": "LN X", "formula": "\\1\\MH"}])");
  write_text(dir / "no-y.json", no_y.dump());
  Json complex = no_y;
  // The predictor column stays as it was, so the different word in the report can come only from
  // the dependent formula.
  complex["columns"][1]["formula"] = "\\2\\MJ\\1\\MKJ\\1\\MP";
  write_text(dir / "complex.json", complex.dump());
  // The middle two values have no logarithm and the outer two have one, so the table shows that a
  // bad row does not spoil the rows around it.
  write_text(dir / "x.csv", "X\n2\n0\n-1\n1\n");

  const ProgramRun log =
      tramblex(dir, {"predict", "log.json", "--csv", "x.csv", "--format", "csv"});
  // A row without a Y is an answer and not a failure, so the status is 0 and the remaining rows
  // are still printed.
  ASSERT_EQ(log.status, 0) << log.err;
  const std::vector<std::string> rows = [&] {
    std::vector<std::string> out;
    std::istringstream in(log.out);
    for (std::string l; std::getline(in, l);)
      out.push_back(l);
    return out;
  }();
  // One heading and four rows, and the checks below index them up to 4, so a shorter table must
  // stop the test here.
  ASSERT_EQ(rows.size(), 5u) << log.out;
  const Cells table = first_cells(log.out, true, 2);
  EXPECT_EQ(table[0], (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(table[1][0], "2");
  EXPECT_NE(table[1][1], "undefined");
  EXPECT_EQ(table[2], (std::vector<std::string>{"0", "undefined"}));
  EXPECT_EQ(table[3], (std::vector<std::string>{"-1", "undefined"}));
  EXPECT_EQ(table[4][0], "1");

  const ProgramRun text = tramblex(dir, {"predict", "log.json", "--at", "X=0"});
  EXPECT_EQ(first_cells(text.out, false, 2), (Cells{{"X", "Y"}, {"0", "undefined"}})) << text.out;
  const ProgramRun json = tramblex(dir, {"predict", "log.json", "--at", "X=0", "--format", "json"});
  const Json p = Json::parse(json.out)["predictions"][0];
  EXPECT_TRUE(p["y"].is_null());
  EXPECT_EQ(p["flag"], "undefined");

  // Here the trouble lies in the formula and not in a value of X, so the word must stand in every
  // row, even at X = 2 and X = 1 where the logarithm exists.
  for (const auto& [file, word] :
       {std::pair{"no-y.json", "not determinable"}, std::pair{"complex.json", "too complex"}}) {
    const ProgramRun r = tramblex(dir, {"predict", file, "--csv", "x.csv", "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(first_cells(r.out, true, 2),
              (Cells{{"X", "Y"}, {"2", word}, {"0", word}, {"-1", word}, {"1", word}}))
        << r.out;
  }
}

// A project of Y against X in `dir`, its dependent column the expression given.
void write_y_of_x(const TempFolder& dir, const std::string& file, const std::string& dependent,
                  const std::string& data) {
  // `data` is JSON text with one [X, Y] pair per point. The transformation goes into the last
  // column, T, and the heading of a prediction is still Y, since the fitted value is turned back.
  write_text(dir / file,
             project({"X"}, "Y", {{"X", "X"}, {"T", dependent}}, Json::parse(data)).dump());
}

TEST(Predict, NoRealYIsUndefinedAndAYBeyondTheRangeIsNoValue) {
  TempFolder dir;
  // At X = -3 each transformed Y is below 0: no real Y has e^Y, e^-Y or
  // sqrt(Y) there. ln(Y) at X = 200 is about 200: Y is beyond the range.
  write_y_of_x(dir, "exp.json", "exp(Y)", "[[1,0.1],[2,0.7],[3,1.1],[4,1.4]]");
  // The Y values are those of exp.json with the sign changed, so exp(-Y) gives the same
  // transformed numbers, close to X itself: exp(1.4) is about 4.06 at X = 4. A fit that close to T
  // = X is near -3 at X = -3.
  write_y_of_x(dir, "exp-neg.json", "exp(-Y)", "[[1,-0.1],[2,-0.7],[3,-1.1],[4,-1.4]]");
  write_y_of_x(dir, "sqrt.json", "sqrt(Y)", "[[1,1.2],[2,3.9],[3,9.3],[4,15.8]]");
  write_y_of_x(dir, "ln.json", "ln(Y)", "[[1,2.7],[2,7.4],[3,20],[4,56]]");
  write_text(dir / "x.csv", "X\n2\n-3\n");
  for (const char* file : {"exp.json", "exp-neg.json", "sqrt.json"}) {
    SCOPED_TRACE(file);
    const ProgramRun json = tramblex(dir, {"predict", file, "--csv", "x.csv", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json rows = Json::parse(json.out)["predictions"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]["y"].is_number()) << rows[0];
    EXPECT_TRUE(rows[0]["flag"].is_null()) << rows[0];
    EXPECT_TRUE(rows[1]["y"].is_null()) << rows[1];
    EXPECT_EQ(rows[1]["flag"], "undefined");
    const ProgramRun csv = tramblex(dir, {"predict", file, "--at", "X=-3", "--format", "csv"});
    EXPECT_EQ(first_cells(csv.out, true, 2), (Cells{{"X", "Y"}, {"-3", "undefined"}})) << csv.out;
  }

  // The fitted ln(Y) is close to X here, as ln(56) is about 4.03 at X = 4. At X = 200 that asks
  // for about e^200, some 7E+86, far above the largest single of about 3.4E+38.
  const ProgramRun text = tramblex(dir, {"predict", "ln.json", "--at", "X=200"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(first_cells(text.out, false, 2), (Cells{{"X", "Y"}, {"200", "beyond the range"}}))
      << text.out;
  const ProgramRun csv = tramblex(dir, {"predict", "ln.json", "--at", "X=200", "--format", "csv"});
  EXPECT_EQ(first_cells(csv.out, true, 2), (Cells{{"X", "Y"}, {"200", "beyond the range"}}))
      << csv.out;
  const ProgramRun json =
      tramblex(dir, {"predict", "ln.json", "--at", "X=200", "--format", "json"});
  const Json p = Json::parse(json.out)["predictions"][0];
  EXPECT_TRUE(p["y"].is_null());
  EXPECT_EQ(p["flag"], "beyond the range");
  // Far below, Y is near 0 but has a value.
  const ProgramRun small =
      tramblex(dir, {"predict", "ln.json", "--at", "X=-200", "--format", "json"});
  // Around e^-200 a single can only give 0, and this still counts as a number: running out of
  // range downwards carries no flag, unlike upwards.
  EXPECT_TRUE(Json::parse(small.out)["predictions"][0]["y"].is_number()) << small.out;
}

// The positive_root notes of a row's warnings.
Json root_notes(const Json& warnings) {
  // Other notes, such as one for a value outside the data, are left out, so a test can compare
  // this list exactly. The result is an empty array, not null, when nothing matches.
  Json out = Json::array();
  for (const Json& w : warnings)
    if (w["code"] == "positive_root") out.push_back(w);
  return out;
}

// The lines of a text that hold `part`.
std::string lines_with(const std::string& text, const std::string& part) {
  // Each match keeps its newline, so several lines can be compared as one text, and no match gives
  // an empty text.
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) out += line + "\n";
  return out;
}

TEST(Predict, AnEvenPowerOfYWithNegativeDataSaysThePositiveRootWasTaken) {
  TempFolder dir;
  // Two of the four Y are negative, as are Y - 3 for the second.
  write_y_of_x(dir, "negative.json", "Y^2", "[[1,-1.1],[2,-2.0],[3,3.1],[4,3.9]]");
  // These Y are the ones of negative.json plus 3, so (Y - 3)^2 has the same values. What decides
  // is the sign of the base under the power and not that of Y, as all four Y are positive here.
  write_y_of_x(dir, "shifted.json", "(Y - 3)^2", "[[1,1.9],[2,1.0],[3,6.1],[4,6.9]]");
  // The two controls: positive.json has an even power but no data on the negative root, and
  // cubed.json has negative data but an odd power, which has one real root. Neither may bring the
  // note.
  write_y_of_x(dir, "positive.json", "Y^2", "[[1,1.1],[2,2.0],[3,3.1],[4,3.9]]");
  write_y_of_x(dir, "cubed.json", "Y^3", "[[1,-1.1],[2,-2.0],[3,3.1],[4,3.9]]");
  const std::string note =
      "the positive root of an even power was taken; 2 of the 4 data points lie on the "
      "negative root, which may be the one meant";
  write_text(dir / "x.csv", "X\n2\n-30\n3\n");
  for (const char* file : {"negative.json", "shifted.json"}) {
    SCOPED_TRACE(file);
    const ProgramRun json = tramblex(dir, {"predict", file, "--csv", "x.csv", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json rows = Json::parse(json.out)["predictions"];
    ASSERT_EQ(rows.size(), 3u);
    // The row where Y has no value has no note of it (its interval ends
    // and its place beyond the data have theirs).
    EXPECT_EQ(rows[1]["flag"], "undefined") << rows[1];
    EXPECT_EQ(root_notes(rows[1]["warnings"]), Json::array());
    for (const int r : {0, 2}) {
      EXPECT_TRUE(rows[r]["y"].is_number()) << rows[r];
      EXPECT_EQ(root_notes(rows[r]["warnings"]),
                Json::parse(R"([{"code": "positive_root", "message": ")" + note + "\"}]"));
    }
    // Text and CSV: Y as ever, the note on standard error with its line.
    const ProgramRun text = tramblex(dir, {"predict", file, "--csv", "x.csv"});
    EXPECT_EQ(lines_with(text.err, "positive root"),
              "tramblex predict: x.csv line 2: " + note +
                  "\ntramblex predict: x.csv line 4: " + note + "\n");
    const ProgramRun at = tramblex(dir, {"predict", file, "--at", "X=2", "--format", "csv"});
    EXPECT_EQ(lines_with(at.err, "positive root"),
              "tramblex predict: the row of --at: " + note + "\n");
  }
  for (const char* file : {"positive.json", "cubed.json"}) {
    SCOPED_TRACE(file);
    const ProgramRun json = tramblex(dir, {"predict", file, "--csv", "x.csv", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "");
    const Json rows = Json::parse(json.out)["predictions"];
    for (const Json& row : rows)
      EXPECT_EQ(root_notes(row["warnings"]), Json::array()) << row;
  }
}

TEST(Predict, NamesAreTakenAsTheProjectWritesThem) {
  // A name with "=" in it, one beyond ASCII with a comma: --at finds the
  // longest name before "=", the text report lines up characters, the CSV
  // header quotes what needs it.
  TempFolder dir;
  const Json data = Json::parse("[[1,1,3],[2,1,5],[3,2,8],[4,3,10.5]]");
  write_text(dir / "names.json", project({"A=B", "\xC2\xB5,2"}, "Y",
                                         {{"A", "`A=B`"}, {"MU", "`\xC2\xB5,2`"}, {"Y", "Y"}}, data)
                                     .dump());
  // "A=B=2" has two equals signs and must be split as the name A=B with the value 2. In the
  // project the names stand in backquotes, without which "=" and "," could not be part of a name
  // in an expression.
  const std::vector<std::string> at = {"predict", "names.json", "--at",
                                       "A=B=2",   "--at",       "\xC2\xB5,2=1"};
  const ProgramRun text = tramblex(dir, at);
  ASSERT_EQ(text.status, 0) << text.err;
  // The names' columns as wide as the names in characters, µ one of them.
  const std::string head = "A=B  \xC2\xB5,2  Y  ";
  EXPECT_EQ(text.out.substr(0, head.size()), head) << text.out;
  // The second name is three characters in four bytes. A column is its width plus two blanks, so
  // "1" is followed by four blanks; counting bytes would give five.
  const std::string row = "2    1    ";
  EXPECT_EQ(text.out.substr(text.out.find('\n') + 1, row.size()), row) << text.out;
  std::vector<std::string> csv = at;
  csv.insert(csv.end(), {"--format", "csv"});
  const ProgramRun table = tramblex(dir, csv);
  // Just the name with a comma in it is put in quotes; an equals sign needs none.
  EXPECT_EQ(table.out.substr(0, table.out.find(",confidence_low")), "A=B,\"\xC2\xB5,2\",Y");
  EXPECT_EQ(table.out.substr(table.out.find('\n') + 1, 4), "2,1,");
}

// ---------------------------------------------------------------------------
// predict's intervals against the textbook

[[maybe_unused]] double wobble(int i, double size) {
  // A sine of the index in place of random noise keeps the data the same in every run and within
  // plus or minus `size`: wobble(0, 0.1) is 0.1 * sin(0.3), about 0.03.
  return size * std::sin(1.7 * i + 0.3);
}

// A project of Y against X with the data given, its dependent column the
// expression `dependent`.
void write_points(const TempFolder& dir, const std::string& file, const std::string& dependent,
                  const std::vector<double>& x, const std::vector<double>& y) {
  // Both vectors must have the same length, as y is read at the index of x.
  Json data = Json::array();
  for (std::size_t i = 0; i < x.size(); ++i)
    data.push_back({x[i], y[i]});
  write_text(dir / file, project({"X"}, "Y", {{"X", "X"}, {"T", dependent}}, data).dump());
}

// The straight line w = a + b x by least squares, as the textbook writes
// it, and the standard errors of its mean and of a new observation at x0.
struct Textbook {
  // sxx is the sum of squares of x about its mean and s the residual standard error. The formulas
  // need more than two points and x values that are not all equal, otherwise they divide by 0.
  double n = 0, mean_x = 0, sxx = 0, a = 0, b = 0, s = 0;
  std::vector<double> residuals;

  Textbook(const std::vector<double>& x, const std::vector<double>& w) {
    n = static_cast<double>(x.size());
    double mean_w = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      mean_x += x[i] / n;
      mean_w += w[i] / n;
    }
    double sxw = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      // Taking the mean off first keeps the sums small and exact enough to serve as the reference;
      // this is why the means need a loop of their own before this one.
      sxx += (x[i] - mean_x) * (x[i] - mean_x);
      sxw += (x[i] - mean_x) * (w[i] - mean_w);
    }
    b = sxw / sxx;
    a = mean_w - b * mean_x;
    double squares = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      // fitted() reads a and b, so both must be set before this loop runs. The residuals are kept
      // because the smearing mean needs them one by one.
      residuals.push_back(w[i] - fitted(x[i]));
      squares += residuals.back() * residuals.back();
    }
    s = std::sqrt(squares / (n - 2));
  }
  double fitted(double x0) const { return a + b * x0; }
  // The error of the line's height grows away from the mean of x. For x = 1 to 10 the mean is 5.5
  // and sxx is 82.5, so at 4.5 it is s * sqrt(0.1 + 1 / 82.5), about 0.335 s.
  double se_mean(double x0) const {
    return s * std::sqrt(1 / n + (x0 - mean_x) * (x0 - mean_x) / sxx);
  }
  // The added 1 is the scatter of the new observation itself, so this is larger than se_mean at
  // the same x: about 1.055 s at 4.5 in the same example.
  double se_new(double x0) const {
    return s * std::sqrt(1 + 1 / n + (x0 - mean_x) * (x0 - mean_x) / sxx);
  }
};

// The tolerance scales with the expected value, so it suits small and large Y alike. An expected
// value of 0 would leave no tolerance at all.
void expect_relative(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::fabs(expected)) << what;
}

// Plain function pointers, which lambdas without a capture convert to. `inverse` must undo what
// `dependent` says in the project, and `name` becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct FormCase {
  const char* name;
  const char* dependent;
  double (*forward)(double);  // Y to the transformed value
  double (*inverse)(double);
};

class PredictIntervals : public ::testing::TestWithParam<FormCase> {};

// Compares the program's double-precision intervals with the Textbook line for one transformation
// of Y, at two levels, in JSON and CSV, and then looks at the layout of the text report.
TEST_P(PredictIntervals, AgreeWithTheTextbookInYsUnits) {
  const FormCase& c = GetParam();
  std::vector<double> x, y, w;
  for (int i = 0; i < 10; ++i) {
    x.push_back(1 + i);
    // The data are made on the transformed scale and turned into Y by the inverse, so the
    // program's own transformation should lead back to these w, which are what the Textbook line
    // is fitted to.
    w.push_back(0.2 + 0.3 * x.back() + wobble(i, 0.1));
    y.push_back(c.inverse(w.back()));
  }
  const Textbook tb(x, w);
  TempFolder dir;
  write_points(dir, "p.json", c.dependent, x, y);
  write_text(dir / "x.csv", "X\n4.5\n10\n12\n");
  const std::vector<double> at = {4.5, 10, 12};
  // Student's t for 8 degrees of freedom, from the published tables.
  for (const auto& [level, t] :
       {std::pair{"0.95", 2.306004135204166}, std::pair{"0.9", 1.859548037530898}}) {
    SCOPED_TRACE(level);
    const ProgramRun json = tramblex(dir, {"predict", "p.json", "--csv", "x.csv", "--level", level,
                                           "--mean", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json report = Json::parse(json.out);
    EXPECT_EQ(report["level"], std::stod(level));
    EXPECT_EQ(report["warnings"], Json::array());
    const Json& rows = report["predictions"];
    ASSERT_EQ(rows.size(), at.size());
    for (std::size_t r = 0; r < at.size(); ++r) {
      const double x0 = at[r];
      const std::string where = std::string(c.name) + " at " + std::to_string(x0);
      const Json& row = rows[r];
      // Everything is worked out on the transformed scale and turned back last. Both inverses used
      // here rise with their argument, so the low end of an interval stays the low end in Y; a
      // falling one would swap them.
      const double fit = tb.fitted(x0);
      // Y, the median, in single precision as TRAMFORE gives it.
      EXPECT_NEAR(row["y"].get<double>(), c.inverse(fit), 1e-5 * c.inverse(fit)) << where;
      // Each end the inverse of the transformed interval's end.
      expect_relative(row["confidence"][0], c.inverse(fit - t * tb.se_mean(x0)), where);
      expect_relative(row["confidence"][1], c.inverse(fit + t * tb.se_mean(x0)), where);
      expect_relative(row["prediction"][0], c.inverse(fit - t * tb.se_new(x0)), where);
      expect_relative(row["prediction"][1], c.inverse(fit + t * tb.se_new(x0)), where);
      // The smearing mean: Y at the fitted value plus each residual, averaged.
      double smeared = 0;
      // The 10 is the number of residuals. For a straight line they average 0 and the mean equals
      // Y; for a logarithm it lies above the median, because the exponential gains more from a
      // positive residual than it loses from a negative one.
      for (const double e : tb.residuals)
        smeared += c.inverse(fit + e) / 10;
      expect_relative(row["mean"], smeared, where);
      // 10 is the data's edge, 12 beyond it.
      EXPECT_EQ(row["extrapolated"], x0 > 10) << where;
      // Only the codes are compared here; the wording of the note is checked once, in the CSV run
      // below.
      const Json codes = [&] {
        Json out = Json::array();
        for (const Json& note : row["warnings"])
          out.push_back(note["code"]);
        return out;
      }();
      EXPECT_EQ(codes, x0 > 10 ? Json::array({"extrapolated"}) : Json::array()) << row;
    }

    // The same numbers in the CSV report, by its header; the note of the
    // row beyond the data on standard error.
    const ProgramRun csv = tramblex(dir, {"predict", "p.json", "--csv", "x.csv", "--level", level,
                                          "--mean", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const Cells table = cells(csv.out, true);
    ASSERT_EQ(table.size(), 4u) << csv.out;
    EXPECT_EQ(table[0],
              (std::vector<std::string>{"X", "Y", "mean", "confidence_low", "confidence_high",
                                        "prediction_low", "prediction_high", "extrapolated"}));
    for (std::size_t r = 0; r < at.size(); ++r) {
      const Json& row = rows[r];
      const std::vector<std::string>& line = table[r + 1];
      ASSERT_EQ(line.size(), 8u) << csv.out;
      // The equality is exact, so both forms must print enough digits for the same double to come
      // back.
      EXPECT_EQ(std::stod(line[2]), row["mean"].get<double>());
      EXPECT_EQ(std::stod(line[3]), row["confidence"][0].get<double>());
      EXPECT_EQ(std::stod(line[4]), row["confidence"][1].get<double>());
      EXPECT_EQ(std::stod(line[5]), row["prediction"][0].get<double>());
      EXPECT_EQ(std::stod(line[6]), row["prediction"][1].get<double>());
      EXPECT_EQ(line[7], at[r] > 10 ? "true" : "false");
    }
    EXPECT_EQ(csv.err,
              "tramblex predict: x.csv line 4: an extrapolation: X = 12 lies outside the "
              "data's 1 to 10\n");
  }

  // Text: the level in the heads, the row beyond the data marked.
  const ProgramRun text = tramblex(dir, {"predict", "p.json", "--csv", "x.csv"});
  ASSERT_EQ(text.status, 0) << text.err;
  const Cells table = cells(text.out, false);
  ASSERT_EQ(table.size(), 4u) << text.out;
  EXPECT_EQ(table[0], (std::vector<std::string>{"X", "Y", "CI 95% low", "CI 95% high", "PI 95% low",
                                                "PI 95% high"}));
  // The mark is a seventh cell with no heading above it, and a row inside the data has just the
  // six cells. The value 10 lies on the edge and counts as inside.
  EXPECT_EQ(table[2].size(), 6u) << text.out;
  ASSERT_EQ(table[3].size(), 7u) << text.out;
  EXPECT_EQ(table[3].back(), "extrapolated");
}

// Runs the test once for Y itself and once for its logarithm. The last function turns the case's
// name into the suffix shown in the test list.
INSTANTIATE_TEST_SUITE_P(
    Forms, PredictIntervals,
    ::testing::Values(FormCase{"line", "Y", [](double v) { return v; }, [](double v) { return v; }},
                      FormCase{"log", "ln(Y)", [](double v) { return std::log(v); },
                               [](double v) { return std::exp(v); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Predict, AnEndWithNoYIsNullAndSaysWhy) {
  TempFolder dir;
  // sqrt(Y) fitted near 0: at X = 0.5 the prediction interval's low end is
  // below 0, where no Y has that root; the high end is a number.
  std::vector<double> x, y;
  for (int i = 0; i < 10; ++i) {
    x.push_back(1 + i);
    // The root stays above 0: 0.2 + 0.1 * x is at least 0.3, and the wobble at the first point is
    // positive. So sqrt(Y) gives this very root back and the transformed data keep their noise.
    const double root = 0.2 + 0.1 * x.back() + wobble(i, 0.3);
    y.push_back(root * root);
  }
  write_points(dir, "sqrt.json", "sqrt(Y)", x, y);
  const ProgramRun json =
      tramblex(dir, {"predict", "sqrt.json", "--at", "X=0.5", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json row = Json::parse(json.out)["predictions"][0];
  EXPECT_TRUE(row["prediction"][0].is_null()) << row;
  EXPECT_TRUE(row["prediction"][1].is_number()) << row;
  EXPECT_EQ(row["extrapolated"], true);
  // The order is part of the check: the note about the value comes first, then the confidence
  // interval, then the prediction interval. Both low ends fall below 0 here, so each has its own
  // entry.
  EXPECT_EQ(row["warnings"], Json::parse(R"([
      {"code": "extrapolated", "message": "an extrapolation: X = 0.5 lies outside the data's 1 to 10"},
      {"code": "no_interval_end", "message": "the low end of the 95% confidence interval has no Y: this power is never negative"},
      {"code": "no_interval_end", "message": "the low end of the 95% prediction interval has no Y: this power is never negative"}])"))
      << row;
  // CSV leaves the end empty, text says none.
  const ProgramRun csv =
      tramblex(dir, {"predict", "sqrt.json", "--at", "X=0.5", "--format", "csv"});
  // Cell 4 is the low end of the prediction interval, after X, Y and the two confidence ends. An
  // empty CSV cell keeps the later columns in place, and the text form fills the gap with a word
  // since blanks separate its cells.
  EXPECT_EQ(cells(csv.out, true)[1][4], "") << csv.out;
  EXPECT_NE(lines_with(csv.err, "low end of the 95% prediction interval has no Y"), "");
  const ProgramRun text = tramblex(dir, {"predict", "sqrt.json", "--at", "X=0.5"});
  EXPECT_EQ(cells(text.out, false)[1][4], "none") << text.out;

  // 1/Y through 0 in the middle of the data: the interval holds 0, where
  // Y leaps from minus to plus infinity: no end of it is given.
  std::vector<double> y2;
  for (int i = 0; i < 10; ++i)
    y2.push_back(1 / (0.02 * (x[static_cast<std::size_t>(i)] - 5.5) + wobble(i, 0.004)));
  write_points(dir, "reciprocal.json", "1/Y", x, y2);
  // 5.5 is the middle of x = 1 to 10, where the fitted 1/Y is near 0, so even the narrow
  // confidence interval holds both signs. Turning back its two ends would give values that do not
  // enclose what lies between them.
  const ProgramRun turn =
      tramblex(dir, {"predict", "reciprocal.json", "--at", "X=5.5", "--format", "json"});
  ASSERT_EQ(turn.status, 0) << turn.err;
  const Json r = Json::parse(turn.out)["predictions"][0];
  EXPECT_EQ(r["confidence"], Json::parse("[null, null]")) << r;
  EXPECT_EQ(r["warnings"][0]["code"], "no_interval") << r;
  EXPECT_NE(r["warnings"][0]["message"].get<std::string>().find("not monotone"), std::string::npos)
      << r;
}

TEST(Predict, RAboveOneFromRoundingPredictsWithTheWarning) {
  TempFolder dir;
  // An exact line: R rounds past 1 in single precision, the fit is fine.
  std::vector<double> x, y;
  for (int i = 0; i < 13; ++i) {
    x.push_back(1 + 0.8 * i);
    y.push_back(0.9 + 1.73 * x.back());
  }
  write_points(dir, "exact.json", "Y", x, y);
  const ProgramRun fit = tramblex(dir, {"fit", "exact.json", "--format", "json"});
  // The rest of the test rests on this outcome. If rounding ever left R at or below 1 for these
  // data, the test stops here and does not pass without having tried the case.
  ASSERT_EQ(Json::parse(fit.out)["outcome"], "R above 1") << fit.out;

  const ProgramRun json =
      tramblex(dir, {"predict", "exact.json", "--at", "X=3", "--format", "json"});
  // The outcome is the same as in the second half of this test, where the status is 1, so predict
  // does not go by the word "R above 1" but by whether the coefficients still hold.
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "");
  const Json report = Json::parse(json.out);
  ASSERT_EQ(report["warnings"].size(), 1u) << report;
  EXPECT_EQ(report["warnings"][0]["code"], "r_above_one_rounding");
  EXPECT_NE(report["warnings"][0]["message"].get<std::string>().find("the coefficients are usable"),
            std::string::npos);
  EXPECT_NEAR(report["predictions"][0]["y"].get<double>(), 0.9 + 1.73 * 3, 1e-5);

  const ProgramRun text = tramblex(dir, {"predict", "exact.json", "--at", "X=3"});
  EXPECT_EQ(text.status, 0);
  // Searching backwards from position 0 can match only there, so this asks that the output starts
  // with the text. The value of R itself is left open.
  EXPECT_EQ(text.err.rfind("tramblex predict: warning (r_above_one_rounding): R came out as ", 0),
            0u)
      << text.err;
  EXPECT_EQ(lines_with(text.err, "what to do"),
            "tramblex predict:   what to do: none needed: the data lie near the fitted line\n");
  // Two line ends mean the warning and its cure and nothing more.
  EXPECT_EQ(std::count(text.err.begin(), text.err.end(), '\n'), 2) << text.err;

  // R above 1 where the coefficients lost their digits: no usable fit.
  std::vector<double> x2, y2;
  for (int i = 0; i < 10; ++i) {
    // In single precision the squares near 10^8 are spaced 8 apart: 10001 squared is 100020001,
    // which has to be rounded. With x spanning just 9, such errors are large beside the
    // differences the slope is taken from.
    x2.push_back(1e4 + 1 + i);
    y2.push_back(3 + 2 * (x2.back() - 1e4) + wobble(i, 1));
  }
  write_points(dir, "lost.json", "Y", x2, y2);
  ASSERT_EQ(Json::parse(tramblex(dir, {"fit", "lost.json", "--format", "json"}).out)["outcome"],
            "R above 1");
  const ProgramRun lost = tramblex(dir, {"predict", "lost.json", "--at", "X=10005"});
  EXPECT_EQ(lost.status, 1);
  EXPECT_EQ(lost.out, "");
  EXPECT_EQ(lost.err,
            "tramblex predict: lost.json: the fit failed (R above 1): there is nothing to predict "
            "with\n");
}

TEST(Predict, WithNoDegreesOfFreedomNoRowHasIntervalsAndTheReportSaysSoOnce) {
  // Three points, three coefficients: nothing is left to estimate s with.
  TempFolder dir;
  write_text(dir / "three.json", project({"X"}, "Y", {{"X", "X"}, {"X2", "X^2"}, {"Y", "Y"}},
                                         Json::parse("[[1,2],[2,3.5],[4,3]]"))
                                     .dump());
  write_text(dir / "x.csv", "X\n3\n5\n");
  const ProgramRun json =
      tramblex(dir, {"predict", "three.json", "--csv", "x.csv", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json report = Json::parse(json.out);
  // Other warnings may come before it, so the last entry is compared, and back() needs a list that
  // is not empty.
  ASSERT_FALSE(report["warnings"].empty());
  EXPECT_EQ(report["warnings"].back(),
            Json::parse(R"({"code": "no_intervals", "message": "no intervals: as many )"
                        R"(coefficients as data points leave no degrees of freedom"})"));
  const Json& rows = report["predictions"];
  ASSERT_EQ(rows.size(), 2u);
  // The parabola goes through its three points, so a Y can still be predicted; only the intervals
  // are null, both ends of both kinds.
  for (const Json& row : rows) {
    EXPECT_TRUE(row["y"].is_number()) << row;
    EXPECT_EQ(row["confidence"], Json::parse("[null, null]")) << row;
    EXPECT_EQ(row["prediction"], Json::parse("[null, null]")) << row;
  }
  // Still held against the data's range; no note of the missing ends.
  EXPECT_EQ(rows[0]["extrapolated"], false);
  EXPECT_EQ(rows[0]["warnings"], Json::array());
  EXPECT_EQ(rows[1]["extrapolated"], true);
  // 5 lies outside the data's 1 to 4, which gives the one note here. The missing ends are
  // explained once for the whole report and not again in each row.
  EXPECT_EQ(rows[1]["warnings"].size(), 1u) << rows[1];
}

// ---------------------------------------------------------------------------
// Bad input of every kind: one line, exit status 2, no report

TEST(Batch, BadInputIsOneLineAndStatusTwo) {
  TempFolder dir;
  const Json data = Json::parse("[[1,2,3],[2,1,4],[3,3,4.5],[4,2,7]]");
  // The valid project of this test. The cases about options and values use it, so what they report
  // can't come from the project.
  write_text(dir / "two.json",
             project({"A", "B"}, "Y", {{"A", "A"}, {"B", "B"}, {"Y", "Y"}}, data).dump());
  write_text(dir / "bad-name.json",
             project({"A", "B"}, "Y", {{"A", "A"}, {"B", "C*2"}, {"Y", "Y"}}, data).dump());
  write_text(dir / "bad-paren.json",
             project({"A", "B"}, "Y", {{"A", "(A"}, {"B", "B"}, {"Y", "Y"}}, data).dump());
  write_text(dir / "bad-function.json",
             project({"A", "B"}, "Y", {{"A", "A"}, {"B", "B"}, {"Y", "sin(Y)"}}, data).dump());
  write_text(dir / "missing.csv", "A,B\n1,2\n3,\n");
  // The columns stand in the other order than in the project, so the message must name A by the
  // header and not by position. 1e39 is a fine double but above the largest single, about 3.4E+38.
  write_text(dir / "huge.csv", "B,A\n1,2\n3,1e39\n");
  write_text(dir / "words.csv", "A,B\n1,two\n");
  write_text(dir / "no-b.csv", "A,C\n1,2\n");
  // `err` is the message without its newline, which the loop adds; since the whole output is
  // compared, a second line would fail the case.
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the whole line
  };
  const std::string f = "tramblex fit: ";
  const std::string p = "tramblex predict: ";
  // Some cases also pin which check comes first. No x.csv exists in this folder, yet giving --csv
  // together with --at is reported as a clash of options and not as a missing file. Likewise b=1
  // and B=2 name the same variable, as case does not matter, and are reported as given twice.
  const Case cases[] = {
      // The project.
      {{"fit", "bad-name.json"},
       f + "bad-name.json: column 2 (\"B\"), expression \"C*2\": character 1: unknown name \"C\": "
           "the variables are A, B and Y"},
      {{"fit", "bad-paren.json"},
       f + "bad-paren.json: column 1 (\"A\"), expression \"(A\": character 1: \"(\" is not closed"},
      {{"predict", "bad-function.json", "--at", "A=1", "--at", "B=2"},
       p + "bad-function.json: column 3 (\"Y\"), expression \"sin(Y)\": character 1: unknown "
           "function \"sin\": the functions are ln, log10, exp, sqrt"},
      {{"fit", "gone.json"}, f + "gone.json: cannot be read: No such file or directory"},
      // The command line.
      {{"fit", "two.json", "--format", "xml"}, f + "--format is text, json or csv, not \"xml\""},
      // An option of the other programs is named as one this command does not take.
      {{"fit", "two.json", "--block", "b.json"},
       f + "--block is not an option of tramblex fit (see tramblex fit --help)"},
      {{"fit", "two.json", "--png-scale", "2"},
       f + "--png-scale is not an option of tramblex fit (see tramblex fit --help)"},
      {{"predict", "two.json", "--at", "A=1", "--at", "B=1", "--keys", "k"},
       p + "--keys is not an option of tramblex predict (see tramblex predict --help)"},
      {{"fit", "two.json", "--verbose"}, f + "unknown option --verbose"},
      {{"fit", "two.json", "--fitted=yes"}, f + "--fitted takes no value"},
      {{"fit", "two.json", "other.json"}, f + "unexpected argument \"other.json\""},
      {{"predict", "two.json", "--csv", "x.csv", "--at", "A=1"},
       p + "give the values one way: --at, --csv FILE or -, not more than one"},
      {{"predict", "two.json"},
       p + "no values to predict at: give --at NAME=VALUE, --csv FILE or - for standard input"},
      {{"predict", "two.json", "--zero-intercept=1", "-"}, p + "--zero-intercept takes no value"},
      {{"predict", "two.json", "-", "--level", "95"},
       p + "--level is a number between 0 and 1, as 0.95, not \"95\""},
      {{"predict", "two.json", "-", "--level", "1"},
       p + "--level is a number between 0 and 1, as 0.95, not \"1\""},
      {{"predict", "two.json", "-", "--level", "0.9", "--level", "0.8"},
       p + "--level is given twice"},
      {{"predict", "two.json", "-", "--mean=yes"}, p + "--mean takes no value"},
      // --at.
      {{"predict", "two.json", "--at", "A=1", "--at", "C=2"},
       p + "--at C=2: there is no variable \"C\"; the variables are A, B"},
      {{"predict", "two.json", "--at", "A=1", "--at", "Y=2"},
       p + "--at Y=2: Y is the dependent variable, the one predicted"},
      {{"predict", "two.json", "--at", "A=1"}, p + "--at B=VALUE is missing: give every variable"},
      {{"predict", "two.json", "--at", "A=1", "--at", "A=2"}, p + "--at gives A twice"},
      {{"predict", "two.json", "--at", "A=1", "--at", "B=1e39"},
       p + "--at B=1e39: 1e39 is beyond the single-precision range"},
      {{"predict", "two.json", "--at", "A=1", "--at", "B=1e-50"},
       p + "--at B=1e-50: 1e-50 is nearer 0 than single precision holds (the smallest is "
           "1.401298E-45)"},
      {{"predict", "two.json", "--at", "A=1", "--at", "B=-1e-400"},
       p + "--at B=-1e-400: -1e-400 is nearer 0 than single precision holds (the smallest is "
           "1.401298E-45)"},
      {{"predict", "two.json", "--at", "A=1", "--at", "B=x"},
       p + "--at B=x: \"x\" is not a number"},
      {{"predict", "two.json", "--at", "A"}, p + "--at needs NAME=VALUE, not \"A\""},
      // CSV rows, from a file and from standard input.
      {{"predict", "two.json", "--csv", "missing.csv"},
       p + "missing.csv line 3: column \"B\": the value is missing"},
      {{"predict", "two.json", "--csv", "huge.csv"},
       p + "huge.csv line 3: column \"A\": \"1e39\" is beyond the single-precision range"},
      {{"predict", "two.json", "--csv", "words.csv"},
       p + "words.csv line 2: column \"B\": \"two\" is not a number"},
      {{"predict", "two.json", "-"},
       p + "standard input line 1: the header has no column \"B\"; its columns are \"A\", \"C\""},
      {{"predict", "two.json", "--at", "a=1", "--at", "b=1", "--at", "B=2"},
       p + "--at gives B twice"},
      {{"predict", "two.json", "--csv", "gone.csv"},
       p + "gone.csv: cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // All the runs get the same standard input, whose header lacks B. It matters to the cases with
    // "-": where an option is wrong too, the message about the option is expected, so the options
    // are checked before the input.
    const ProgramRun r = tramblex(dir, c.args, "A,C\n1,2\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "\n");
  }
}

}  // namespace
}  // namespace tram
