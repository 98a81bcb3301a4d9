/*
 * Checks date_text() with kDateVariable set in the environment, where unprintable bytes are
 * dropped and 50 characters become 39, and with it unset, where an MM-DD-YYYY date is expected.
 */
#include "common/clock.h"

#include <stdlib.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace tram {
namespace {

TEST(Clock, FixedDateKeepsOnlyPrintableTextWithinTheLine) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {"03-14-1986", "03-14-1986"},
      {"", ""},
      {"03-14\x1b"
       "E-1986\r\n",
       "03-14E-1986"},  // no control code reaches the printer
      {std::string(50, '9'), std::string(39, '9')},
      {"14.3.1986 \xe9t\xe9", "14.3.1986 t"},
  };
  for (const auto& c : cases) {
    // The final 1 lets each case overwrite the value the one before it left.
    ASSERT_EQ(setenv(kDateVariable, c.text.c_str(), 1), 0);
    EXPECT_EQ(date_text(), c.kept);
  }
}

TEST(Clock, TodayWithoutTheVariable) {
  // The test above never clears the variable, so a run in the same process would still see it.
  ASSERT_EQ(unsetenv(kDateVariable), 0);
  const std::string today = date_text();
  EXPECT_TRUE(
      std::regex_match(today, std::regex("(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4}")))
      << today;
}

}  // namespace
}  // namespace tram
