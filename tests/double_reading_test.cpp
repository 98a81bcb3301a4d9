#include "formula/double_reading.h"

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formula/formula.h"
#include "tests/support/formula_oracle.h"

namespace tram {

// A refusal in a failure message by its text.
void PrintTo(DoubleRefusal refusal, std::ostream* os) {
  *os << '"' << describe(refusal) << '"';
}

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string repeated(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += piece;
  return out;
}

// ---------------------------------------------------------------------------
// Values worked out by hand

struct Worked {
  std::string formula;
  std::vector<double> x;  // X(1), X(2), ...
  double value;
};

TEST(DoubleReading, ForwardValuesWorkedOutByHand) {
  const Worked cases[] = {
      {"\\1\\M/2/B", {3}, 6},
      {"\\1\\M/-3/C", {3}, 6},
      {"\\1\\MD", {3}, 1.0 / 3},
      {"\\1\\MH", {0.5}, -0.69314718055994531},  // -ln 2
      {"\\1\\MJ\\2\\MKJ\\3\\MJ\\4\\MKP", {3, 2, 7, 5}, 2},
      {"\\1\\MJ\\2\\MJ\\3\\MKP", {3, 2, 7, 5}, -15},
      {"\\1\\MJ\\2\\MPH", {3, 2, 7, 5}, 1.7917594692280550},  // ln 6
      {"\\1\\MHJ\\2\\MP", {3, 2, 7, 5}, 2.1972245773362196},  // 2 ln 3
      {"\\1\\MJ\\2\\MN", {1, 3}, 1.0 / 3},
      // Constants are read in double: 3 x 0.1, not 3 x 0.1000000015.
      {"\\1\\M/0.1/B", {3}, 0.3},
      // No 1E+38 or 1E-38 in place of a result.
      {"\\1\\MF", {100}, 2.6881171418161356e43},  // e^100
      {"\\1\\MG", {100}, 3.7200759760208360e-44},
      {"\\1\\MJ\\2\\MP", {1e30, 1e30}, 1e60},
      // Powers: a negative base to a whole power, 0^0, c^W.
      {"\\1\\M/-1/E", {-2}, -0.5},
      {"\\1\\M/3/E", {-2}, -8},
      {"\\1\\M/0.5/E", {16}, 4},
      {"\\1\\M/0/E", {0}, 1},
      {"\\1\\M/2/I", {10}, 1024},
      {"\\1\\MJ\\2\\ML", {2, 10}, 1024},
      // Characters of no effect, a variable number read as the evaluator
      // reads it (1.6 is variable 2).
      {"\\1\\ M z /2/ B", {3}, 6},
      {"\\1\\M/ 2E-1 /B", {3}, 0.6},
      {"\\1.6\\M", {1, 5}, 5},
      // Longer than a state-file record: X1 minus X1 thirty times.
      {"\\1\\M" + repeated("J\\1\\MK", 30), {1}, -29},
  };
  for (const Worked& c : cases) {
    const DoubleResult r = evaluate_double(c.formula, c.x, 4);
    ASSERT_TRUE(r.ok()) << c.formula << ": " << r.why;
    EXPECT_DOUBLE_EQ(r.value, c.value) << c.formula;
  }
}

TEST(DoubleReading, SolutionsWorkedOutByHand) {
  // X1 = 4, X2 = 2, Y is variable 3.
  struct Solved {
    std::string formula;
    double target;
    double y;
  };
  const Solved cases[] = {
      {"\\3\\MH", 0, 1},
      {"\\3\\MH", 100, 2.6881171418161356e43},  // e^100, not 1E+38
      {"\\1\\MJ\\3\\MP", 10, 2.5},
      {"\\3\\MJ\\1\\MK", 2, 6},
      {"\\1\\MJ\\3\\MK", 1, 3},
      {"\\3\\MJ\\1\\MN", 3, 12},
      {"\\1\\MJ\\3\\MN", 3, 4.0 / 3},
      {"\\3\\MJ\\1\\ML", 8, 1.6817928305074290},  // 8^(1/4)
      {"\\1\\MJ\\3\\ML", 8, 1.5},                 // log4 8
      {"\\1\\MJ\\3\\MJ\\2\\MPK", 10, -3},
      {"\\3\\MJ\\1\\MJ\\2\\MKP", 10, 5},
      {"\\1\\MJ\\2\\MKJ\\3\\MJ\\1\\MPK", 10, -2},
      {"\\3\\MD/0.5/CH", 0, 2.0 / 3},
      {"\\3\\M/10/I", 2, 0.30102999566398120},  // log10 2
      {"\\3\\M/2/E", 9, 3},
      {"\\3\\MF", 0.5, -0.69314718055994531},
      {"\\3\\MG", 0.5, 0.69314718055994531},
      {"\\3\\M/3/E", -8, -2},  // an odd power has a negative root
      {"\\3\\M/-3/E", -8, -0.5},
      {"\\3\\M/2/E", 0, 0},
  };
  const std::vector<double> x = {4, 2};
  for (const Solved& c : cases) {
    const DoubleFormula f(c.formula, 2);
    const DoubleResult r = f.solve(c.target, x);
    ASSERT_TRUE(r.ok()) << c.formula << ": " << r.why;
    EXPECT_DOUBLE_EQ(r.value, c.y) << c.formula;
    // And the formula gives the target back at that Y.
    const DoubleResult back = f.evaluate(std::vector<double>{4, 2, r.value});
    ASSERT_TRUE(back.ok()) << c.formula;
    EXPECT_NEAR(back.value, c.target, 1e-12 * (1 + std::fabs(c.target))) << c.formula;
  }
}

TEST(DoubleReading, SolvingSaysWhereTheNegativeRootWouldDoAsWell) {
  // X1 = 4, X2 = 2, X3 = 3; Y is variable 4.
  const struct {
    const char* formula;
    double target;
    double y;
    bool positive_root;
  } cases[] = {
      // Two roots: the one above 0 is given.
      {"\\4\\M/2/E", 9, 3, true},
      {"\\4\\M/-2/E", 0.25, 2, true},
      {"\\4\\M/3/C/2/E", 4, 5, true},  // (Y - 3)^2: Y - 3 = -2 gives 4 too
      {"\\4\\MJ\\1\\ML", 16, 2, true},
      // One root.
      {"\\4\\M/2/E", 0, 0, false},
      {"\\4\\M/3/E", 8, 2, false},
      {"\\4\\M/0.5/E", 2, 4, false},
      {"\\4\\MJ\\3\\ML", 8, 2, false},
      {"\\1\\MJ\\4\\ML", 16, 2, false},  // 4^Y
      {"\\4\\MH", 0, 1, false},
  };
  const std::vector<double> x = {4, 2, 3};
  for (const auto& c : cases) {
    const DoubleResult r = DoubleFormula(c.formula, 3).solve(c.target, x);
    ASSERT_TRUE(r.ok()) << c.formula << ": " << r.why;
    EXPECT_DOUBLE_EQ(r.value, c.y) << c.formula;
    EXPECT_EQ(r.positive_root, c.positive_root) << c.formula;
  }
}

TEST(DoubleReading, SolvingOneWayHasNoBreakBetweenTwoValuesWithAY) {
  // X1 = 4, X2 = -3; Y is variable 3. Over transformed values from -20 to
  // 20, a formula said to solve one way gives Y on one stretch of them,
  // running one way; each formula with a pole on Y's path is said not to.
  const struct {
    const char* formula;
    bool one_way;
  } cases[] = {
      {"\\3\\M", true},
      {"\\3\\MH", true},                            // ln Y
      {"\\3\\MF", true},                            // e^Y
      {"\\3\\MG", true},                            // e^-Y
      {"\\3\\M/2/E", true},                         // Y^2, the root above 0
      {"\\3\\M/3/E", true},                         // Y^3, also below 0
      {"\\3\\M/0.5/E", true},                       // sqrt(Y)
      {"\\3\\M/-3/B/2/C", true},                    // -3Y - 2
      {"\\3\\M/10/I", true},                        // 10^Y
      {"\\1\\MJ\\3\\MK", true},                     // X1 - Y
      {"\\3\\MJ\\2\\MN", true},                     // Y / X2
      {"\\3\\MJ\\2\\MP", true},                     // Y X2
      {"\\1\\MJ\\3\\ML", true},                     // X1^Y
      {"\\1\\M/-1/BJ\\3\\MHJ\\2\\M/-1/BPK", true},  // X2 ln Y - X1
      {"\\3\\MD", false},                           // 1/Y
      {"\\3\\M/-1/E", false},                       // Y^-1
      {"\\3\\M/-2/E", false},
      {"\\1\\MJ\\3\\MN", false},  // X1 / Y
      {"\\3\\MJ\\1\\ML", false},  // Y^X1
      {"\\3\\MHD", false},        // 1 / ln Y
      {"\\1\\M", false},          // no Y: nothing to solve
  };
  const std::vector<double> x = {4, -3};
  for (const auto& c : cases) {
    const DoubleFormula f(c.formula, 2);
    EXPECT_EQ(f.solves_one_way(), c.one_way) << c.formula;
    if (!c.one_way) continue;
    int stretches = 0;
    int direction = 0;
    bool had = false;
    double last = 0;
    for (int k = 0; k <= 400; ++k) {
      const DoubleResult r = f.solve(-20 + 0.1 * k, x);
      if (r.ok() && had && r.value != last) {
        const int step = r.value > last ? 1 : -1;
        EXPECT_TRUE(direction == 0 || step == direction) << c.formula << " at " << k;
        direction = step;
      }
      if (r.ok() && !had) ++stretches;
      had = r.ok();
      if (r.ok()) last = r.value;
    }
    EXPECT_EQ(stretches, 1) << c.formula;
  }
}

// ---------------------------------------------------------------------------
// Every refusal, with where and why

struct Refused {
  std::string formula;
  std::vector<double> x;
  std::optional<double> target;  // solving for Y (variable 3) when given
  DoubleRefusal refusal;
  int position;
  std::string why;  // a part of the text
};

TEST(DoubleReading, EveryRefusalSaysWhyAndWhere) {
  using R = DoubleRefusal;
  const std::string long_prefix = "\\1\\M" + repeated("J\\1\\MK", 25) + "J\\3\\MK";
  const Refused cases[] = {
      // Forward.
      {"\\1\\MF", {1000}, {}, R::kOverflow, 5, "beyond the double-precision range"},
      {"\\1\\MJ\\2\\MP", {1e200, 1e200}, {}, R::kOverflow, 10, "beyond"},
      {"\\1\\M/1E400/B", {1}, {}, R::kOverflow, 5, "constant beyond the double range"},
      {"\\1\\MH", {0}, {}, R::kLogOfNonPositive, 5, "logarithm of a value at or below 0"},
      {"\\1\\MJ\\2\\MKH", {1, 3}, {}, R::kLogOfNonPositive, 11, "logarithm"},
      {"\\1\\M/0.5/E", {-4}, {}, R::kNoRealPower, 10, "no real value"},
      {"\\1\\MJ\\2\\ML", {-2, 0.5}, {}, R::kNoRealPower, 10, "no real value"},
      {"\\1\\M/-2.5/I", {0.5}, {}, R::kNoRealPower, 11, "no real value"},
      {"\\1\\MD", {0}, {}, R::kDivisionByZero, 5, "division by 0"},
      {"\\1\\MJ\\2\\MN", {5, 0}, {}, R::kDivisionByZero, 10, "division by 0"},
      {"\\1\\MJ\\2\\MN", {0, 0}, {}, R::kDivisionByZero, 10, "division by 0"},
      {"\\1\\M/-1/E", {0}, {}, R::kDivisionByZero, 9, "0 to a negative power"},
      {"", {}, {}, R::kNotAFormula, 0, "an empty formula"},
      {"aJ\\1\\MK", {1}, {}, R::kNotAFormula, 1, "placeholder letter"},
      {"\\1\\M/2/", {1}, {}, R::kNotAFormula, 5, "a constant without the code"},
      {"\\1\\M/2/H", {1}, {}, R::kNotAFormula, 5, "a constant without the code"},
      {"\\1\\MB", {1}, {}, R::kNotAFormula, 5, "a code without its constant"},
      {"\\1\\/2/B", {1}, {}, R::kNotAFormula, 1, "a reference without its M"},
      {"M", {1}, {}, R::kNotAFormula, 1, "an M without its reference"},
      {"H", {1}, {}, R::kNotAFormula, 1, "a code without its operand"},
      {"\\1\\MJ\\2\\M", {1, 2}, {}, R::kNotAFormula, 5, "a J without its operator"},
      {"\\1\\M\\2\\M", {1, 2}, {}, R::kNotAFormula, 5, "a second operand"},
      {"\\1\\MJK", {1}, {}, R::kNotAFormula, 6, "an operator without"},
      {"J\\1\\MK", {1}, {}, R::kNotAFormula, 1, "a J without its left operand"},
      {"\\0\\M", {1}, {}, R::kNotAFormula, 1, "a variable number below 1"},
      {"\\1\\M/2", {1}, {}, R::kNotAFormula, 5, "without its closing slash"},
      {"\\1", {1}, {}, R::kNotAFormula, 1, "without its closing backslash"},
      // A number alone between the delimiters: the evaluator would read
      // the e of 2e5 as a placeholder in the left operand of a group.
      {"\\1\\M/2e5/BJ\\2\\MK", {1, 2}, {}, R::kNotAFormula, 5, "more than a number"},
      {"\\1\\M/2x/B", {1}, {}, R::kNotAFormula, 5, "more than a number"},
      {"\\1\\M/\\2\\/B", {1}, {}, R::kNotAFormula, 5, "more than a number"},
      {"\\1K\\M", {1}, {}, R::kNotAFormula, 1, "more than a variable number"},
      {"\\3\\M", {1, 2}, {}, R::kNoValue, 4, "no value given"},
      {"\\1\\M", {kNaN}, {}, R::kNoValue, 4, "not finite"},
      // Solving for Y.
      {"\\1\\MH", {4, 2}, 1.0, R::kYNotOnce, 0, "Y is not referenced exactly once"},
      {"\\3\\MJ\\3\\MP", {4, 2}, 1.0, R::kYNotOnce, 0, "exactly once"},
      {"\\3\\MJ\\1\\MKJ\\2\\MP", {4, 2}, 1.0, R::kTooComplex, 0, "too complex"},
      {long_prefix, {4, 2}, 1.0, R::kTooComplex, 0, "longer than the 126 characters"},
      {"\\3\\MF", {4, 2}, -1.0, R::kNoSolution, 5, "e^x is never at or below 0"},
      {"\\3\\MG", {4, 2}, 0.0, R::kNoSolution, 5, "e^-x is never at or below 0"},
      {"\\3\\MD", {4, 2}, 0.0, R::kNoSolution, 5, "1/x is never 0"},
      {"\\3\\M/0/B", {4, 2}, 5.0, R::kNoSolution, 8, "x*0 is 0 whatever x is"},
      {"\\3\\M/2/E", {4, 2}, -4.0, R::kNoSolution, 8, "never negative"},
      {"\\3\\M/-2/E", {4, 2}, 0.0, R::kNoSolution, 9, "a negative power is never 0"},
      {"\\3\\M/0/E", {4, 2}, 2.0, R::kNoSolution, 8, "x^0 is 1"},
      {"\\3\\M/1/I", {4, 2}, 2.0, R::kNoSolution, 8, "or of 1"},
      {"\\1\\MJ\\3\\MP", {0, 2}, 10.0, R::kNoSolution, 10, "0*x is 0 whatever x is"},
      {"\\3\\MJ\\1\\MP", {0, 2}, 10.0, R::kNoSolution, 10, "x*0 is 0 whatever x is"},
      {"\\3\\MJ\\1\\MN", {0, 2}, 10.0, R::kNoSolution, 10, "x/0 has no value"},
      {"\\1\\MJ\\3\\MN", {4, 2}, 0.0, R::kNoSolution, 10, "a/x is never 0"},
      {"\\1\\MJ\\3\\MN", {0, 2}, 1.0, R::kNoSolution, 10, "0/x is 0 whatever x is"},
      {"\\1\\MJ\\3\\ML", {4, 2}, -1.0, R::kNoSolution, 10, "never at or below 0"},
      {"\\1\\MJ\\3\\ML", {-4, 2}, 2.0, R::kNoSolution, 10, "base at or below 0"},
      {"\\3\\MH", {4, 2}, 1000.0, R::kOverflow, 5, "beyond the double-precision range"},
      {"\\3\\MH", {4, 2}, -1000.0, R::kOverflow, 5, "nearer 0 than double precision holds"},
      {"\\1\\MHJ\\3\\MP", {0, 2}, 1.0, R::kLogOfNonPositive, 5, "logarithm"},
      {"\\1\\MJ\\3\\MP", {}, 1.0, R::kNoValue, 4, "no value given"},
      {"\\3\\MH", {4, 2}, kNaN, R::kNoValue, 0, "the value to solve for is not finite"},
      {"\\1\\M/2", {4, 2}, 1.0, R::kNotAFormula, 5, "closing slash"},
  };
  for (const Refused& c : cases) {
    const DoubleFormula f(c.formula, 2);
    const DoubleResult r = c.target ? f.solve(*c.target, c.x) : f.evaluate(c.x);
    EXPECT_FALSE(r.ok()) << c.formula << " gives " << r.value;
    EXPECT_EQ(r.refusal, c.refusal) << c.formula << ": " << r.why;
    EXPECT_EQ(r.position, c.position) << c.formula;
    EXPECT_NE(r.why.find(c.why), std::string_view::npos) << c.formula << ": " << r.why;
  }
}

TEST(DoubleReading, TheReadingOfTheTextSaysWhetherItIsAFormula) {
  EXPECT_TRUE(DoubleFormula("\\1\\MJ\\2\\MKH", 1).reading().ok());
  const DoubleResult r = DoubleFormula("\\1\\MJ", 1).reading();
  EXPECT_EQ(r.refusal, DoubleRefusal::kNotAFormula);
  EXPECT_EQ(r.position, 5);
  for (int k = 0; k <= static_cast<int>(DoubleRefusal::kNoValue); ++k) {
    const auto refusal = static_cast<DoubleRefusal>(k);
    EXPECT_EQ(describe(refusal).empty(), refusal == DoubleRefusal::kNone) << k;
  }
}

// ---------------------------------------------------------------------------
// The double reading beside the single-precision evaluator, on random
// formulas evaluated on their trees (tests/support/formula_oracle.h says
// why the intervals bound both).

oracle::Choose uniform(std::mt19937& rng) {
  return [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
}

// Values that reach the guards and the limits, or lie anywhere between.
float random_value(const oracle::Choose& choose, std::mt19937& rng) {
  static const float special[] = {0, 1, -1, 2, 0.5f, -0.5f, 1e-3f, 1e20f, -7.5f, 10};
  if (choose(0, 3) == 0) return special[choose(0, 9)];
  return std::uniform_real_distribution<float>(-8.0f, 8.0f)(rng);
}

struct Tally {
  int cases = 0;
  int beside_single = 0;  // compared with the single-precision result
  int refused = 0;        // a refusal the oracle was sure of
};

// The two readings against the oracle, counted.
void compare(const oracle::Bound& bound, const DoubleResult& d, const EvaluationResult& single,
             bool single_applies, const std::string& text, Tally& tally) {
  ++tally.cases;
  if (oracle::beside_single(bound, single_applies)) ++tally.beside_single;
  if (bound.state == oracle::Bound::State::kRefused) ++tally.refused;
  EXPECT_EQ(oracle::disagreement(bound, d, single, single_applies), "") << text;
}

TEST(DoubleReading, AgreesWithTheSinglePrecisionEvaluatorForward) {
  std::mt19937 rng(20);
  const oracle::Choose choose = uniform(rng);
  Tally tally;
  for (int i = 0; i < 3000 && !::testing::Test::HasFailure(); ++i) {
    const oracle::Tree tree = oracle::random_operand(choose, choose(0, 3), 4);
    const std::string text = oracle::notation(tree, choose(0, 2) == 0 ? &choose : nullptr);
    std::vector<float> x;
    for (int v = 0; v < 4; ++v)
      x.push_back(random_value(choose, rng));
    const std::vector<double> xd(x.begin(), x.end());
    const DoubleResult d = DoubleFormula(text, 4).evaluate(xd);
    const EvaluationResult single = evaluate_formula(text, x, 4);
    compare(oracle::evaluate(tree, x), d, single, text.size() <= kMaxFormulaLength, text, tally);
  }
  // The comparison must have been made, not passed over.
  EXPECT_GT(tally.beside_single, tally.cases / 3);
  EXPECT_GT(tally.refused, tally.cases / 50);
}

TEST(DoubleReading, AgreesWithTheSinglePrecisionEvaluatorSolving) {
  std::mt19937 rng(21);
  const oracle::Choose choose = uniform(rng);
  Tally tally;
  int shape_refusals = 0;
  for (int i = 0; i < 3000 && !::testing::Test::HasFailure(); ++i) {
    const oracle::Dependent dep = oracle::random_dependent(choose, 3);
    const oracle::Tree tree = dep.tree(3);
    const std::string text = oracle::notation(tree, choose(0, 3) == 0 ? &choose : nullptr);
    const std::vector<float> x = {random_value(choose, rng), random_value(choose, rng)};
    const std::vector<double> xd(x.begin(), x.end());
    const float target = random_value(choose, rng);
    const DoubleResult d = DoubleFormula(text, 2).solve(target, xd);
    const EvaluationResult single = solve_formula(text, target, x, 2);
    // The text alone decides the same for both.
    if (single.flag == kFlagTooComplex || single.flag == kFlagYNotOnce) {
      ++shape_refusals;
      EXPECT_EQ(d.refusal, single.flag == kFlagTooComplex ? DoubleRefusal::kTooComplex
                                                          : DoubleRefusal::kYNotOnce)
          << text;
      continue;
    }
    ASSERT_NE(d.refusal, DoubleRefusal::kTooComplex) << text;
    compare(oracle::solve(dep, target, x), d, single, true, text, tally);
  }
  EXPECT_GT(tally.beside_single, tally.cases / 3);
  EXPECT_GT(tally.refused, tally.cases / 50);
  EXPECT_LT(shape_refusals, 1500);  // blanks before B's operator, or too long
}

}  // namespace
}  // namespace tram
