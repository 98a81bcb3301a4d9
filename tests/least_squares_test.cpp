/*
 * These tests run a least-squares fit from its input columns to its quality figures, and also stop
 * at the stages between: forming the normal equations, looking for equal rows, and the
 * Gauss-Jordan solve. Data are stored by column, with ones in column 0, the variables after it and
 * y in the last column, while matrix entries are counted from 1 with the right-hand side in column
 * m + 1. Most expected values are compared exactly, so the inputs are chosen for how they round in
 * single and double precision. The last test compares the fit with a plain loop written here,
 * using bits instead of values.
 */
#include "regress/least_squares.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tram {
namespace {

using Columns = std::vector<std::vector<float>>;

// Columns 1..NV from the given ones, with the constant column 0 in front.
Columns with_constant(const Columns& columns) {
  // The ones are as many as the values of the first given column. An empty list still gives one
  // column, of length 0.
  Columns out;
  out.emplace_back(columns.empty() ? 0 : columns.front().size(), 1.0f);
  out.insert(out.end(), columns.begin(), columns.end());
  return out;
}

// The counts come from the data: nv is the index of the last column, which holds y, and n is the
// length of column 0. At least one column must therefore be present.
FitResult fit(const Columns& data, bool zero_intercept) {
  const int nv = static_cast<int>(data.size()) - 1;
  const int n = static_cast<int>(data[0].size());
  return fit_least_squares({data, n, nv, zero_intercept});
}

// Each row lists its m coefficients and then its right-hand side, so it must hold at least m + 1
// values. The indexing is unchecked.
NormalEquations matrix(const std::vector<std::vector<double>>& rows) {
  NormalEquations eq(static_cast<int>(rows.size()));
  for (int j = 1; j <= eq.m(); ++j) {
    for (int k = 1; k <= eq.m() + 1; ++k) {
      eq.at(j, k) = rows[static_cast<std::size_t>(j) - 1][static_cast<std::size_t>(k) - 1];
    }
  }
  return eq;
}

TEST(LeastSquares, ExactFitWithIntercept) {
  // y = 2.5 - 1.25 x: every step is exact, so the results are too.
  const Columns data = with_constant({{1, 2, 3, 4}, {1.25f, 0, -1.25f, -2.5f}});
  const FitResult r = fit(data, false);
  ASSERT_EQ(r.status, FitStatus::kSolved);
  EXPECT_EQ(r.m, 2);
  EXPECT_EQ(r.coefficients, (std::vector<float>{2.5f, -1.25f}));
  EXPECT_EQ(r.fitted_values, data[2]);
  // The sum of y is 1.25 + 0 - 1.25 - 2.5 = -2.5, over 4 points -0.625. The deviations are 1.875,
  // 0.625, -0.625 and -1.875, and their squares add up to 7.8125.
  EXPECT_EQ(r.mean, -0.625f);
  EXPECT_EQ(r.fit_sum, 7.8125f);
  EXPECT_EQ(r.total_sum, 7.8125f);
  // 1E-07 is below half a unit of 7.8125 in single precision.
  EXPECT_EQ(r.correlation_r, 1.0f);
}

TEST(LeastSquares, ZeroInterceptUsesColumnsOneUpAndSumsAboutZero) {
  // y = 2 x1 - 3 x2 through the origin; column 0 must play no part.
  Columns data = with_constant({{1, 2, 0, 1}, {0, 1, 1, 2}, {2, 1, -3, -4}});
  // The sevens replace the constant column, so a fit that still read column 0 would miss the exact
  // coefficients below.
  data[0] = {7, 7, 7, 7};
  const FitResult r = fit(data, true);
  ASSERT_EQ(r.status, FitStatus::kSolved);
  EXPECT_EQ(r.m, 2);
  EXPECT_EQ(r.coefficients, (std::vector<float>{2.0f, -3.0f}));
  EXPECT_EQ(r.fitted_values, data[3]);
  EXPECT_EQ(r.mean, 0.0f);
  EXPECT_EQ(r.total_sum, 4.0f + 1.0f + 9.0f + 16.0f);
  EXPECT_EQ(r.fit_sum, r.total_sum);
}

// With y as the only column after the ones, the single equation is 4 b = 16. Each fitted value
// then equals the mean, so fit_sum is 0 and R is 0 although y itself varies.
TEST(LeastSquares, InterceptOnlyGivesTheMean) {
  const Columns data = with_constant({{1, 2, 4, 9}});
  const FitResult r = fit(data, false);
  ASSERT_EQ(r.status, FitStatus::kSolved);
  EXPECT_EQ(r.coefficients, (std::vector<float>{4.0f}));
  EXPECT_EQ(r.fitted_values, (std::vector<float>{4, 4, 4, 4}));
  EXPECT_EQ(r.fit_sum, 0.0f);
  EXPECT_EQ(r.correlation_r, 0.0f);
}

TEST(NormalEquationsForm, ProductsInSingleSumsInDouble) {
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11 in single; the
  // 2^24 + 1 of the other two points needs a double sum.
  const float a = 1.0f + std::ldexp(1.0f, -12);
  const Columns data = with_constant({{a, 4096.0f, 1.0f}, {1, 1, 1}});
  // The variable count includes y. With a zero intercept the constant is dropped as well, so a
  // count of 2 leaves one unknown.
  const NormalEquations eq = form_normal_equations({data, 3, 2, true});
  ASSERT_EQ(eq.m(), 1);
  EXPECT_EQ(eq.at(1, 1), 1.0 + std::ldexp(1.0, -11) + 16777216.0 + 1.0);
  EXPECT_EQ(eq.at(1, 2), static_cast<double>(a) + 4096.0 + 1.0);
}

TEST(NormalEquationsForm, LowerTriangleMirrorsUpper) {
  const Columns data = with_constant({{1, 2, 3}, {0, 5, 1}, {4, 4, 6}});
  const NormalEquations eq = form_normal_equations({data, 3, 3, false});
  ASSERT_EQ(eq.m(), 3);
  // Columns 1 to 3 belong to the ones, x1 and x2, and column 4 is the right-hand side. A(2, 3) is
  // 1*0 + 2*5 + 3*1 = 13 and must appear again as A(3, 2).
  const std::vector<std::vector<double>> expected = {
      {3, 6, 6, 14}, {6, 14, 13, 30}, {6, 13, 26, 26}};
  for (int j = 1; j <= 3; ++j) {
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(eq.at(j, k),
                expected[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(k - 1)])
          << j << "," << k;
    }
  }
}

TEST(LeastSquares, MeanIsTheDoubleSumRoundedOnce) {
  // Summed in single, 2^24 + 1 + 1 would stay 2^24.
  const Columns data = with_constant({{16777216.0f, 1.0f, 1.0f}});
  const FitResult r = fit(data, false);
  // The double sum 16777218 divided by 3 is exactly 5592406. A sum stuck at 2^24 would give
  // 5592405.5 in single precision.
  EXPECT_EQ(r.mean, 5592406.0f);
}

// In the first matrix rows 1 and 3 differ only in the right-hand side, which does not count. In
// the second the right-hand sides agree but column 3 differs by 1E-07, a difference that would
// vanish if the entries were compared in single precision. A single row has no partner to equal.
TEST(IdenticalRows, ComparesColumnsOneToMOnly) {
  EXPECT_TRUE(has_identical_rows(matrix({{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 9}})));
  EXPECT_FALSE(has_identical_rows(matrix({{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3.0000001, 4}})));
  EXPECT_FALSE(has_identical_rows(matrix({{1, 4}})));
}

TEST(LeastSquares, IdenticalColumnsFailBeforeElimination) {
  // Two equal columns give two equal rows of A, caught before the solve.
  const Columns data = with_constant({{1.1f, 2.2f, 3.3f}, {1.1f, 2.2f, 3.3f}, {1, 3, 2}});
  const NormalEquations eq = form_normal_equations({data, 3, 3, false});
  EXPECT_TRUE(has_identical_rows(eq));
  const FitResult r = fit(data, false);
  // Equal rows are reported with the same status as a failed pivot. The coefficients stay empty,
  // but there is still one fitted value, 0, for each point.
  EXPECT_EQ(r.status, FitStatus::kZeroPivot);
  EXPECT_TRUE(r.coefficients.empty());
  EXPECT_EQ(r.fitted_values, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(r.correlation_r, 0.0f);
}

// The second variable is twice the first, so the matrix rows are (4, 10, 20), (10, 30, 60) and
// (20, 60, 120). No two are equal and the row check passes. Pivoting on the largest free entry
// takes row 3, then row 1, and leaves row 2 with 0 for the last column.
TEST(LeastSquares, ProportionalColumnsFailAtTheThreshold) {
  const Columns data = with_constant({{1, 2, 3, 4}, {2, 4, 6, 8}, {1, 3, 2, 5}});
  const NormalEquations eq = form_normal_equations({data, 4, 3, false});
  EXPECT_FALSE(has_identical_rows(eq));
  NormalEquations work = eq;
  std::vector<int> pivots;
  EXPECT_EQ(gauss_jordan(work, pivots), FitStatus::kZeroPivot);
  // The failing pivot is one of the rows still free, never one already used.
  ASSERT_EQ(pivots.size(), 3u);
  EXPECT_NE(pivots[2], 0);
  EXPECT_NE(pivots[2], pivots[0]);
  EXPECT_NE(pivots[2], pivots[1]);
  EXPECT_EQ(fit(data, false).status, FitStatus::kZeroPivot);
}

// A magnitude of exactly 0.0001 fails and one just above it passes, whatever the sign. NaN must
// fail too, although every ordered comparison with NaN is false, so a bare check for "at or below
// the limit" would let it through.
TEST(GaussJordan, PivotThresholdIsAbsoluteAndInclusive) {
  struct Case {
    double pivot;
    FitStatus status;
  };
  const Case cases[] = {
      {0.0001, FitStatus::kZeroPivot},      {-0.0001, FitStatus::kZeroPivot},
      {0.0, FitStatus::kZeroPivot},         {0.00010000001, FitStatus::kSolved},
      {-0.00010000001, FitStatus::kSolved}, {std::nan(""), FitStatus::kZeroPivot},
  };
  for (const Case& c : cases) {
    NormalEquations eq = matrix({{c.pivot, 1.0}});
    std::vector<int> pivots;
    EXPECT_EQ(gauss_jordan(eq, pivots), c.status) << c.pivot;
  }
}

TEST(LeastSquares, SmallDataFailAlthoughSolvable) {
  // y = 2x with x around 0.001: sum x^2 = 1.4E-05, under the threshold.
  const Columns data = with_constant({{0.001f, 0.002f, 0.003f}, {0.002f, 0.004f, 0.006f}});
  // The one unknown makes that sum the only pivot. The limit does not scale with the data, so an
  // exact relation is still turned down.
  EXPECT_EQ(fit(data, true).status, FitStatus::kZeroPivot);
}

// Entry j of pivots, counted from 0, is the row used for column j + 1. In the second case row 2
// wins column 1 with 2 against 1. Eliminating leaves -1.5 in row 1 for column 2, and row 1 must be
// taken although the used row 2 has the larger value there.
TEST(GaussJordan, PivotChoice) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> rows;
    std::vector<int> pivots;
    std::vector<double> solution;
  };
  const Case cases[] = {
      // Equal candidates: the lowest row wins.
      {"tie", {{-2, 1, -1}, {2, 3, 5}}, {1, 2}, {1, 1}},
      // The larger candidate wins, and a used row is never taken again even
      // where its value is the larger one.
      {"largest, then free only", {{1, 1, 2}, {2, 5, 7}}, {2, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    NormalEquations eq = matrix(c.rows);
    std::vector<int> pivots;
    ASSERT_EQ(gauss_jordan(eq, pivots), FitStatus::kSolved) << c.name;
    EXPECT_EQ(pivots, c.pivots) << c.name;
    for (std::size_t j = 0; j < c.solution.size(); ++j) {
      // Rows are not swapped, so the value of unknown j + 1 stands in the right-hand side of its
      // pivot row, not in row j + 1.
      EXPECT_EQ(eq.at(pivots[j], eq.m() + 1), c.solution[j]) << c.name << " " << j;
    }
  }
}

TEST(LeastSquares, AllYEqualWithInterceptGivesRAboveOne) {
  // Rounding leaves a little in fit_sum while total_sum is 0; R is then
  // sqrt(fit_sum / 1E-07) and above 1.
  const Columns data =
      with_constant({{10.3f, 20.1f, 33.7f, 47.9f}, {12345.67f, 12345.67f, 12345.67f, 12345.67f}});
  const FitResult r = fit(data, false);
  EXPECT_EQ(r.status, FitStatus::kRAboveOne);
  EXPECT_EQ(r.total_sum, 0.0f);
  // The bound is the guard added to total_sum. With total_sum at 0, the quotient under the root
  // exceeds 1 only when fit_sum exceeds that guard.
  EXPECT_GT(r.fit_sum, 1E-07f);
  EXPECT_GT(r.correlation_r, 1.0f);
  // The results of this fit are kept, not cleared.
  EXPECT_EQ(r.coefficients.size(), 2u);
  EXPECT_NE(r.fitted_values[0], 0.0f);
}

// The number of terms is the variable count, less one with a zero intercept, so (1, true) and (0,
// false) have none. The case (1, true, 0) lacks both terms and points, and shows that missing
// terms are reported first.
TEST(LeastSquares, NothingToSolveIsNoSuccess) {
  struct Case {
    int variable_count;
    bool zero_intercept;
    int point_count;
    FitStatus status;
  };
  const Case cases[] = {
      {1, true, 3, FitStatus::kNoTerms},    {1, true, 0, FitStatus::kNoTerms},
      {0, false, 3, FitStatus::kNoTerms},   {2, false, 0, FitStatus::kNoPoints},
      {2, true, 0, FitStatus::kNoPoints},   {1, false, 0, FitStatus::kNoPoints},
      {3, false, -1, FitStatus::kNoPoints},
  };
  for (const Case& c : cases) {
    // Arrays no larger than the counts, so a stray read shows under the
    // address sanitizer.
    const auto n = static_cast<std::size_t>(std::max(c.point_count, 0));
    const Columns data(static_cast<std::size_t>(c.variable_count) + 1, std::vector<float>(n, 1.0f));
    const FitResult r =
        fit_least_squares({data, c.point_count, c.variable_count, c.zero_intercept});
    EXPECT_EQ(r.status, c.status) << c.variable_count << c.zero_intercept << c.point_count;
    EXPECT_TRUE(r.coefficients.empty());
    EXPECT_EQ(r.correlation_r, 0.0f);
  }
}

// The cases are a NaN in y, an x whose square overflows single precision, and a y of 3e38 that
// overflows when multiplied by x = 3. Which failure status results is left open; only kSolved is
// ruled out.
TEST(LeastSquares, ValuesBeyondTheSingleRangeAreNoSuccess) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Columns cases[] = {
      with_constant({{1, 2, 3}, {1, nan, 3}}),
      with_constant({{1, 2, 3e30f}, {1, 2, 3}}),
      with_constant({{1, 2, 3}, {1, 2, 3e38f}}),
  };
  for (const Columns& data : cases) {
    const FitResult r = fit(data, false);
    EXPECT_NE(r.status, FitStatus::kSolved) << data[1][2] << " " << data[2][2];
  }
}

// The data hold columns 0 to 2 with 2 points each. Asking for 3 points overruns every column, and
// a variable count of 3 needs a column 3 that is not there.
TEST(LeastSquares, ArraysSmallerThanTheCountsAreRefused) {
  const Columns data = with_constant({{1, 2}, {3, 4}});
  EXPECT_THROW(fit_least_squares({data, 3, 2, false}), std::invalid_argument);
  EXPECT_THROW(fit_least_squares({data, 2, 3, false}), std::invalid_argument);
  EXPECT_THROW(form_normal_equations({data, 3, 2, false}), std::invalid_argument);
}

// The reference data set: x,y lines after '#' comments and a header, the
// certified values in the comments.
struct Reference {
  Columns data;
  // A certified value that is not found in the file stays 0, which the test using it treats as
  // missing.
  double b0 = 0, b1 = 0, r_squared = 0;
};

Reference read_reference(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  Reference ref;
  ref.data.resize(3);
  std::string line;
  // The number after `name` on a comment line, if it is there.
  const auto certified = [&line](const std::string& name, double& out) {
    const auto at = line.find(name);
    // Reading line[0] is valid on an empty line as well, where a std::string yields the
    // terminating NUL.
    if (line[0] == '#' && at != std::string::npos) out = std::stod(line.substr(at + name.size()));
  };
  while (std::getline(in, line)) {
    certified("B0 = ", ref.b0);
    certified("B1 = ", ref.b1);
    certified("R^2 = ", ref.r_squared);
    if (line.empty() || line[0] == '#' || line[0] == 'x') continue;
    std::istringstream fields(line);
    float x, y;
    char comma;
    if (!(fields >> x >> comma >> y)) throw std::runtime_error("bad line: " + line);
    ref.data[0].push_back(1.0f);
    ref.data[1].push_back(x);
    ref.data[2].push_back(y);
  }
  return ref;
}

// Significant digits in agreement, as reference tests count them.
double agreeing_digits(double value, double certified) {
  // Equal values would otherwise take the logarithm of 0. For others the result is the negative
  // log10 of the relative error: 99.9 against 100 gives 3 digits. The certified value must not be
  // 0, since it is the divisor.
  if (value == certified) return 15;
  return -std::log10(std::fabs(value - certified) / std::fabs(certified));
}

TEST(LeastSquares, ReferenceDataAgreeWithCertifiedValues) {
  const Reference ref = read_reference(TRAM_TEST_DATA "/norris.csv");
  ASSERT_EQ(ref.data[1].size(), 36u);
  ASSERT_TRUE(ref.b0 != 0.0 && ref.b1 != 0.0 && ref.r_squared != 0.0)
      << "certified values not found";
  const FitResult r = fit(ref.data, false);
  ASSERT_EQ(r.status, FitStatus::kSolved);
  EXPECT_GE(agreeing_digits(r.coefficients[0], ref.b0), 5.0) << r.coefficients[0];
  EXPECT_GE(agreeing_digits(r.coefficients[1], ref.b1), 5.0) << r.coefficients[1];
  // The file certifies R squared while the fit reports R, hence the root.
  EXPECT_GE(agreeing_digits(r.correlation_r, std::sqrt(ref.r_squared)), 6.0) << r.correlation_r;
}

// The method as written, one entry at a time over the points: the sums the
// fit forms must be these, bit for bit, however it goes through the data.
struct PlainFit {
  std::vector<std::vector<double>> a;  // a[j-1][k-1]
  std::vector<float> fitted;
  float fit_sum = 0.0f;
  float total_sum = 0.0f;
};

// With an empty b only the matrix is formed. Given the coefficients and mean of a finished fit, it
// also recomputes the fitted values and both sums; it never solves anything itself.
PlainFit plain_fit(const Columns& t, bool zero_intercept, const std::vector<float>& b, float mean) {
  const int nv = static_cast<int>(t.size()) - 1;
  const int n = static_cast<int>(t[0].size());
  const int m = zero_intercept ? nv - 1 : nv;
  // Maps term j to its data column. With nv = 3, a fit with intercept has terms 1 to 3 in columns
  // 0 to 2, and a zero-intercept fit has terms 1 and 2 in columns 1 and 2. Column nv is y in both.
  auto c = [&](int j) { return zero_intercept ? j : j - 1; };
  auto T = [&](int column, int i) {
    return t[static_cast<std::size_t>(column)][static_cast<std::size_t>(i) - 1];
  };
  PlainFit out;
  out.a.assign(static_cast<std::size_t>(m), std::vector<double>(static_cast<std::size_t>(m) + 1));
  auto A = [&](int j, int k) -> double& {
    return out.a[static_cast<std::size_t>(j) - 1][static_cast<std::size_t>(k) - 1];
  };
  for (int k = 1; k <= m; ++k)
    for (int j = 1; j <= k; ++j)
      for (int i = 1; i <= n; ++i) {
        // Storing the product in a float rounds it to single precision before it is widened and
        // added. The points are added in rising order, because floating-point addition in another
        // order can give other bits.
        const float product = T(c(j), i) * T(c(k), i);
        A(j, k) = A(j, k) + static_cast<double>(product);
      }
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= n; ++i) {
      const float product = T(c(j), i) * T(nv, i);
      A(j, m + 1) = A(j, m + 1) + static_cast<double>(product);
    }
  for (int j = 2; j <= m; ++j)
    for (int k = 1; k <= j - 1; ++k)
      A(j, k) = A(k, j);
  if (b.empty()) return out;
  for (int i = 1; i <= n; ++i) {
    // The value starts from the intercept, b[0], or from 0 without one. Unlike the matrix sums,
    // everything in this loop accumulates in single precision, so the order of the terms matters
    // as well.
    float f = zero_intercept ? 0.0f : b[0];
    if (zero_intercept) {
      for (int j = 1; j <= nv - 1; ++j)
        f = f + b[static_cast<std::size_t>(j) - 1] * T(j, i);
      out.fit_sum = out.fit_sum + f * f;
      out.total_sum = out.total_sum + T(nv, i) * T(nv, i);
    } else {
      for (int j = 2; j <= nv; ++j)
        f = f + b[static_cast<std::size_t>(j) - 1] * T(j - 1, i);
      out.fit_sum = out.fit_sum + (f - mean) * (f - mean);
      out.total_sum = out.total_sum + (T(nv, i) - mean) * (T(nv, i) - mean);
    }
    out.fitted.push_back(f);
  }
  return out;
}

// The bits of a number; every NaN alike, since which NaN an operation on
// two of them gives is the compiler's choice, and no result depends on it.
std::uint64_t bits(double x) {
  // Comparing bits tells 0 from -0, which == does not, while this one shared pattern lets NaN
  // match NaN, which == never does.
  if (std::isnan(x)) return 0x7FF8000000000000u;
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
// A separate overload keeps floats at their own 32 bits instead of widening them to double.
std::uint32_t bits(float x) {
  if (std::isnan(x)) return 0x7FC00000u;
  std::uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

TEST(NormalEquationsForm, SumsAreThoseOfThePlainLoopBitForBit) {
  std::mt19937 rng(271828);
  std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
  std::uniform_int_distribution<int> pick(0, 99);
  // The values cover signed zeros, a subnormal, magnitudes whose squares overflow to infinity,
  // infinity itself and NaN.
  const float specials[] = {0.0f,
                            -0.0f,
                            1e-40f,
                            -3e38f,
                            3e38f,
                            1e20f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  struct Shape {
    int points;
    int variable_count;
    bool specials;
  };
  // Point counts around the block of points taken at a time; column counts
  // around the four sums formed at once.
  const Shape shapes[] = {{1, 1, false},  {3, 2, false},   {255, 3, false}, {256, 4, false},
                          {257, 5, true}, {600, 8, false}, {513, 11, true}, {1000, 20, false},
                          {40, 20, true}, {7, 6, true}};
  for (const Shape& shape : shapes) {
    for (const bool zero_intercept : {false, true}) {
      SCOPED_TRACE(std::to_string(shape.points) + " points, " +
                   std::to_string(shape.variable_count) + " columns" +
                   (zero_intercept ? ", zero intercept" : ""));
      Columns t(static_cast<std::size_t>(shape.variable_count) + 1);
      t[0].assign(static_cast<std::size_t>(shape.points), 1.0f);
      for (std::size_t c = 1; c < t.size(); ++c) {
        for (int i = 0; i < shape.points; ++i) {
          // One draw decides two things. In shapes with specials, 0 to 7 picks an entry of the
          // eight-element table, so that limit must match its size. Otherwise a draw below 50
          // keeps the full spread and the rest are scaled by 1/1000, which mixes magnitudes and
          // makes rounding depend on the order of summation.
          const int p = pick(rng);
          t[c].push_back(shape.specials && p < 8 ? specials[p]
                                                 : spread(rng) * (p < 50 ? 1 : 1e-3f));
        }
      }
      const FitInput input{t, shape.points, shape.variable_count, zero_intercept};
      const NormalEquations eq = form_normal_equations(input);
      const PlainFit plain = plain_fit(t, zero_intercept, {}, 0.0f);
      ASSERT_EQ(eq.m(), static_cast<int>(plain.a.size()));
      for (int j = 1; j <= eq.m(); ++j)
        for (int k = 1; k <= eq.m() + 1; ++k)
          ASSERT_EQ(bits(eq.at(j, k)),
                    bits(plain.a[static_cast<std::size_t>(j) - 1][static_cast<std::size_t>(k) - 1]))
              << "A(" << j << ", " << k << ") " << eq.at(j, k);

      const FitResult r = fit_least_squares(input);
      // A fit that stopped without coefficients has no quality sums to compare. This happens for
      // the one-column shape with a zero intercept, which has no terms.
      if (r.coefficients.empty()) continue;
      // The plain loop receives the coefficients and mean of the fit itself, so a mismatch below
      // points to the fitted values or the sums, not to the solve.
      const PlainFit quality = plain_fit(t, zero_intercept, r.coefficients, r.mean);
      ASSERT_EQ(r.fitted_values.size(), quality.fitted.size());
      for (std::size_t i = 0; i < quality.fitted.size(); ++i)
        ASSERT_EQ(bits(r.fitted_values[i]), bits(quality.fitted[i])) << "point " << i + 1;
      EXPECT_EQ(bits(r.fit_sum), bits(quality.fit_sum));
      EXPECT_EQ(bits(r.total_sum), bits(quality.total_sum));
      // The guard in the divisor keeps the quotient from becoming 0/0 when every y equals the
      // mean.
      EXPECT_EQ(bits(r.correlation_r),
                bits(std::sqrt(quality.fit_sum / (quality.total_sum + kTotalSumGuard))));
    }
  }
}

}  // namespace
}  // namespace tram
