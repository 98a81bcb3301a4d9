#include "regress/fit_accuracy.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "regress/least_squares.h"

namespace tram {
namespace {

using Columns = std::vector<std::vector<float>>;

// A numeric CSV as transformed_data: column 0 the constant 1.0, then the
// file's columns in order. Lines starting with '#' and the header are
// skipped; `header` receives the '#' lines.
Columns read_columns(const std::string& path, std::string* header = nullptr) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Columns data;
  std::string line;
  bool named = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (header) *header += line + "\n";
      continue;
    }
    if (!named) {
      named = true;
      continue;
    }
    std::vector<float> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ','))
      row.push_back(std::stof(field));
    if (data.empty()) data.resize(row.size() + 1);
    data[0].push_back(1.0f);
    for (std::size_t c = 0; c < row.size(); ++c)
      data[c + 1].push_back(row[c]);
  }
  return data;
}

FitInput input_for(const Columns& data, bool zero_intercept) {
  return FitInput{data, static_cast<int>(data[0].size()), static_cast<int>(data.size()) - 1,
                  zero_intercept};
}

double relative_digits(double value, double exact) {
  return -std::log10(std::fabs(value - exact) / std::fabs(exact));
}

// The certified value named NAME in the file's comments ("NAME = value").
double certified(const std::string& header, const std::string& name) {
  const std::size_t at = header.find(name + " = ");
  if (at == std::string::npos) throw std::runtime_error(name + " not certified");
  return std::stod(header.substr(at + name.size() + 3));
}

// An independent solve of the least-squares problem: the normal equations
// of the same columns in long double, by elimination with partial pivoting.
std::vector<long double> long_double_solve(const Columns& data, bool zero_intercept) {
  const int nv = static_cast<int>(data.size()) - 1;
  const int first = zero_intercept ? 1 : 0;
  const int m = nv - first;
  const std::size_t n = data[0].size();
  std::vector<std::vector<long double>> a(
      static_cast<std::size_t>(m), std::vector<long double>(static_cast<std::size_t>(m) + 1));
  for (int j = 0; j < m; ++j) {
    for (int k = 0; k <= m; ++k) {
      const auto& u = data[static_cast<std::size_t>(first + j)];
      const auto& v = data[static_cast<std::size_t>(k < m ? first + k : nv)];
      long double sum = 0;
      for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<long double>(u[i]) * static_cast<long double>(v[i]);
      a[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] = sum;
    }
  }
  for (int c = 0; c < m; ++c) {
    int p = c;
    for (int r = c + 1; r < m; ++r) {
      if (std::fabs(a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) >
          std::fabs(a[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)])) {
        p = r;
      }
    }
    std::swap(a[static_cast<std::size_t>(c)], a[static_cast<std::size_t>(p)]);
    for (int r = 0; r < m; ++r) {
      if (r == c) continue;
      const long double f = a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] /
                            a[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
      for (int k = c; k <= m; ++k) {
        a[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] -=
            f * a[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
      }
    }
  }
  std::vector<long double> b;
  for (int j = 0; j < m; ++j) {
    b.push_back(a[static_cast<std::size_t>(j)][static_cast<std::size_t>(m)] /
                a[static_cast<std::size_t>(j)][static_cast<std::size_t>(j)]);
  }
  return b;
}

void expect_reference_agrees(const FitAccuracy& accuracy, const std::vector<long double>& exact,
                             double digits) {
  ASSERT_EQ(accuracy.reference.size(), exact.size());
  for (std::size_t j = 0; j < exact.size(); ++j) {
    EXPECT_GE(relative_digits(accuracy.reference[j], static_cast<double>(exact[j])), digits)
        << "coefficient " << j + 1 << ": " << accuracy.reference[j] << " against "
        << static_cast<double>(exact[j]);
  }
}

// ---------------------------------------------------------------------------
// Reference data

TEST(FitAccuracy, NorrisAgreesToAtLeastSixDigits) {
  std::string header;
  const Columns data = read_columns(TRAM_TEST_DATA "/norris.csv", &header);
  ASSERT_EQ(data[0].size(), 36u);
  const FitInput input = input_for(data, false);
  const FitResult fit = fit_least_squares(input);
  ASSERT_EQ(fit.status, FitStatus::kSolved);

  const FitAccuracy accuracy = check_fit_accuracy(input, fit.coefficients);
  ASSERT_EQ(accuracy.status, AccuracyStatus::kCompared);
  EXPECT_GE(accuracy.digits, 6.0);
  EXPECT_EQ(accuracy.rank, 2);
  // The reference is the double solution of the data as the suite holds
  // them (single precision); long double normal equations of the same data
  // agree with it far beyond the digits compared.
  expect_reference_agrees(accuracy, long_double_solve(data, false), 11.0);
  // The certified values belong to the decimal data; rounding the data to
  // single precision moves the intercept in its sixth digit.
  EXPECT_GE(relative_digits(accuracy.reference[0], certified(header, "B0")), 5.0);
  EXPECT_GE(relative_digits(accuracy.reference[1], certified(header, "B1")), 7.0);
}

// collinear.csv, made for this check: X1 = 1..20, X2 = X1 + 0.005 * ((7 i mod
// 5) - 2), Y = 10 + 2 X1 + 3 X2 + (0.1 / 3) * ((3 i mod 7) - 3), rounded to
// six digits. X2 differs from X1 by at most 0.01: the fit still reports
// success, with slopes a few percent off.
TEST(FitAccuracy, NearlyCollinearColumnsKeepUnderThreeDigits) {
  const Columns data = read_columns(TRAM_TEST_DATA "/collinear.csv");
  ASSERT_EQ(data.size(), 4u);
  const FitInput input = input_for(data, false);
  const FitResult fit = fit_least_squares(input);
  ASSERT_EQ(fit.status, FitStatus::kSolved);

  const FitAccuracy accuracy = check_fit_accuracy(input, fit.coefficients);
  ASSERT_EQ(accuracy.status, AccuracyStatus::kCompared);
  EXPECT_LT(accuracy.digits, 3.0);
  // The reference itself is sound: the loss is the fit's, not the check's.
  EXPECT_GE(accuracy.reference_digits, 8.0);
  expect_reference_agrees(accuracy, long_double_solve(data, false), 8.0);

  const FitInput through_origin = input_for(data, true);
  const FitResult zero_fit = fit_least_squares(through_origin);
  ASSERT_EQ(zero_fit.status, FitStatus::kSolved);
  const FitAccuracy zero = check_fit_accuracy(through_origin, zero_fit.coefficients);
  ASSERT_EQ(zero.status, AccuracyStatus::kCompared);
  EXPECT_LT(zero.digits, 3.0);
  expect_reference_agrees(zero, long_double_solve(data, true), 8.0);
}

// ---------------------------------------------------------------------------
// Well-conditioned cases

TEST(FitAccuracy, ExactFitAgreesToSinglePrecision) {
  Columns data(3);
  for (int i = 1; i <= 10; ++i) {
    data[0].push_back(1.0f);
    data[1].push_back(static_cast<float>(i));
    data[2].push_back(static_cast<float>(2 + 3 * i));
  }
  const FitInput input = input_for(data, false);
  const FitResult fit = fit_least_squares(input);
  ASSERT_EQ(fit.status, FitStatus::kSolved);
  const FitAccuracy accuracy = check_fit_accuracy(input, fit.coefficients);
  ASSERT_EQ(accuracy.status, AccuracyStatus::kCompared);
  EXPECT_NEAR(accuracy.reference[0], 2.0, 1e-13);
  EXPECT_NEAR(accuracy.reference[1], 3.0, 1e-13);
  EXPECT_GE(accuracy.digits, 7.0);
}

// Y = 3 X with an intercept: the intercept is 0 up to rounding in both
// solutions, so its relative difference is noise. It is judged by its
// effect on the fitted values instead and does not spoil the figure.
TEST(FitAccuracy, CoefficientNearZeroIsJudgedByItsEffect) {
  Columns data(3);
  for (int i = 1; i <= 15; ++i) {
    const float x = 0.1f * static_cast<float>(i);
    data[0].push_back(1.0f);
    data[1].push_back(x);
    data[2].push_back(3.0f * x);
  }
  const FitInput input = input_for(data, false);
  const FitResult fit = fit_least_squares(input);
  ASSERT_EQ(fit.status, FitStatus::kSolved);
  const FitAccuracy accuracy = check_fit_accuracy(input, fit.coefficients);
  ASSERT_EQ(accuracy.status, AccuracyStatus::kCompared);
  ASSERT_LT(std::fabs(accuracy.reference[0]), 1e-6);
  // The case at hand: the intercepts differ by far more than their size.
  ASSERT_GT(std::fabs(static_cast<double>(fit.coefficients[0]) - accuracy.reference[0]),
            std::fabs(accuracy.reference[0]));
  EXPECT_GE(accuracy.digits, 6.0);
}

TEST(FitAccuracy, ZeroInterceptMatchesTheClosedForm) {
  Columns data(3);
  long double sxy = 0;
  long double sxx = 0;
  for (int i = 1; i <= 12; ++i) {
    const float x = 0.7f * static_cast<float>(i);
    const float y = 2.5f * x + (i % 3 == 0 ? 0.2f : -0.1f);
    data[0].push_back(1.0f);
    data[1].push_back(x);
    data[2].push_back(y);
    sxy += static_cast<long double>(x) * static_cast<long double>(y);
    sxx += static_cast<long double>(x) * static_cast<long double>(x);
  }
  const FitInput input = input_for(data, true);
  const FitResult fit = fit_least_squares(input);
  ASSERT_EQ(fit.status, FitStatus::kSolved);
  ASSERT_EQ(fit.coefficients.size(), 1u);
  const FitAccuracy accuracy = check_fit_accuracy(input, fit.coefficients);
  ASSERT_EQ(accuracy.status, AccuracyStatus::kCompared);
  ASSERT_EQ(accuracy.reference.size(), 1u);
  EXPECT_GE(relative_digits(accuracy.reference[0], static_cast<double>(sxy / sxx)), 13.0);
  EXPECT_GE(accuracy.digits, 6.0);
}

// ---------------------------------------------------------------------------
// The figure itself, on coefficients set apart from the reference

TEST(FitAccuracy, DigitsCountTheLargestDifference) {
  const Columns data = read_columns(TRAM_TEST_DATA "/norris.csv");
  const FitInput input = input_for(data, false);
  const FitAccuracy reference = reference_fit(input);
  ASSERT_EQ(reference.status, AccuracyStatus::kCompared);
  const double b0 = reference.reference[0];
  const double b1 = reference.reference[1];
  // The intercept of Norris is small next to the response (about 550), so
  // its scale is that size and not its own.
  const double y_size = [&] {
    double sum = 0;
    for (float y : data[2])
      sum += static_cast<double>(y) * static_cast<double>(y);
    return std::sqrt(sum / static_cast<double>(data[2].size()));
  }();
  ASSERT_GT(y_size, 100 * std::fabs(b0));

  struct Case {
    double b0, b1;
    double digits;
  };
  const Case cases[] = {
      {b0, b1 * (1 + 1e-2), 2.0},
      {b0, b1 * (1 - 1e-4), 4.0},
      {b0, b1 * (1 + 3e-6), -std::log10(3e-6)},
      {b0 + y_size * 1e-3, b1, 3.0},
      {b0 - y_size * 1e-5, b1, 5.0},
      {b0 + y_size * 1e-2, b1 * (1 + 1e-4), 2.0},  // the worse of the two
  };
  for (const Case& c : cases) {
    const float coefficients[] = {static_cast<float>(c.b0), static_cast<float>(c.b1)};
    const FitAccuracy a = check_fit_accuracy(input, coefficients);
    ASSERT_EQ(a.status, AccuracyStatus::kCompared);
    EXPECT_NEAR(a.digits, c.digits, 0.05) << c.b0 << " " << c.b1;
  }
  const float far_off[] = {static_cast<float>(b0), static_cast<float>(-b1)};
  EXPECT_EQ(check_fit_accuracy(input, far_off).digits, 0.0);
}

// ---------------------------------------------------------------------------
// Problems with no comparison

TEST(FitAccuracy, ProblemsWithoutAUniqueSolution) {
  Columns twins(4);
  for (int i = 1; i <= 6; ++i) {
    twins[0].push_back(1.0f);
    twins[1].push_back(static_cast<float>(i));
    twins[2].push_back(static_cast<float>(i));
    twins[3].push_back(static_cast<float>(i * i));
  }
  const float three[] = {1, 2, 3};
  EXPECT_EQ(check_fit_accuracy(input_for(twins, false), three).status,
            AccuracyStatus::kRankDeficient);

  Columns zeros = twins;
  zeros[2].assign(6, 0.0f);
  EXPECT_EQ(reference_fit(input_for(zeros, false)).status, AccuracyStatus::kRankDeficient);

  Columns few(3);  // two points, an intercept and one term; one point is too few
  few[0] = {1, 1};
  few[1] = {1, 2};
  few[2] = {3, 5};
  Columns one_point = few;
  for (auto& c : one_point)
    c.resize(1);
  EXPECT_EQ(reference_fit(input_for(one_point, false)).status, AccuracyStatus::kRankDeficient);

  Columns not_finite = few;
  not_finite[2][1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(reference_fit(input_for(not_finite, false)).status, AccuracyStatus::kNotFinite);

  const float one[] = {1};
  EXPECT_EQ(check_fit_accuracy(input_for(few, false), one).status, AccuracyStatus::kNoFit);
  EXPECT_EQ(reference_fit(FitInput{few, 0, 2, false}).status, AccuracyStatus::kNoFit);
  Columns only_y = {{1, 1}, {3, 5}};
  EXPECT_EQ(reference_fit(input_for(only_y, true)).status, AccuracyStatus::kNoFit);
  // With an intercept and no term the reference is the mean.
  const FitAccuracy mean = reference_fit(input_for(only_y, false));
  ASSERT_EQ(mean.status, AccuracyStatus::kCompared);
  EXPECT_DOUBLE_EQ(mean.reference[0], 4.0);

  EXPECT_THROW(reference_fit(FitInput{few, 3, 2, false}), std::invalid_argument);
  EXPECT_THROW(reference_fit(FitInput{few, 2, 3, false}), std::invalid_argument);
}

}  // namespace
}  // namespace tram
