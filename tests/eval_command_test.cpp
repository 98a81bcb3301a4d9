#include "host/eval_command.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tram {
namespace {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = run_eval_command(args, out, err);
  return {code, out.str(), err.str()};
}

struct GoodCase {
  std::vector<std::string> args;
  const char* out;
};

TEST(EvalCommand, PrintsValueAndFlag) {
  const GoodCase cases[] = {
      {{"\\1\\MJ\\2\\MN", "--independent-count", "2", "--set", "1=5"}, "value 1E+38\nflag 0\n"},
      {{"\\1\\MJ\\2\\MN", "--independent-count", "2", "--set", "1=-5"}, "value -1E+38\nflag 0\n"},
      {{"\\1\\MJ\\2\\MN", "--independent-count", "2"}, "value 0\nflag 3\n"},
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
      {{"\\1\\M/2", "--independent-count", "1"}, "value 0\nflag 3\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, 0) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
  }
}

TEST(EvalCommand, MalformedCommandLineGivesOneLineAndTwo) {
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
    std::string shown;
    for (const auto& a : args)
      shown += a + " ";
    EXPECT_EQ(r.code, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    ASSERT_FALSE(r.err.empty()) << shown;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << ": " << r.err;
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
}

TEST(EvalCommand, SharesTheCommandLineOfThePrograms) {
  // The options of a screen, a block or drives are refused, not ignored.
  for (const char* common : {"--block", "--drive", "--keys", "--dump", "--printer"}) {
    const Outcome r = run({"\\1\\M", "--independent-count", "1", common, "B=x"});
    EXPECT_EQ(r.code, 2) << common;
    EXPECT_EQ(r.err, std::string("tramblex eval: unknown option ") + common + "\n");
  }
  // An option's value may follow an equals sign, and --set repeats in order.
  EXPECT_EQ(
      run({"--independent-count=2", "\\1\\MJ\\2\\MK", "--set=1=7", "--set", "2=3", "--set=1=9"})
          .out,
      "value 6\nflag 0\n");
}

}  // namespace
}  // namespace tram
