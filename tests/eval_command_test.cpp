/*
 * Runs the eval command in process and checks its return code, its output and its error text. Each
 * test passes argument lists through one helper, which gives every call fresh string streams, so
 * the cases share no state and can run in any order. An accepted command line returns 0 and writes
 * nothing to the error stream. A refused one returns 2, prints no value and explains itself in one
 * line.
 */
#include "host/eval_command.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tram {
namespace {

// Holds copies of both texts, so they outlive the streams they were captured from.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// The arguments start after the command name, so an empty list stands for the command given with
// nothing behind it.
Outcome run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = run_eval_command(args, out, err);
  return {code, out.str(), err.str()};
}

// The output is compared whole, including the last newline. There is no field for the return code
// because the tests using this type expect 0 in every row.
struct GoodCase {
  std::vector<std::string> args;
  const char* out;
};

// A flag other than 0 is a result and not a command line error, so the rows with flag 1, 2 or 3
// still return 0.
TEST(EvalCommand, PrintsValueAndFlag) {
  // A variable that is not set counts as 0: 5/0 prints 1E+38, while 0/0 is undefined with flag 3.
  // A repeated --set takes the last value, so 1=3, 2=4, 1=2 gives 2*4 = 8. With two independent
  // variables Y is number 3, and 4 - Y = 1 inverts to 3. Where the inversion ends with flag 1 or
  // 2, the value printed is the target itself.
  const GoodCase cases[] = {
      {{"\\1\\MJ\\2\\MN", "--independent-count", "2", "--set", "1=5"}, "value 1E+38\nflag 0\n"},
      {{"\\1\\MJ\\2\\MN", "--independent-count", "2", "--set", "1=-5"}, "value -1E+38\nflag 0\n"},
      {{"\\1\\MJ\\2\\MN", "--independent-count", "2"}, "value undefined\nflag 3\n"},
      {{"--independent-count", "2", "--set", "2=0.5", "\\2\\MH"}, "value -0.6931472\nflag 0\n"},
      {{"\\1\\MJ\\2\\MP", "--independent-count", "2", "--set", "1=3", "--set", "2=4", "--set",
        "1=2"},
       "value 8\nflag 0\n"},
      {{"\\1\\MJ\\3\\MK", "--independent-count", "2", "--set", "1=4", "--invert", "1"},
       "value 3\nflag 0\n"},
      {{"\\3\\MH", "--independent-count", "2", "--invert", "100"}, "value 1E+38\nflag 0\n"},
      {{"\\1\\MH", "--independent-count", "2", "--invert", "1"}, "value 1\nflag 1\n"},
      {{"\\3\\MJ\\1\\MKJ\\2\\MP", "--independent-count", "2", "--invert", "1"},
       "value 1\nflag 2\n"},
      {{"\\2\\M/2/E", "--independent-count", "1", "--set", "2=3"}, "value 9\nflag 0\n"},
      {{"\\1\\M/2", "--independent-count", "1"}, "value undefined\nflag 3\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, 0) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
  }
}

TEST(EvalCommand, MalformedCommandLineGivesOneLineAndTwo) {
  // With a count of 2 the valid variable numbers are 1 to 3, the last being Y, so 0 and 4 are both
  // refused. A second --independent-count or --invert is refused too, although --set may repeat.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"\\1\\M"},
      {"--independent-count", "2"},
      {"\\1\\M", "--independent-count"},
      {"\\1\\M", "--independent-count", "x"},
      {"\\1\\M", "--independent-count", "-1"},
      {"\\1\\M", "--independent-count", "2.5"},
      {"\\1\\M", "--independent-count", "2", "--independent-count", "3"},
      {"\\1\\M", "--independent-count", "2", "--set", "4=1"},
      {"\\1\\M", "--independent-count", "2", "--set", "0=1"},
      {"\\1\\M", "--independent-count", "2", "--set", "1"},
      {"\\1\\M", "--independent-count", "2", "--set", "1=abc"},
      {"\\1\\M", "--independent-count", "2", "--set", "1=2x"},
      {"\\1\\M", "--independent-count", "2", "--set"},
      {"\\1\\M", "--independent-count", "2", "--invert"},
      {"\\1\\M", "--independent-count", "2", "--invert", "x"},
      {"\\1\\M", "--independent-count", "2", "--invert", "1", "--invert", "2"},
      {"\\1\\M", "--independent-count", "2", "--verbose"},
      {"\\1\\M", "\\2\\M", "--independent-count", "2"},
  };
  for (const auto& args : cases) {
    const Outcome r = run(args);
    // The label joins all arguments because the first row has none, and args[0] would not exist
    // there.
    std::string shown;
    for (const auto& a : args)
      shown += a + " ";
    EXPECT_EQ(r.code, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    // This must stop the test: for an empty text, find gives npos and size() - 1 wraps to the same
    // number, so the next check would pass.
    ASSERT_FALSE(r.err.empty()) << shown;
    // The first newline being the last character proves that the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << ": " << r.err;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(r.err.rfind("tramblex eval: ", 0), 0u) << r.err;
  }
}

TEST(EvalCommand, MessagesNameTheFault) {
  EXPECT_EQ(run({"\\1\\M", "--independent-count", "2", "--set", "4=1"}).err,
            "tramblex eval: --set needs V=X with V a variable number from 1 to 3 and X a number, "
            "not '4=1'\n");
  EXPECT_EQ(run({"\\1\\M"}).err, "tramblex eval: --independent-count N is needed\n");
  EXPECT_EQ(run({"\\1\\M", "--independent-count", "2", "--verbose"}).err,
            "tramblex eval: unknown option --verbose\n");
  // A value is named with what is wrong with it, by the rule of every number.
  EXPECT_EQ(run({"\\1\\M", "--independent-count", "2", "--set", "1=1e-46"}).err,
            "tramblex eval: --set 1=1e-46: 1e-46 is nearer 0 than single precision holds (the "
            "smallest is 1.401298E-45)\n");
  // The number is quoted as typed, sign included, both in the option and in the reason.
  EXPECT_EQ(run({"\\1\\M", "--independent-count", "2", "--set", "2=-1e39"}).err,
            "tramblex eval: --set 2=-1e39: -1e39 is beyond the single-precision range\n");
  // 1e-400 is too small even for double precision, yet it must be reported like 1e-46 and not be
  // read as 0.
  EXPECT_EQ(run({"\\1\\M", "--independent-count", "2", "--invert", "1e-400"}).err,
            "tramblex eval: --invert 1e-400: 1e-400 is nearer 0 than single precision holds (the "
            "smallest is 1.401298E-45)\n");
  // Texts of the command line are shown on one line.
  EXPECT_EQ(run({"\\1\\M", "--independent-count", "2", "--invert", "1\n2"}).err,
            "tramblex eval: --invert needs a number, not '1?2'\n");
  EXPECT_EQ(run({"\\1\\M", "--independent-count", "2\t"}).err,
            "tramblex eval: --independent-count needs a whole number from 0 to 32766, not '2?'\n");
  // The first argument that is neither an option nor an option's value is the formula, so the
  // second one is named.
  EXPECT_EQ(run({"\\1\\M", "x\ny", "--independent-count", "2"}).err,
            "tramblex eval: only one formula can be given, 'x?y' is a second\n");
}

TEST(EvalCommand, AnExpressionIsCompiledAndItsNotationShown) {
  // The notation subtracts a negated product to add: for X1 = 1 and X2 = 3, 3 * -2 = -6 and 1 -
  // (-6) = 7. With a count of 0, Y is variable 1, which is why --set 1=3 gives Y*Y = 9.
  const GoodCase cases[] = {
      {{"--expression", "ln(X1)", "--independent-count", "1", "--set", "1=1"},
       "formula \\1\\MH\nvalue 0\nflag 0\n"},
      {{"--expression", "X1 + 2*X2", "--independent-count", "2", "--set", "1=1", "--set", "2=3"},
       "formula \\1\\MJ\\2\\M/-2/BK\nvalue 7\nflag 0\n"},
      // Undefined where the expression is.
      {{"--expression", "1/X1", "--independent-count", "1"},
       "formula \\1\\MD\nvalue undefined\nflag 3\n"},
      // Forward, Y may stand anywhere.
      {{"--expression", "Y*Y", "--independent-count", "0", "--set", "1=3"},
       "formula \\1\\MJ\\1\\MP\nvalue 9\nflag 0\n"},
      // Solved for Y: ln(Y) - X1 = 1 at X1 = 1 gives Y = e^2.
      {{"--expression", "ln(Y) - X1", "--independent-count", "1", "--set", "1=1", "--invert", "1"},
       "formula \\2\\MHJ\\1\\MK\nvalue 7.389056\nflag 0\n"},
  };
  // Every row begins with --expression, so args[1] is the expression text and labels a failure
  // best.
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, 0) << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, "") << c.args[1];
  }
}

TEST(EvalCommand, ARefusedExpressionGivesThePositionAndWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // Positions count from 1 and point at the cause: the bracket left open in "ln(X1" is character
  // 3, and so is the second Y of "Y*Y".
  const Case cases[] = {
      {{"--expression", "ln(X1", "--independent-count", "1"},
       "tramblex eval: --expression: character 3: \"(\" is not closed\n"},
      {{"--expression", "X3*2", "--independent-count", "2"},
       "tramblex eval: --expression: character 1: unknown name \"X3\": the variables are X1, X2 "
       "and Y\n"},
      {{"--expression", "sin(X1)", "--independent-count", "1"},
       "tramblex eval: --expression: character 1: unknown function \"sin\": the functions are ln, "
       "log10, exp, sqrt\n"},
      // Solving needs Y once.
      {{"--expression", "Y*Y", "--independent-count", "1", "--invert", "4"},
       "tramblex eval: --expression: character 3: Y appears twice: it cannot be solved for\n"},
      {{"--expression", "X1 \x01 2", "--independent-count", "1"},
       "tramblex eval: --expression: character 4: unexpected character \"?\"\n"},
      {{"\\1\\M", "--expression", "X1", "--independent-count", "1"},
       "tramblex eval: give a formula or --expression, not both ('\\1\\M' is a formula)\n"},
      {{"--expression", "X1", "--expression", "X1", "--independent-count", "1"},
       "tramblex eval: --expression is given twice\n"},
      {{"--independent-count", "1"}, "tramblex eval: a formula or --expression TEXT is needed\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

// In the last check --set=1=7 splits at its first equals sign, leaving 1=7 as the value. The later
// 1=9 replaces it, so the result is 9 - 3 = 6.
TEST(EvalCommand, SharesTheCommandLineOfThePrograms) {
  // The options of a screen, a block or drives are refused, not ignored,
  // and named as options that eval does not take.
  for (const char* common :
       {"--block", "--drive", "--keys", "--dump", "--printer", "--png-scale"}) {
    // The trailing B=x gives the option something to take, so a missing value cannot be the reason
    // for the refusal.
    const Outcome r = run({"\\1\\M", "--independent-count", "1", common, "B=x"});
    EXPECT_EQ(r.code, 2) << common;
    EXPECT_EQ(r.err, std::string("tramblex eval: ") + common +
                         " is not an option of tramblex eval (see tramblex eval --help)\n");
  }
  // An option's value may follow an equals sign, and --set repeats in order.
  EXPECT_EQ(
      run({"--independent-count=2", "\\1\\MJ\\2\\MK", "--set=1=7", "--set", "2=3", "--set=1=9"})
          .out,
      "value 6\nflag 0\n");
}

}  // namespace
}  // namespace tram
