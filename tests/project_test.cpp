/*
 * Checks how a project, a JSON file with its data, becomes a session: the block in block.json and
 * the state file TRAMSTAT.DAT. Most tests write a project and a CSV file into a temporary folder,
 * run the command through run_tramblex and judge it by exit status, output, error line and the
 * files left behind. The bad cases mostly start from sample_project or sample_with_expressions and
 * change one thing, so the expected message can only come from that change. The later tests call
 * the library directly, to supply an evaluator of their own or to compare two ways of reading the
 * same input. Status 2 with one error line is the rule for a fault, and files of an earlier
 * session must survive it unchanged.
 */
#include "host/project.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "common/number_format.h"
#include "common/session_files.h"
#include "common/shared_block.h"
#include "common/state_file.h"
#include "host/demo_project.h"
#include "host/session.h"
#include "host_rig.h"
#include "tests/block_tree_text.h"

namespace tram {
namespace {

using Json = nlohmann::ordered_json;
using host_test::read_text;
using host_test::run_tramblex;
using host_test::TempFolder;
using host_test::write_text;

// Two independent variables and three columns: a product, a reciprocal and
// the logarithm of Y; the data in a CSV file with one column not used.
Json sample_project() {
  return Json::parse(R"json({
    "title": "TEST PROJECT",
    "variables": ["X1", "X2"],
    "dependent": "Y",
    "data_file": "data.csv",
    "columns": [
      {"label": "X1*X2", "formula": "\\1\\MJ\\2\\MP"},
      {"label": "1/X2", "formula": "\\2\\MD"},
      {"label": "LN(\u00b5Y)", "formula": "\\3\\MH"}
    ],
    "printer": "Y",
    "drive": "C"
  })json");
}

const char* const kSampleCsv =
    "X1, X2 ,Y,NOTE\r\n"
    "1,2,3,first\r\n"
    "\r\n"
    "2,4,0.5,\"second, with a comma\"\r\n"
    "4,0.5,8,third\r\n";

TEST(Prepare, CsvProjectGivesTheBlockAndTheStateFile) {
  TempFolder temp;
  write_text(temp / "test.json", sample_project().dump(2));
  write_text(temp / "data.csv", kSampleCsv);
  const auto work = temp / "work";
  const auto run =
      run_tramblex({"prepare", (temp / "test.json").string(), "--work", work.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find((work / "block.json").string()), std::string::npos) << run.out;
  EXPECT_NE(run.out.find((work / "TRAMSTAT.DAT").string() + " (C:TRAMSTAT.DAT)"), std::string::npos)
      << run.out;

  const SharedBlock b = load_block(work / "block.json");
  EXPECT_EQ(b.point_count, 3);
  // This counts the transformed columns, not the project's variables. Both are 3 here, but the
  // test of the limits has 20 columns over the same three variables and expects 20. The blank line
  // of the CSV file adds nothing to the 3 points.
  EXPECT_EQ(b.variable_count, 3);
  EXPECT_EQ(b.independent_count, 2);
  EXPECT_EQ(b.drive_letter, 'C');
  EXPECT_EQ(b.printer_answer, "Y");
  EXPECT_EQ(b.term_count, 3);
  EXPECT_EQ(b.continue_at, 0);
  EXPECT_EQ(b.return_code, 0);
  EXPECT_EQ(b.host_value, "");
  EXPECT_EQ(b.host_flag, 0);
  const float x1[] = {1, 2, 4};
  const float x2[] = {2, 4, 0.5f};
  const float y[] = {3, 0.5f, 8};
  // Points and variables are numbered from 1, and row 0 of the transformed values is a constant 1.
  // The products 2, 8, 2 and the reciprocals 0.5, 0.25, 2 are exact in single precision, so they
  // are compared for equality. Only the logarithm is allowed a rounding difference.
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    const auto k = static_cast<std::size_t>(i - 1);
    EXPECT_EQ(b.transformed(0, i), 1.0f);
    EXPECT_EQ(b.transformed(1, i), x1[k] * x2[k]);
    EXPECT_EQ(b.transformed(2, i), 1.0f / x2[k]);
    EXPECT_FLOAT_EQ(b.transformed(3, i), std::log(y[k]));
    EXPECT_EQ(b.original(1, i), x1[k]);
    EXPECT_EQ(b.original(2, i), x2[k]);
    EXPECT_EQ(b.original(3, i), y[k]);
    EXPECT_EQ(b.fitted(i), 0.0f);
  }

  // Record by record, read the way the modules read it.
  DriveMap drives;
  drives.map('C', work);
  StateFile state(drives, 'C');
  // Records are numbered from 1, so index n - 1 holds record n. There are three groups of 20:
  // variable names from record 1, labels from 21 and formulas from 41, with the title last in
  // record 61. Entries left empty here are checked too: a slot without a name or column must read
  // back as an empty text.
  std::vector<std::string> expected(61);
  expected[0] = "X1";
  expected[1] = "X2";
  expected[2] = "Y";
  expected[20] = "X1*X2";
  expected[21] = "1/X2";
  expected[22] = "LN(\xE6Y)";  // the console's code for the micro sign
  expected[40] = "\\1\\MJ\\2\\MP";
  expected[41] = "\\2\\MD";
  expected[42] = "\\3\\MH";
  expected[60] = "TEST PROJECT";
  for (int n = 1; n <= 61; ++n) {
    EXPECT_EQ(state.read(n), expected[static_cast<std::size_t>(n) - 1]) << "record " << n;
  }
  EXPECT_THROW(state.read(62), PlatformError);
  // Each of the 61 records takes 128 bytes, 7808 in all, although a text may have at most 126
  // characters. The size shows that the unfilled records are in the file as well.
  EXPECT_EQ(std::filesystem::file_size(work / "TRAMSTAT.DAT"), 61u * 128u);
}

// The sample project with its columns as expressions.
Json sample_with_expressions() {
  // The formula is erased before the expression is set because a column that gives both is
  // refused. The labels stay as they were, so the two sample projects differ only in how their
  // formulas are written.
  Json p = sample_project();
  const char* const expressions[] = {"X1*X2", "1/X2", "ln(Y)"};
  for (std::size_t k = 0; k < 3; ++k) {
    p["columns"][k].erase("formula");
    p["columns"][k]["expression"] = expressions[k];
  }
  return p;
}

TEST(Prepare, ExpressionsGoIntoTheStateFileAsTheNotation) {
  TempFolder temp;
  write_text(temp / "notation.json", sample_project().dump());
  write_text(temp / "plain.json", sample_with_expressions().dump());
  write_text(temp / "data.csv", kSampleCsv);
  // The name serves twice: notation.json is prepared into the folder notation, and plain.json into
  // plain. Both read the same data.csv.
  for (const char* name : {"notation", "plain"}) {
    const auto run = run_tramblex({"prepare", (temp / (std::string(name) + ".json")).string(),
                                   "--work", (temp / name).string()});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  // The same formulas, so the same block and the same state file: every
  // module works on them unchanged.
  EXPECT_EQ(read_text(temp / "plain" / "TRAMSTAT.DAT"),
            read_text(temp / "notation" / "TRAMSTAT.DAT"));
  // The blocks differ only in the stamp of their project files.
  SharedBlock plain = load_block(temp / "plain" / "block.json");
  SharedBlock notation = load_block(temp / "notation" / "block.json");
  EXPECT_NE(block_extra_text(plain, kProjectStampName),
            block_extra_text(notation, kProjectStampName));
  // The stamps were just shown to differ, since the two project files hold different text. Setting
  // both to the same value takes that difference out, and the comparison of the whole blocks then
  // covers everything else.
  set_block_extra_text(plain, kProjectStampName, "");
  set_block_extra_text(notation, kProjectStampName, "");
  EXPECT_EQ(plain, notation);
  DriveMap drives;
  drives.map('C', temp / "plain");
  StateFile state(drives, 'C');
  EXPECT_EQ(state.read(41), "\\1\\MJ\\2\\MP");
  EXPECT_EQ(state.read(42), "\\2\\MD");
  EXPECT_EQ(state.read(43), "\\3\\MH");
}

// A column's expression that cannot be used: exit status 2, one line naming
// the file, the column, the character of the expression and why; nothing
// written.
TEST(Prepare, BadExpressionsNameTheColumnAndTheCharacter) {
  struct Case {
    std::size_t column;  // 1-based
    // Held as JSON rather than as a string, so that a case can also supply a number, as the one
    // with 12 does.
    Json expression;
    std::string message;  // the whole line
  };
  const std::string p = "p.json: column ";
  // Character positions count from 1 within the expression: in "X1*Z9" the unknown name starts at
  // 4. A fault at the end points one past the last character, so "X1", a line end and "*" make 4
  // characters and the message says 5. The last case has 4 + 8189 = 8193 characters, one more than
  // allowed. It and the case with a number name only the column, without quoting label or
  // expression.
  const Case cases[] = {
      {1, "X1*Z9",
       p + "1 (\"X1*X2\"), expression \"X1*Z9\": character 4: unknown name \"Z9\": the variables "
           "are X1, X2 and Y"},
      {1, "(X1*X2", p + "1 (\"X1*X2\"), expression \"(X1*X2\": character 1: \"(\" is not closed"},
      {2, "1/X2)",
       p + "2 (\"1/X2\"), expression \"1/X2)\": character 5: \")\" has no matching \"(\""},
      {2, "sin(X2)",
       p + "2 (\"1/X2\"), expression \"sin(X2)\": character 1: unknown function \"sin\": the "
           "functions are ln, log10, exp, sqrt"},
      {2, "X2*1e39",
       p + "2 (\"1/X2\"), expression \"X2*1e39\": character 4: the number 1e39 is beyond the "
           "single-precision range"},
      {1, "X1*Y",
       p + "1 (\"X1*X2\"), expression \"X1*Y\": character 4: Y is the dependent variable: only "
           "the last column may use it"},
      {3, "Y*Y",
       p + "3 (\"LN(\xC2\xB5Y)\"), expression \"Y*Y\": character 3: Y appears twice: it cannot be "
           "solved for"},
      {3, "ln(X1)",
       p + "3 (\"LN(\xC2\xB5Y)\"), expression \"ln(X1)\": character 1: the dependent column must "
           "use Y to be solved for it"},
      {3, "", p + "3 (\"LN(\xC2\xB5Y)\"), expression \"\": character 1: the expression is empty"},
      // A line end in the expression does not break the message's line.
      {1, "X1\n*",
       p + "1 (\"X1*X2\"), expression \"X1?*\": character 5: the expression ends too early"},
      {1, 12, p + "1: the expression is not a text"},
      {2, "1/X2" + std::string(8189, ' '),
       p + "2: the expression has 8193 characters, more than the 8192 an expression may have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new folder for every case, so that a work folder found afterwards can only have been made
    // by this run.
    TempFolder temp;
    Json project = sample_with_expressions();
    project["columns"][c.column - 1]["expression"] = c.expression;
    write_text(temp / "p.json", project.dump());
    write_text(temp / "data.csv", kSampleCsv);
    const auto work = temp / "work";
    const auto run = run_tramblex({"prepare", (temp / "p.json").string(), "--work", work.string()});
    EXPECT_EQ(run.status, 2);
    // The message starts with the file name "p.json", so joining it to the folder as if it were a
    // path yields the full path followed by the rest of the text. The comparison is for equality,
    // so nothing may precede or follow that one line.
    EXPECT_EQ(run.err, "tramblex: " + (temp / c.message).string() + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(work));
  }
}

TEST(Prepare, AColumnGivesAnExpressionOrAFormula) {
  struct Case {
    std::function<void(Json&)> change;
    std::string message;
  };
  // In the last case Y - 3 is 0 at the first point, where Y is 3, so the logarithm is undefined
  // there. The fault lies in the data rather than in the text of the expression, yet the message
  // must still quote the expression and not the notation it was compiled to.
  const Case cases[] = {
      {[](Json& p) { p["columns"][0]["formula"] = "\\1\\M"; },
       "column 1: give either \"expression\" or \"formula\" (the notation), not both"},
      {[](Json& p) { p["columns"][1].erase("expression"); },
       "column 2: the formula is missing: give \"expression\" (or \"formula\" in the notation)"},
      // Undefined at a point: the column named as the project writes it.
      {[](Json& p) { p["columns"][2]["expression"] = "ln(Y - 3)"; },
       "column 3 (\"LN(\xC2\xB5Y)\"), expression \"ln(Y - 3)\": undefined at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempFolder temp;
    Json project = sample_with_expressions();
    c.change(project);
    write_text(temp / "p.json", project.dump());
    write_text(temp / "data.csv", kSampleCsv);
    const auto run =
        run_tramblex({"prepare", (temp / "p.json").string(), "--work", (temp / "w").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The first line end must also be the last character, which means exactly one line. The check
    // before it has to stay: for an empty text both sides would be the same largest value and this
    // one alone would pass.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  // Notation and expressions side by side; an expression of the longest
  // length.
  TempFolder temp;
  Json mixed = sample_with_expressions();
  mixed["columns"][1].erase("expression");
  mixed["columns"][1]["formula"] = "\\2\\MD";
  // "X1 * X2" has 7 characters, and 7 + 8185 = 8192 is the most an expression may have. Blanks at
  // the end count towards the length; the case refused above has one character more.
  mixed["columns"][0]["expression"] = "X1 * X2" + std::string(8185, ' ');
  write_text(temp / "p.json", mixed.dump());
  write_text(temp / "data.csv", kSampleCsv);
  EXPECT_EQ(
      run_tramblex({"prepare", (temp / "p.json").string(), "--work", (temp / "w").string()}).status,
      0);
}

TEST(Prepare, LimitsThemselvesAreAccepted) {
  TempFolder temp;
  Json p = sample_project();
  p["columns"] = Json::array();
  // Nineteen columns here and one below make 20, the most a project may have. Equal labels and
  // formulas are accepted. The column added last is the dependent one, so it is the one that must
  // use Y, as \3\M does: 4 characters and 122 blanks make 126.
  for (int k = 1; k <= 19; ++k)
    p["columns"].push_back({{"label", "X1"}, {"formula", "\\1\\M"}});
  // 126 characters each: a label of letters, a formula padded with blanks.
  p["columns"].push_back(
      {{"label", std::string(126, 'L')}, {"formula", "\\3\\M" + std::string(122, ' ')}});
  p["title"] = std::string(126, 'T');
  p["printer"] = std::string(126, 'P');
  write_text(temp / "p.json", p.dump());
  write_text(temp / "data.csv", kSampleCsv);
  const auto run =
      run_tramblex({"prepare", (temp / "p.json").string(), "--work", (temp / "w").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const SharedBlock b = load_block(temp / "w" / "block.json");
  EXPECT_EQ(b.variable_count, 20);
  // Column 20 is Y itself, and Y is 8 at the third point. This shows that the blanks padding the
  // formula do not change its value.
  EXPECT_EQ(b.transformed(20, 3), 8.0f);
  DriveMap drives;
  drives.map('C', temp / "w");
  StateFile state(drives, 'C');
  // Record 40 is the last of the 20 label records and 61 is the title, so both texts fill their
  // records to the limit and come back uncut.
  EXPECT_EQ(state.read(40), std::string(126, 'L'));
  EXPECT_EQ(state.read(61), std::string(126, 'T'));
  EXPECT_EQ(b.printer_answer, std::string(126, 'P'));
}

// Every bad project: exit status 2, one line that names the place, and
// no work folder made.
TEST(Prepare, BadProjectsNameThePlaceAndWriteNothing) {
  // A case changes the project, the CSV text or both. Some faults appear twice with different
  // messages, because each entry checks only one part of the line: first the column and the
  // reason, then the place in the data.
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string csv;
    std::string message;  // a part of the one line
  };
  // Makes a change that sets one field of column k, counted from 1 as in the messages. The
  // returned function runs later, after the arguments are gone, so it has to capture them by
  // value.
  auto column = [](int k, const std::string& field, const std::string& value) {
    return [=](Json& p) { p["columns"][static_cast<std::size_t>(k - 1)][field] = value; };
  };
  auto none = [](Json&) {};
  // One point more than the 32767 allowed, so that the refusal comes exactly at the limit.
  std::string many_points = "X1,X2,Y\n";
  for (int i = 0; i < 32768; ++i)
    many_points += "1,2,3\n";
  const Case cases[] = {
      {"undefined formula", none, "X1,X2,Y\n1,2,3\n2,4,0\n",
       "column 3 (\"LN(\xC2\xB5Y)\"), formula \"\\3\\MH\": undefined at "},
      {"undefined formula place", none, "X1,X2,Y\n1,2,3\n2,4,0\n",
       "data.csv line 3 (X1 = 2, X2 = 4, Y = 0)"},
      // The evaluator's bound 1E+38 in place of a value beyond the range.
      {"beyond the range", column(1, "formula", "\\1\\MF"), "X1,X2,Y\n1,2,3\n117,2,3\n",
       "column 1 (\"X1*X2\"), formula \"\\1\\MF\": gives 6.493134E+50, beyond the "
       "single-precision range, at "},
      {"beyond the range place", column(1, "formula", "\\1\\MF"), "X1,X2,Y\n1,2,3\n117,2,3\n",
       "data.csv line 3 (X1 = 117, X2 = 2, Y = 3)"},
      {"beyond the range in a product", none, "X1,X2,Y\n1e30,1e30,3\n",
       "column 1 (\"X1*X2\"), formula \"\\1\\MJ\\2\\MP\": gives 1E+60, beyond the "
       "single-precision range, at "},
      {"beyond the range below", none, "X1,X2,Y\n1,2,3\n-1e30,1e30,3\n",
       "formula \"\\1\\MJ\\2\\MP\": gives -1E+60, beyond the single-precision range, at "},
      {"division by 0", column(2, "formula", "\\1\\MJ\\2\\MN"), "X1,X2,Y\n1,2,3\n1,0,3\n",
       "column 2 (\"1/X2\"), formula \"\\1\\MJ\\2\\MN\": has no finite value (a division by "
       "0), at "},
      {"beyond the range in the dependent column", column(3, "formula", "\\3\\MF"),
       "X1,X2,Y\n1,2,3\n1,2,100\n", "formula \"\\3\\MF\": gives 2.688117E+43"},
      {"outside the notation", column(1, "formula", "\\1\\MJ"), kSampleCsv,
       "data.csv line 2 (X1 = 1, X2 = 2, Y = 3) and at every other point: is it written in the "
       "notation?\n"},
      // An expression compiles to the notation: undefined everywhere, the
      // data are at fault, and the message does not ask about the notation.
      {"expression undefined everywhere",
       [](Json& p) {
         // X1 is 1, 2 and 4, so ln(-X1) is undefined at all three points. The expected text ends
         // with the line end right after "point", which shows that the question about the notation
         // is left out for an expression.
         Json& c = p["columns"][0];
         c.erase("formula");
         c["expression"] = "ln(-X1)";
       },
       kSampleCsv, "data.csv line 2 (X1 = 1, X2 = 2, Y = 3) and at every other point\n"},
      {"label over 126", column(2, "label", std::string(127, 'L')), kSampleCsv,
       "column 2: the label has 127 characters, more than the 126 a record holds"},
      {"formula over 126", column(3, "formula", "\\3\\MH" + std::string(122, ' ')), kSampleCsv,
       "column 3: the formula has 127 characters"},
      {"title over 126", [](Json& p) { p["title"] = std::string(127, 'T'); }, kSampleCsv,
       "the title has 127 characters"},
      // Unbounded, it made a block that no module would read.
      {"printer over 126", [](Json& p) { p["printer"] = std::string(200000, 'N'); }, kSampleCsv,
       "\"printer\" has 200000 characters, more than the 126 a printer answer may have"},
      {"more than 20 columns",
       [](Json& p) {
         // Copies the first column until there are 21. The count is refused before the copies
         // could matter for anything else.
         while (p["columns"].size() < 21)
           p["columns"].push_back(p["columns"][0]);
       },
       kSampleCsv, "\"columns\" has 21 columns, more than the 20"},
      {"one column",
       [](Json& p) {
         // After the first erase the third column has moved to index 1, so erasing index 1 again
         // removes it too and only the first column is left.
         p["columns"].erase(1);
         p["columns"].erase(1);
       },
       kSampleCsv, "\"columns\" has 1 column(s); a fit needs at least two"},
      {"missing CSV value", none, "X1,X2,Y\n1,2,3\n1,,3\n",
       "data.csv line 3: column \"X2\": the value is missing"},
      {"short CSV row", none, "X1,X2,Y\n1,2\n",
       "data.csv line 2: column \"Y\": the value is missing"},
      {"long CSV row", none, "X1,X2,Y\n1,2,3,4\n",
       "data.csv line 2: has 4 values, the header names only 3"},
      {"non-numeric CSV value", none, "X1,X2,Y\n1,2,3\n1,2,abc\n",
       "data.csv line 3: column \"Y\": \"abc\" is not a number"},
      {"number with trailing text", none, "X1,X2,Y\n1,2,3kg\n",
       "column \"Y\": \"3kg\" is not a number"},
      {"beyond the reals", none, "X1,X2,Y\n1,2,1e39\n",
       "column \"Y\": \"1e39\" is beyond the single-precision range"},
      {"beyond the doubles", none, "X1,X2,Y\n1,2,3\n-1e400,2,3\n",
       "data.csv line 3: column \"X1\": \"-1e400\" is beyond the single-precision range"},
      {"vanishing in single precision", none, "X1,X2,Y\n1,1e-50,3\n",
       "data.csv line 2: column \"X2\": \"1e-50\" is nearer 0 than single precision holds"},
      {"control characters shown printable", none, "X1,X2,Y\n1,2,\"a\x0b\x1b[2J\"\n",
       "data.csv line 2: column \"Y\": \"a??[2J\" is not a number"},
      {"long field cut in the message", none, "X1,X2,Y\n1,2," + std::string(5000, 'n') + "\n",
       "column \"Y\": \"" + std::string(40, 'n') + "...\" is not a number"},
      {"data file name with NUL",
       [](Json& p) { p["data_file"] = std::string("data.csv\0.txt", 12); }, kSampleCsv,
       "p.json: \"data_file\" holds a NUL character"},
      {"data file name with a line end", [](Json& p) { p["data_file"] = "data\n.csv"; }, kSampleCsv,
       "p.json: \"data_file\" holds a control character"},
      {"absolute data file", [](Json& p) { p["data_file"] = "/dev/zero"; }, kSampleCsv,
       "p.json: \"data_file\" \"/dev/zero\" leaves the project's folder"},
      {"data file above the folder", [](Json& p) { p["data_file"] = "sub/../../data.csv"; },
       kSampleCsv, "\"sub/../../data.csv\" leaves the project's folder"},
      {"more than 32767 points", none, many_points, "more than 32767 data points (at "},
      {"header without a variable", none, "X1,Y\n1,3\n",
       "data.csv line 1: the header has no column \"X2\"; its columns are \"X1\", \"Y\""},
      {"header naming one twice", none, "X1,X2,X2,Y\n1,2,2,3\n", "the header names \"X2\" twice"},
      {"header naming one twice regardless of case", none, "X1,x2,Y,x2\n1,2,3,4\n",
       "data.csv line 1: the header names \"X2\" as both \"x2\" and \"x2\""},
      {"semicolons", none, "X1;X2;Y\n1;2;3\n",
       "data.csv line 1: the header has no column \"X1\"; its one column is \"X1;X2;Y\": the "
       "file seems separated by \";\", and the suite reads fields separated by commas"},
      {"tabs", none, "X1\tX2\tY\n1\t2\t3\n",
       "its one column is \"X1?X2?Y\": the file seems separated by tabs, and the suite"},
      {"empty CSV", none, "", "data.csv: the file is empty"},
      {"CSV without points", none, "X1,X2,Y\n", "the data hold no data point"},
      {"unclosed quote", none, "X1,X2,Y\n\"1,2,3\n",
       "data.csv line 2: a quoted field is not closed"},
      {"variable beyond Y", column(1, "formula", "\\4\\M"), kSampleCsv,
       "\\4\\ names no variable (the variables are 1 to 3"},
      {"unclosed reference", column(1, "formula", "\\1M"), kSampleCsv,
       "the variable reference at character 1 has no closing"},
      {"unclosed constant", column(1, "formula", "\\1\\M/2B"), kSampleCsv,
       "the constant at character 5 has no closing"},
      {"empty formula", column(1, "formula", ""), kSampleCsv, "column 1: the formula is empty"},
      {"character the console lacks", column(1, "label", "\xE2\x82\xAC"), kSampleCsv,
       "column 1: the label holds a character the console cannot show"},
      {"NUL, which would come back as a blank", column(2, "label", std::string("A\0B", 3)),
       kSampleCsv, "column 2: the label holds a character the console cannot show"},
      {"unknown field", [](Json& p) { p["colour"] = 3; }, kSampleCsv, "unknown field \"colour\""},
      {"missing dependent", [](Json& p) { p.erase("dependent"); }, kSampleCsv,
       "the field \"dependent\" is missing"},
      {"name used twice", [](Json& p) { p["dependent"] = "X1"; }, kSampleCsv,
       "the name \"X1\" is used twice"},
      {"bad drive", [](Json& p) { p["drive"] = "BB"; }, kSampleCsv, "\"drive\" is one letter A-Z"},
      {"data twice",
       [](Json& p) {
         // The project still names its data file, so it now has two sources of data, and that is
         // refused whatever the rows hold.
         p["data"] = Json::array({{1, 2, 3}});
       },
       kSampleCsv, "not both"},
      {"no data", [](Json& p) { p.erase("data_file"); }, kSampleCsv, "there is no data"},
      {"missing data file", [](Json& p) { p["data_file"] = "gone.csv"; }, kSampleCsv,
       "gone.csv: cannot be read"},
      {"inline row too short",
       [](Json& p) {
         // The data file has to go first; otherwise the project would be refused for having two
         // sources of data and the short row would never be reached.
         p.erase("data_file");
         p["data"] = Json::array({{1, 2, 3}, {1, 2}});
       },
       "", "data row 2: has 2 values; each row has 3"},
      {"inline value not a number",
       [](Json& p) {
         p.erase("data_file");
         // The value is a JSON string that looks like a number. It is refused rather than
         // converted, and the message shows it with its quotes.
         p["data"] = Json::array({{1, "2", 3}});
       },
       "", "data row 1: column \"X2\": \"2\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    Json p = sample_project();
    c.change(p);
    write_text(temp / "p.json", p.dump());
    write_text(temp / "data.csv", c.csv);
    const auto work = temp / "work";
    const auto run = run_tramblex({"prepare", (temp / "p.json").string(), "--work", work.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(work));
  }
}

// The faults of the text itself, over an earlier session that must stay
// exactly as it was.
TEST(Prepare, FaultsOfTheTextNameTheirPlaceAndKeepTheEarlierSession) {
  TempFolder temp;
  write_text(temp / "p.json", sample_project().dump());
  write_text(temp / "data.csv", kSampleCsv);
  const auto work = temp / "work";
  const std::vector<std::string> args = {"prepare", (temp / "p.json").string(), "--work",
                                         work.string()};
  ASSERT_EQ(run_tramblex(args).status, 0);
  const std::string block = read_text(work / "block.json");
  const std::string state = read_text(work / "TRAMSTAT.DAT");

  // Nested 100000 levels deep, where 64 are allowed. A reader that followed the nesting by
  // recursion could run out of stack, so the limit has to be applied while the text is read.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The faulty rows are put in as text, because a JSON object in memory could not hold them: a
  // number beyond the doubles, for example, has no value to store. The placeholder is replaced
  // together with its quotes, hence 6 characters for "ROWS".
  auto inline_rows = [](const std::string& rows) {
    Json p = sample_project();
    p.erase("data_file");
    p["data"] = "ROWS";
    std::string text = p.dump();
    return text.replace(text.find("\"ROWS\""), 6, rows);
  };
  auto drive = [](const std::string& value) {
    std::string text = sample_project().dump();
    return text.replace(text.find("\"C\""), 3, value);
  };
  // Only the first occurrence is replaced, so a changed "label" always belongs to column 1, the
  // column that the messages name.
  auto replaced_key = [](const std::string& from, const std::string& to) {
    std::string text = sample_project().dump();
    return text.replace(text.find(from), from.size(), to);
  };
  const std::pair<std::string, std::string> cases[] = {
      {drive(deep), "p.json: line 1, column "},
      {drive(deep), "lists and objects are nested more than 64 levels deep"},
      {inline_rows("[[1, 2, " + deep + "]]"), "nested more than 64 levels deep"},
      {inline_rows("[[1, 2, 3], [1e400, 2, 3]]"),
       "the number 1e400 is beyond the single-precision range"},
      {inline_rows("[[1, 2, 3],\n [1, 2, 1e-400]]"),
       "p.json: line 2, column 9: the number 1e-400 is nearer 0 than single precision holds"},
      {inline_rows("[[1, 2, 3], [1, 2, -1e-50]]"),
       "p.json: data row 2: column \"Y\": -1e-50 is nearer 0 than single precision holds"},
      {inline_rows("[[1, 2, \"" + std::string(200, 'x') + "\"]]"),
       "column \"Y\": \"" + std::string(39, 'x') + "... is not a number"},
      // Found by fuzzing: a line end in a field's name made two lines.
      {replaced_key("\"title\"", "\"tit\\nle\""), "p.json: unknown field \"tit\\nle\""},
      {replaced_key("\"label\"", "\"la\\u0000bel\""),
       "p.json: column 1: unknown field \"la\\u0000bel\""},
      // A field given twice, or text after a NUL byte, would go unseen.
      {replaced_key("\"title\"", "\"drive\": \"B\", \"title\""),
       "p.json: the key \"drive\" is given twice in one object"},
      {replaced_key("\"label\"", "\"label\": \"A\", \"label\""),
       "p.json: the key \"label\" is given twice in one object"},
      {sample_project().dump() + std::string("\0{\"title\": 1}", 14), "p.json: line 1, column "},
      {sample_project().dump() + std::string("\0{\"title\": 1}", 14),
       "a NUL byte, which no file of the suite holds"},
      {drive("\"" + std::string(300, 'Q') + "\""),
       "\"drive\" is one letter A-Z, not \"" + std::string(39, 'Q') + "..."},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(message);
    write_text(temp / "p.json", text);
    const auto run = run_tramblex(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err.substr(0, 300);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err.substr(0, 300);
    // The project text can be 200000 characters long, so this bound shows that a message never
    // carries the whole of a faulty value.
    EXPECT_LT(run.err.size(), 300u) << run.err.substr(0, 300);
    // The JSON library starts its own exception texts with this name; the message must be in the
    // program's words instead.
    EXPECT_EQ(run.err.find("json.exception"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_text(work / "block.json"), block);
    EXPECT_EQ(read_text(work / "TRAMSTAT.DAT"), state);
    // Only the block and the state file may be in the folder. A third entry would be a temporary
    // file left over from a write that was begun.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work), {}), 2);
  }
}

// data_file names a regular file in the project's folder or below it.
TEST(Prepare, DataFilesAreRegularFilesInsideTheProjectsFolder) {
  namespace fs = std::filesystem;
  TempFolder temp;
  const auto folder = temp / "project";
  fs::create_directories(folder / "sub");
  write_text(temp / "outside.csv", kSampleCsv);
  write_text(folder / "sub" / "data.csv", kSampleCsv);
  // A relative link is resolved from the folder that holds it. This one therefore leads to
  // outside.csv beside the project's folder, while the next stays within it. Links as such are
  // accepted; what counts is where they lead.
  fs::create_symlink("../outside.csv", folder / "out-link.csv");
  fs::create_symlink("sub/data.csv", folder / "in-link.csv");
  // Opening a pipe for reading normally waits until something opens it for writing, and nothing
  // here does. If the program did not provide for that, this case would hang instead of failing.
  ASSERT_EQ(::mkfifo((folder / "fifo.csv").c_str(), 0600), 0);
  fs::create_directories(folder / "folder.csv");
  { std::ofstream(folder / "huge.csv") << "X1,X2,Y\n"; }
  // One byte over the limit. The file is extended by its size alone, so the test does not have to
  // write 64 MiB of data.
  fs::resize_file(folder / "huge.csv", kMaxInputFileSize + 1);
  // An empty message marks a file that must be accepted and must give the sample's three points.
  const std::pair<std::string, std::string> cases[] = {
      {"sub/data.csv", ""},
      {"./sub/data.csv", ""},
      {"in-link.csv", ""},
      {"out-link.csv", "\"data_file\" \"out-link.csv\" leads out of the project's folder, to "},
      {"fifo.csv", "fifo.csv: is not a regular file (a device, a pipe or a socket)"},
      {"folder.csv", "folder.csv: is a folder, not a file"},
      {"huge.csv", "huge.csv: is larger than 64 MiB"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    Json p = sample_project();
    p["data_file"] = file;
    write_text(folder / "p.json", p.dump());
    // Accepted cases make their work folder, so each case needs a folder of its own; in a shared
    // one, the check that a refused case leaves none would fail.
    const auto work = temp / ("work-" + std::to_string(&file - &cases[0].first));
    const auto run =
        run_tramblex({"prepare", (folder / "p.json").string(), "--work", work.string()});
    if (message.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(load_block(work / "block.json").point_count, 3);
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      EXPECT_FALSE(fs::exists(work));
    }
  }
}

// The data file is opened, then checked: a link flipped between a check by
// name and the read, inside and outside the folder, never leads a read out
// of it, and no error quotes what the outside file holds. A file with
// other names (hard links) may be one outside: refused.
TEST(Prepare, TheDataFileIsCheckedAsOpened) {
  namespace fs = std::filesystem;
  TempFolder temp;
  const auto folder = temp / "project";
  fs::create_directories(folder);
  write_text(folder / "inside.csv", kSampleCsv);
  // The last field is no number, and the fault for such a field quotes it. If this file were ever
  // read as the data, these words would turn up in the message, which is what the loop below looks
  // for.
  write_text(temp / "outside.csv", "X1,X2,Y\n1,2,SECRET-WORDS\n");
  // A hard link has no target to follow: by its path the file lies in the project's folder. Only
  // the count of its names shows that it may be reached from elsewhere, and one name besides this
  // one gives the "1 hard links" of the message.
  fs::create_hard_link(temp / "outside.csv", folder / "hard.csv");
  Json p = sample_project();
  p["data_file"] = "hard.csv";
  write_text(folder / "hard.json", p.dump());
  try {
    load_project(folder / "hard.json");
    ADD_FAILURE() << "a hard link read";
  } catch (const ProjectError& e) {
    EXPECT_NE(std::string(e.what()).find("hard.csv: has other names (1 hard links), which may lie "
                                         "outside the folder; use a copy of it"),
              std::string::npos)
        << e.what();
  }

  p["data_file"] = "data.csv";
  write_text(folder / "p.json", p.dump());
  fs::create_symlink("inside.csv", folder / "data.csv");
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    for (int n = 0; !stop; ++n) {
      // The new link is made under another name and then renamed over data.csv. Rename replaces
      // the old link in one step, so data.csv exists at every moment and a load can only find one
      // target or the other. Removing and recreating it would add a third outcome, a file that
      // cannot be read.
      fs::create_symlink(n % 2 ? "inside.csv" : "../outside.csv", folder / "next.csv");
      fs::rename(folder / "next.csv", folder / "data.csv");
    }
  });
  int inside = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    // Either outcome is right, depending on where the link points when the file is opened. A load
    // that succeeds must have the three points of the inside file, and a refusal must be the one
    // about leaving the folder. The checks in the loop do not return from the test, so the thread
    // is still stopped and joined after a failed one.
    try {
      const Project project = load_project(folder / "p.json");
      EXPECT_EQ(project.points.size(), 3u);
      ++inside;
    } catch (const ProjectError& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.find("SECRET"), std::string::npos) << m;
      EXPECT_NE(m.find("\"data_file\" \"data.csv\" leads out of the project's folder, to "),
                std::string::npos)
          << m;
      ++refused;
    }
  }
  // The flag has to be set before the join, since the thread runs until it sees it. How the 400
  // rounds split between the two outcomes is left to timing, so only their sum is checked.
  stop = true;
  flipper.join();
  EXPECT_EQ(inside + refused, 400);
}

// The files a run writes are checked before anything is written: never a
// project, its data file, the key script or one another, whatever the
// names, and each a name a file can have (on main `--block growth.csv`
// wrote the block over the data and said nothing; `--block ""` replaced the
// state file and left "..pending" behind).
TEST(Prepare, NoOutputIsWrittenOverAnInputOrAnotherOutput) {
  namespace fs = std::filesystem;
  TempFolder temp;
  const fs::path folder = temp / "p";
  fs::create_directories(folder / "sub");
  write_text(folder / "p.json", sample_project().dump());
  write_text(folder / "data.csv", kSampleCsv);
  write_text(folder / "block.json", sample_project().dump());  // a project named block.json
  write_text(folder / "keys", "Q");
  fs::create_symlink("data.csv", folder / "link.csv");
  const fs::path work = temp / "work";
  ASSERT_EQ(run_tramblex({"prepare", (folder / "p.json").string(), "--work", work.string()}).status,
            0);
  const std::string block = read_text(work / "block.json");
  const std::string state = read_text(work / "TRAMSTAT.DAT");
  const fs::path here = fs::current_path();
  // The cases name files by relative paths, which the program resolves against the current folder.
  // That folder belongs to the whole process, so it is put back at the end of the test for the
  // tests that follow.
  fs::current_path(folder);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string w = work.string();
  // The same file is reached by different spellings: through a link, through "sub/..", by a full
  // path, and by the default block name when the work folder is the project's own. Comparing names
  // as text would miss these. Two cases make two outputs meet, the block with the state file and
  // the printer file with the block. The cases without "prepare" run a session, which has a key
  // script and a printer file to protect as well.
  const Case cases[] = {
      {{"prepare", "p.json", "--work", w, "--block", "data.csv"},
       "the block data.csv is its data file "},
      {{"prepare", "p.json", "--work", w, "--block", "./sub/../link.csv"}, "is its data file"},
      {{"prepare", "p.json", "--work", w, "--block", (folder / "p.json").string()},
       "is the project file p.json: it would be written over; name another file"},
      {{"prepare", "block.json", "--work", "."},
       "the block ./block.json is the project file block.json"},
      {{"prepare", "p.json", "--work", w, "--drive", "C=" + folder.string(), "--block",
        (folder / "TRAMSTAT.DAT").string()},
       "one would be written over the other"},
      {{"prepare", "p.json", "--work", w, "--block", ""}, "the block  is not a file's name"},
      {{"prepare", "p.json", "--work", w, "--block", "sub"},
       "the block sub is a folder, not a file"},
      {{"p.json", "--work", w, "--keys", "keys", "--printer", "data.csv"},
       "the printer file data.csv is its data file"},
      {{"p.json", "--work", w, "--keys", "keys", "--printer", (work / "block.json").string()},
       "one would be written over the other"},
      {{"p.json", "--work", w, "--keys", "keys", "--printer", "keys"}, "is the key script keys"},
  };
  write_text(folder / "0001.txt", sample_project().dump());  // a project named as a dump
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto run = run_tramblex(c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(read_text(folder / "data.csv"), kSampleCsv);
    EXPECT_EQ(read_text(folder / "block.json"), sample_project().dump());
    // The earlier session is compared after every case, because several cases name its work folder
    // and would replace it if the check came after the writing.
    EXPECT_EQ(read_text(work / "block.json"), block);
    EXPECT_EQ(read_text(work / "TRAMSTAT.DAT"), state);
    EXPECT_FALSE(fs::exists(folder / "..pending"));
    EXPECT_FALSE(fs::exists(folder / "TRAMSTAT.DAT"));
  }
  // A dump folder that holds a file of the run under a dump's name.
  const auto dumped = run_tramblex({"0001.txt", "--work", w, "--keys", "keys", "--dump", "."});
  EXPECT_EQ(dumped.status, 2);
  EXPECT_NE(dumped.err.find("the project file 0001.txt stands in the dump folder . under the "
                            "name of a dump"),
            std::string::npos)
      << dumped.err;
  EXPECT_EQ(read_text(folder / "0001.txt"), sample_project().dump());
  fs::current_path(here);
}

// One rule for a number from outside, however it comes in: a CSV value of a
// project and a value of `tramblex eval --set` are refused alike, and what is
// taken is the same single-precision value.
TEST(CommandLine, EvalAndProjectsTakeTheSameNumbers) {
  TempFolder temp;
  Json p = sample_project();
  p["variables"] = Json::array({"X"});
  p["columns"] = Json::array(
      {{{"label", "X"}, {"formula", "\\1\\M"}}, {{"label", "Y"}, {"formula", "\\2\\M"}}});
  write_text(temp / "p.json", p.dump());
  // Chosen around the edges of single precision. 3.4028234e38 lies just below the largest value;
  // 1e-45 rounds to the smallest one above 0, about 1.4e-45, while -1e-46 would round to 0. The
  // last ones are beyond the doubles as well, or are a true 0 written with a huge exponent.
  for (const std::string x : {"1e39", "-1e39", "3.4028234e38", "1e-50", "-1e-46", "1e-45", "1e-38",
                              "0", "-2.5", "1e-400", "-2.5e-999", "0e-400", "0.000e-99999"}) {
    SCOPED_TRACE(x);
    write_text(temp / "data.csv", "X,Y\n" + x + ",1\n");
    const auto work = temp / "work";
    // Without this, a block from the number before could be read as the result of this one.
    std::filesystem::remove_all(work);
    const auto prepared =
        run_tramblex({"prepare", (temp / "p.json").string(), "--work", work.string()});
    const auto evaluated =
        run_tramblex({"eval", "\\1\\M", "--independent-count", "1", "--set", "1=" + x});
    EXPECT_EQ(prepared.status, evaluated.status) << prepared.err << evaluated.err;
    // Both commands refused the number, so there is no value to compare.
    if (prepared.status != 0) continue;
    const float value = load_block(work / "block.json").transformed(1, 1);
    EXPECT_EQ(evaluated.out, "value " + format_number_bare(value) + "\nflag 0\n");
    // Only a 0 is 0: a value below the doubles' range is refused, not taken as 0.
    EXPECT_EQ(value == 0.0f, x.find_first_of("123456789") >= x.find('e'));
  }
}

TEST(Prepare, NotValidJsonNamesTheFile) {
  TempFolder temp;
  write_text(temp / "p.json", "{\"title\": \"A\",\n \"variables\": [\"X\"");
  const auto run = run_tramblex({"prepare", (temp / "p.json").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find((temp / "p.json").string() + ": not valid JSON: parse error at line 2"),
            std::string::npos)
      << run.err;
  // No work folder was given, so the default one beside the project is the one that must not
  // appear.
  EXPECT_FALSE(std::filesystem::exists(temp / "p.work"));
}

TEST(Prepare, BadProjectLeavesAnEarlierSessionAsItWas) {
  TempFolder temp;
  write_text(temp / "p.json", sample_project().dump());
  write_text(temp / "data.csv", kSampleCsv);
  const std::vector<std::string> args = {"prepare", (temp / "p.json").string()};
  ASSERT_EQ(run_tramblex(args).status, 0);
  const auto work = temp / "p.work";  // the default work folder
  const std::string block = read_text(work / "block.json");
  const std::string state = read_text(work / "TRAMSTAT.DAT");
  write_text(temp / "data.csv", "X1,X2,Y\n1,2,-3\n");  // ln of a negative Y
  EXPECT_EQ(run_tramblex(args).status, 2);
  EXPECT_EQ(read_text(work / "block.json"), block);
  EXPECT_EQ(read_text(work / "TRAMSTAT.DAT"), state);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work), {}), 2);
}

// The block and the state file are put in place together or not at all.
TEST(Prepare, AFailedWriteReplacesNeitherFile) {
  TempFolder temp;
  write_text(temp / "p.json", sample_project().dump());
  write_text(temp / "data.csv", kSampleCsv);
  const auto work = temp / "work";
  const auto p = (temp / "p.json").string();
  ASSERT_EQ(run_tramblex({"prepare", p, "--work", work.string()}).status, 0);
  const std::string block = read_text(work / "block.json");
  const std::string state = read_text(work / "TRAMSTAT.DAT");
  // The data differ from those of the first session, so a file that was replaced would show in the
  // comparisons below.
  write_text(temp / "data.csv", "X1,X2,Y\n7,8,9\n");  // another session to prepare
  // The first case fails on the block and the second on the state file. In the second, the block's
  // own place can be written, so a program that put the files in place one after the other would
  // leave a new block beside an old state file.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"prepare", p, "--work", work.string(), "--block", (temp / "nowhere" / "b.json").string()},
       "cannot write " + (temp / "nowhere" / "b.json").string() + ": No such file or directory"},
      {{"prepare", p, "--work", work.string(), "--block", (work / "block.json").string(), "--drive",
        "C=" + (temp / "no-disk").string()},
       "cannot write " + (temp / "no-disk" / "TRAMSTAT.DAT").string() +
           ": No such file or directory"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    const auto run = run_tramblex(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tramblex: " + message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_text(work / "block.json"), block);
    EXPECT_EQ(read_text(work / "TRAMSTAT.DAT"), state);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work), {}), 2);
  }
  // A work folder made for a session that could not be written goes again.
  const auto fresh = temp / "fresh" / "work";
  const auto run = run_tramblex(
      {"prepare", p, "--work", fresh.string(), "--block", (temp / "nowhere" / "b.json").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_FALSE(std::filesystem::exists(temp / "fresh"));
}

TEST(Prepare, DriveOptionDecidesWhereTheStateFileGoes) {
  TempFolder temp;
  write_text(temp / "p.json", sample_project().dump());
  write_text(temp / "data.csv", kSampleCsv);
  // The folder of a drive has to exist beforehand; a state file in a folder that does not exist
  // cannot be written, as the test before this one shows. The drive letter is given in lower case
  // and still matches the project's "C".
  std::filesystem::create_directories(temp / "disk");
  const auto run =
      run_tramblex({"prepare", (temp / "p.json").string(), "--work", (temp / "w").string(),
                    "--drive", "c=" + (temp / "disk").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(temp / "disk" / "TRAMSTAT.DAT"));
  EXPECT_FALSE(std::filesystem::exists(temp / "w" / "TRAMSTAT.DAT"));
  EXPECT_TRUE(std::filesystem::exists(temp / "w" / "block.json"));
}

TEST(Prepare, DefaultWorkFolderStandsBesideTheProject) {
  EXPECT_EQ(default_work_folder("dir/growth.json"), std::filesystem::path("dir/growth.work"));
  EXPECT_EQ(default_work_folder("growth"), std::filesystem::path("growth.work"));
  // Replacing the extension would give old.work, the path of the project file itself, so here
  // ".work" is added instead.
  EXPECT_EQ(default_work_folder("old.work"), std::filesystem::path("old.work.work"));
}

TEST(Prepare, BuiltInDemoIsTheShippedFile) {
  // `tramblex prepare` alone prepares the demo; it must equal the files in host/demo.
  TempFolder temp;
  const auto shipped =
      run_tramblex({"prepare", TRAM_DEMO_DIR "/growth.json", "--work", (temp / "file").string()});
  const auto built_in = run_tramblex({"prepare", "--work", (temp / "built-in").string()});
  ASSERT_EQ(shipped.status, 0) << shipped.err;
  ASSERT_EQ(built_in.status, 0) << built_in.err;
  // The files are compared as text. The block carries the stamp of its project, so even a change
  // in the demo's project file that left every value alone should show up here.
  EXPECT_EQ(read_text(temp / "file" / "block.json"), read_text(temp / "built-in" / "block.json"));
  EXPECT_EQ(read_text(temp / "file" / "TRAMSTAT.DAT"),
            read_text(temp / "built-in" / "TRAMSTAT.DAT"));
}

TEST(Prepare, DemoIsStraightenedByItsTransformation) {
  // ln(CELLS) against HOURS lies close to a line, CELLS itself does not.
  const Project demo = demo_project();
  const Session s = prepare_session(demo, forward_evaluator(demo.independent_count()));
  // The correlation coefficient of the first transformed column, HOURS, with whatever y_of returns
  // for a point, worked out from running sums. For the points (1,1), (2,2), (3,3) the numerator is
  // 3 * 14 - 6 * 6 = 6 and the root is that of 6 * 6, which gives 1, a straight line.
  auto correlation = [&](auto y_of) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    const int n = s.block.point_count;
    for (int i = 1; i <= n; ++i) {
      const double x = s.block.transformed(1, i);
      const double y = y_of(i);
      sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
    }
    return (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
  };
  EXPECT_GT(correlation([&](int i) { return s.block.transformed(2, i); }), 0.999);
  EXPECT_LT(correlation([&](int i) { return s.block.original(2, i); }), 0.95);
  EXPECT_GE(demo.point_count(), 10);
  EXPECT_FALSE(demo.title.empty());
}

TEST(Prepare, DemoBlockIsWrittenAsTheTreeWritesItAndReadBackWhole) {
  const Project demo = demo_project();
  const Session s = prepare_session(demo, forward_evaluator(demo.independent_count()));
  const std::string text = block_file_text(s.block);
  // The text built directly must equal the one made through a JSON tree, character by character.
  // The text then goes back through both readers, the quick one for blocks in the written form and
  // the general one, and both must return the block that was written.
  EXPECT_EQ(text, testing_support::block_text_through_tree(s.block));
  const auto fast = read_written_block(text);
  // The quick reader may return nothing, so this must stop the test before the result is
  // dereferenced.
  ASSERT_TRUE(fast.has_value());
  EXPECT_EQ(*fast, s.block);
  EXPECT_EQ(*fast, parse_block_json(text, "the demo's block"));
}

TEST(Prepare, FormulaFaultsAsTheEvaluatorReadsTheFormula) {
  struct Case {
    const char* formula;
    const char* fault;
  };
  // An empty fault means that the formula is accepted. Positions count from 1: in \2\MJ\1M the
  // reference that is not closed starts at character 6, and in \2\M/ the constant starts at 5. The
  // 3 passed below is the number of variables including the dependent one, the upper end of the
  // range that the messages quote.
  const Case cases[] = {
      {"\\1\\MJ\\3\\M/2.5/BP", ""},
      {"\\1\\M/x/B", "/x/ is not a number"},
      {"\\1\\M/1\\/B", "/1\\/ is not a number"},  // a backslash inside a constant is its text
      {"\\1.5\\M",
       "\\1.5\\ names no variable (the variables are 1 to 3, the last being the "
       "dependent one)"},
      {"\\0\\M",
       "\\0\\ names no variable (the variables are 1 to 3, the last being the "
       "dependent one)"},
      {"\\2\\MJ\\1M", "the variable reference at character 6 has no closing \"\\\""},
      {"\\2\\M/", "the constant at character 5 has no closing \"/\""},
      // A lower-case exponent is a code to the evaluator: 2e5 would not be 200000.
      {"\\1\\M/2e5/BJ\\2\\MK", "/2e5/ has a lower-case letter: write the exponent as E (2E5)"},
      {"\\1\\M/2E5/BJ\\2\\MK", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formula_fault(c.formula, 3), c.fault) << c.formula;
}

TEST(Prepare, CompiledFormulasTransformAsTheReductionDoes) {
  // The session is prepared with compiled formulas; the block must be the
  // one the evaluator's reduction gives, value for value.
  Project p = demo_project();
  // The demo's columns are expressions; these two are added in the notation and bring in codes for
  // division, a power and a negative constant. Each uses both variables, so the compiled form has
  // more to get wrong than in the demo alone.
  p.columns.push_back({"X/LN Y", "\\1\\MJ\\2\\MHN"});
  p.columns.push_back({"1/(X+1) - Y^0.5", "\\1\\M/-1/CDJ\\2\\M/0.5/EK"});
  const FormulaEvaluator reduction = [&p](const std::string& f, const std::vector<float>& v) {
    return evaluate_formula(f, v, p.independent_count());
  };
  const Session compiled = prepare_session(p, forward_evaluator(p.independent_count()));
  const Session reference = prepare_session(p, reduction);
  EXPECT_EQ(compiled.block, reference.block);
  // Guards the comparison above: two blocks that were both left at 0 would also be equal. Column 3
  // is the first of the added ones.
  EXPECT_NE(compiled.block.transformed(3, 2), 0.0f);
}

TEST(Prepare, ValueBeyondTheRealsIsRefused) {
  // The evaluator saturates at 1E+38; an evaluator that did not would still
  // not put an infinity into the block.
  const Project demo = demo_project();
  const FormulaEvaluator infinite = [](const std::string&, const std::vector<float>& values) {
    // Ignores the formula and returns the first variable, HOURS, until it passes 5, then an
    // infinity. The flag stays 0, so the evaluator reports no fault and the refusal has to come
    // from a check of the value. The first such point has HOURS = 6, the one named in the message.
    return EvaluationResult{values[0] > 5 ? INFINITY : values[0], 0};
  };
  try {
    prepare_session(demo, infinite);
    FAIL() << "no error";
  } catch (const ProjectError& e) {
    // The demo's columns are expressions: the message names them as written.
    EXPECT_NE(std::string(e.what()).find("column 1 (\"HOURS\"), expression \"HOURS\": gives "
                                         "INF, beyond the single-precision range, at "
                                         "growth.csv line 8 (HOURS = 6, CELLS = 214)"),
              std::string::npos)
        << e.what();
  }
}

TEST(Prepare, ANumberThatIsTheEvaluatorsBoundIsData) {
  // 1E+38 itself, read as data, is no value beyond the range.
  TempFolder temp;
  write_text(temp / "p.json", sample_project().dump());
  // With X2 = 1 the product X1*X2 is exactly 1E+38 or -1E+38, the same number the evaluator
  // returns for a result that is too large. It still fits in single precision, so the two have to
  // be told apart by more than the value.
  write_text(temp / "data.csv", "X1,X2,Y\n1E+38,1,3\n2,4,5\n-1E+38,1,3\n");
  const auto run =
      run_tramblex({"prepare", (temp / "p.json").string(), "--work", (temp / "w").string()});
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(Csv, FieldsAndLinesTable) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::vector<float>> points;
  };
  // Fields are found by name, so each point comes out as A, then Y, whatever the order in the
  // file. If two headers match when case is ignored, the one spelled exactly as the variable wins:
  // "a,A,Y" with 9,1,2 gives 1 and 2. The byte-order mark must not become part of the first name.
  const Case cases[] = {
      {"plain", "A,Y\n1,2\n3,4\n", {{1, 2}, {3, 4}}},
      {"columns by name, others ignored", "Y,skip,A\n2,x,1\n", {{1, 2}}},
      {"quoted header and blanks", "\"A\" , \"Y\"\n 1 , 2 \n", {{1, 2}}},
      {"byte-order mark, CR LF, no last line end",
       "\xEF\xBB\xBF"
       "A,Y\r\n1,2\r\n3,4",
       {{1, 2}, {3, 4}}},
      {"blank lines skipped", "\nA,Y\n\n1,2\n   \n3,4\n\n", {{1, 2}, {3, 4}}},
      {"exponents and signs", "A,Y\n-1.5e2,+.25\n", {{-150, 0.25f}}},
      // Names match the header as they match in an expression.
      {"names regardless of case", "y,a\n2,1\n", {{1, 2}}},
      {"the name as written first", "a,A,Y\n9,1,2\n", {{1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p;
    p.variables = {"A"};
    p.dependent = "Y";
    read_csv_points(c.text, "t.csv", p);
    EXPECT_EQ(p.points, c.points);
    // Each point has its place in the file at the same index, which messages use to name the line.
    EXPECT_EQ(p.point_places.size(), c.points.size());
  }
  Project p;
  p.variables = {"A"};
  p.dependent = "Y";
  read_csv_points("A,Y\n\n1,2\n", "t.csv", p);
  EXPECT_EQ(p.point_places, std::vector<std::string>{"t.csv line 3"});
}

// A line of plain fields is read where it stands; a line with a quote in
// it, the careful way. Both give the same values, bit for bit, or the same
// fault, whatever the fields hold: the same lines are read with a column
// between the wanted two that is plain ("q") and quoted ("\"q\"").
TEST(Csv, PlainLinesAreReadAsQuotedLinesAre) {
  // Besides malformed numbers, these sit where rounding decides. 1e-45 rounds up to the smallest
  // value above 0 while 7e-46 falls just under half of it; 3.4028235e38 rounds to the largest
  // value while 3.4028236e38 is past it; 16777217 is 2^24 + 1, which single precision cannot hold.
  // The pair with "1,5" has a comma of its own and so one field too many.
  const char* const pairs[][2] = {
      {"1", "2"},
      {" 1\t", " 2 "},
      {"-0", "0"},
      {"+5", "-5"},
      {"-.5", "5."},
      {".5e-3", "5E+3"},
      {"1e", "2"},
      {"1e+", "2"},
      {"1e-400", "2"},
      {"-1e-400", "2"},
      {"0e-400", "0.0e999"},
      {"1e39", "2"},
      {"3.4028235e38", "-3.4028236e38"},
      {"1e-45", "7e-46"},
      {"1e-310", "2"},
      {"0.1000000014901161193847656251", "16777217"},
      {"", "2"},
      {"1", " "},
      {"abc", "2"},
      {"1 2", "3"},
      {"1-", "2"},
      {"inf", "nan"},
      {"0x10", "2"},
      {"--1", "2"},
      {"+-1", "2"},
      {"1.5.5", "2"},
      {"123456789012345678901234567890", "1e22"},
      {"1,5", "2"},
  };
  // Turns a result into text so that values and faults can be compared alike. The values go in as
  // their bits, because -0 and 0 compare equal as numbers but must not count as the same here. The
  // line numbers follow, and a fault becomes its message.
  const auto read = [](const std::string& text) -> std::string {
    try {
      const CsvValues v = read_csv_values(text, "t.csv", {"A", "Y"});
      std::string out;
      for (const float x : v.values)
        out += std::to_string(std::bit_cast<std::uint32_t>(x)) + " ";
      for (const std::size_t line : v.lines)
        out += "@" + std::to_string(line);
      return out;
    } catch (const ProjectError& e) {
      return e.what();
    }
  };
  for (const auto& [a, y] : pairs) {
    for (const char* end : {"\n", "\r\n", ""}) {
      const std::string line = std::string(a) + ",%," + y;
      std::string plain = "A,Q,Y\n1,q,2\n\n" + line + end;
      std::string quoted = "A,Q,Y\n1,\"q\",2\n\n" + line + end;
      plain.replace(plain.rfind('%'), 1, "q");
      quoted.replace(quoted.rfind('%'), 1, "\"q\"");
      SCOPED_TRACE(line);
      EXPECT_EQ(read(plain), read(quoted));
    }
  }
  // Too many fields, too few, and a line that is only commas.
  EXPECT_EQ(read("A,Y\n1,2,3\n"), "t.csv line 2: has 3 values, the header names only 2 columns");
  EXPECT_EQ(read("A,Y\n1\n"), "t.csv line 2: column \"Y\": the value is missing");
  EXPECT_EQ(read("A,Y\n,\n"), "t.csv line 2: column \"A\": the value is missing");
}

TEST(CommandLine, FaultsGiveStatusTwoAndOneLine) {
  TempFolder temp;
  write_text(temp / "p.json", sample_project().dump());
  write_text(temp / "data.csv", kSampleCsv);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each control character in a path is shown as one question mark, so a line end and a carriage
  // return give "a?b?.json". Options that prepare does not take are refused by name in both forms,
  // with the value as the next argument or after "=".
  const Case cases[] = {
      {{"prepare", (temp / "p.json").string(), "extra"}, "unexpected argument \"extra\""},
      {{"prepare", "--colour", "3"}, "unknown option --colour"},
      // prepare runs nothing: the options of a screen, keys and a printer are refused.
      {{"prepare", (temp / "p.json").string(), "--keys", "k"},
       "--keys is not an option of tramblex prepare (see tramblex prepare --help)"},
      {{"prepare", (temp / "p.json").string(), "--dump=d"},
       "--dump is not an option of tramblex prepare"},
      // A path or value with a line end in it is shown on one line.
      {{"prepare", (temp / "a\nb\r.json").string()}, "a?b?.json: cannot be read"},
      {{"prepare", (temp / "p.json").string(), "--block", (temp / "no\nfolder/b.json").string()},
       "no?folder/b.json"},
      {{"prepare", (temp / "p.json").string(), "--work"}, "--work needs a value"},
      {{(temp / "nothing.json").string(), "--keys", "-"}, "nothing.json: cannot be read"},
      {{(temp / "p.json").string(), "--work", (temp / "w").string(), "--keys",
        (temp / "no.keys").string()},
       "cannot read the key script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto run = run_tramblex(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  // A bad key script is found before anything is written.
  EXPECT_FALSE(std::filesystem::exists(temp / "w"));
}

TEST(CommandLine, EvalIsTheEvaluatorsCommand) {
  // The formula multiplies variable 1 by the constant 2, and --set gives that variable the value
  // 3, hence 6. Without a formula the command is a fault like any other and ends with status 2.
  const auto run = run_tramblex({"eval", "\\1\\M/2/B", "--independent-count", "1", "--set", "1=3"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "value 6\nflag 0\n");
  EXPECT_EQ(run_tramblex({"eval"}).status, 2);
}

}  // namespace
}  // namespace tram
