/*
 * Pins down how single-precision values turn into text and how text turns back into numbers,
 * mostly by tables of exact results. Reading comes in three grades: a number at the front with the
 * length it took, a lenient value clamped to the single range, and an optional that is empty
 * unless the text holds one number and nothing else but blanks around it. The last tests cover
 * rounding to 16 bits and the rule that accepts or refuses a number from outside, which tiny
 * results of the strict reader must also fail.
 */
#include "common/number_format.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tram {
namespace {

struct FormatCase {
  float value;
  const char* text;
};

// The text starts with a blank or a minus and ends with a blank; a negative zero loses its sign.
// At most seven digits are kept, so 12345678 becomes 1.234568E+07, while 9999999 still fits fixed
// notation.
TEST(NumberFormat, StandardFormTable) {
  const FormatCase cases[] = {
      {2.5f, " 2.5 "},
      {-1.25f, "-1.25 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {0.5f, " 0.5 "},
      {1.0f, " 1 "},
      {100.0f, " 100 "},
      {1e38f, " 1E+38 "},
      {-1.5e-5f, "-1.5E-05 "},
      {12345678.0f, " 1.234568E+07 "},
      // The edges of fixed notation.
      {0.01f, " 0.01 "},
      {std::nextafter(0.01f, 0.0f), " 9.999999E-03 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {0.1f, " 0.1 "},
      {1.0f / 3.0f, " 0.3333333 "},
      {-2.0f / 3.0f, "-0.6666667 "},
      {123.456f, " 123.456 "},
      {1e-38f, " 1E-38 "},
      {FLT_MAX, " 3.402823E+38 "},
      // Rounding to seven digits can carry into a new digit.
      {9999999.5f, " 1E+07 "},
      {0.099999999f, " 0.1 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_number(c.value), c.text) << "value " << c.value;
  }
}

TEST(NumberFormat, BareFormDropsTheBlanks) {
  EXPECT_EQ(format_number_bare(2.5f), "2.5");
  EXPECT_EQ(format_number_bare(-1.25f), "-1.25");
  EXPECT_EQ(format_number_bare(1e38f), "1E+38");
}

TEST(NumberFormat, ValuesWithoutDigitsHaveAName) {
  EXPECT_EQ(format_number(std::numeric_limits<float>::quiet_NaN()), " NAN ");
  EXPECT_EQ(format_number(std::numeric_limits<float>::infinity()), " INF ");
  EXPECT_EQ(format_number(-std::numeric_limits<float>::infinity()), "-INF ");
}

// The length counts the characters used, skipped blanks included: two blanks and "-3.5" give 6. A
// length of 0 tells text without a number from a real 0.
struct LeadingCase {
  const char* text;
  double value;
  std::size_t length;
};

TEST(NumberFormat, LeadingNumberTable) {
  const LeadingCase cases[] = {
      {"", 0.0, 0},         {"ABC", 0.0, 0},   {"12", 12.0, 2},
      {"  -3.5X", -3.5, 6}, {"+.5", 0.5, 3},   {"1E3", 1000.0, 3},
      {"1e-2,", 0.01, 4},   {"2E", 2.0, 1},  // no exponent digits: the E is not read
      {"2E+", 2.0, 1},      {"-", 0.0, 0},     {".", 0.0, 0},
      {"5.", 5.0, 2},       {"1.5.2", 1.5, 3}, {"/", 0.0, 0},
  };
  for (const auto& c : cases) {
    const LeadingNumber n = leading_number(c.text);
    EXPECT_DOUBLE_EQ(n.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(n.length, c.length) << '"' << c.text << '"';
  }
}

// Text without a number and a value too small for single precision both give 0, so the result
// alone cannot tell them apart.
TEST(NumberFormat, TextToNumberSaturatesAtTheSingleRange) {
  EXPECT_EQ(text_to_number("3.25 METRES"), 3.25f);
  EXPECT_EQ(text_to_number("NONE"), 0.0f);
  EXPECT_EQ(text_to_number("1E99"), FLT_MAX);
  EXPECT_EQ(text_to_number("-1E99"), -FLT_MAX);
  EXPECT_EQ(text_to_number("1E-99"), 0.0f);
}

TEST(NumberFormat, WholeNumberRejectsTrailingText) {
  EXPECT_EQ(parse_whole_number(" 42 "), 42.0);
  EXPECT_EQ(parse_whole_number("-1.5E1"), -15.0);
  // The result is an optional, so these check that there is no value, not that the value is 0.
  EXPECT_FALSE(parse_whole_number(""));
  EXPECT_FALSE(parse_whole_number("   "));
  EXPECT_FALSE(parse_whole_number("12A"));
  EXPECT_FALSE(parse_whole_number("1 2"));
  // Below the doubles' range a number keeps its sign and is not 0, so that
  // the rule for numbers from outside refuses it.
  for (const char* tiny : {"1e-400", "-1e-400", "9.9e-99999", "0.0001e-320"}) {
    SCOPED_TRACE(tiny);
    const auto value = parse_whole_number(tiny);
    ASSERT_TRUE(value);
    EXPECT_NE(*value, 0.0);
    EXPECT_EQ(std::signbit(*value), tiny[0] == '-');
    EXPECT_NE(single_input_fault(*value), nullptr);
  }
  // A zero mantissa is a true 0 whatever its exponent, so it must not be treated like the tiny
  // numbers above.
  EXPECT_EQ(parse_whole_number("0e-400"), 0.0);
  EXPECT_EQ(parse_whole_number("-0.000e-400"), 0.0);
}

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. Results stop at the 16-bit limits,
// and NaN gives 0.
TEST(NumberFormat, RoundToIntTable) {
  const std::pair<double, int> cases[] = {
      {0.5, 1},          {-0.5, -1},
      {1.49, 1},         {2.5, 3},
      {-2.5, -3},        {1e9, 32767},
      {-1e9, -32768},    {32767.4, 32767},
      {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 32767},
  };
  for (const auto& [x, expected] : cases)
    EXPECT_EQ(round_to_int(x), expected) << x;
}

TEST(NumberFormat, OneRuleForNumbersFromOutside) {
  const double big = std::numeric_limits<float>::max();
  struct Case {
    double x;
    const char* fault;  // a part of the words, nullptr when accepted
  };
  const Case cases[] = {
      {0.0, nullptr},
      {-0.0, nullptr},
      {big, nullptr},
      {-big, nullptr},
      {3.4028235e38, nullptr},  // the shortest text of the largest real, just above it
      {3.4028235677973366e38, "beyond the single-precision range"},  // halfway to the next
      {1e39, "beyond the single-precision range"},
      {-1e39, "beyond the single-precision range"},
      {std::numeric_limits<double>::infinity(), "beyond"},
      {std::nan(""), "not a number"},
      {1e-38, nullptr},  // below the normal range, with fewer digits, but kept
      {1.401298e-45, nullptr},
      {1e-46, "nearer 0 than single precision holds"},
      {-1e-50, "nearer 0"},
      {1e-300, "nearer 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const char* fault = single_input_fault(c.x);
    const auto value = single_from_input(c.x);
    // The two functions must agree: either no fault and a value, or a fault and no value.
    if (!c.fault) {
      EXPECT_EQ(fault, nullptr) << fault;
      ASSERT_TRUE(value);
      EXPECT_EQ(*value, static_cast<float>(c.x));
      // A nonzero double must not become 0 as a float: 1.401298e-45 stays as the smallest
      // denormal, whereas 1e-46 would round to 0 and is refused.
      EXPECT_EQ(*value == 0.0f, c.x == 0.0);  // nothing vanishes
    } else {
      ASSERT_NE(fault, nullptr);
      EXPECT_NE(std::string(fault).find(c.fault), std::string::npos) << fault;
      EXPECT_FALSE(value);
    }
  }
}

}  // namespace
}  // namespace tram
