#include "regress/least_squares.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tram {

namespace {

// Double to single as the hardware rounds it; a finite value beyond the
// single range becomes an infinity of its sign rather than an undefined
// conversion.
float round_to_single(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (x > kMax) return std::numeric_limits<float>::infinity();
  if (x < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

// Regressor column of coefficient j: the constant column 0 leads with an
// intercept.
int regressor_column(int j, bool zero_intercept) {
  return zero_intercept ? j : j - 1;
}

void check_arrays(const FitInput& input) {
  const auto& data = input.transformed_data;
  const int first = input.zero_intercept ? 1 : 0;
  if (data.size() < static_cast<std::size_t>(input.variable_count) + 1) {
    throw std::invalid_argument("transformed_data has " + std::to_string(data.size()) +
                                " columns; variable_count " + std::to_string(input.variable_count) +
                                " needs " + std::to_string(input.variable_count + 1));
  }
  for (int c = first; c <= input.variable_count; ++c) {
    const std::size_t size = data[static_cast<std::size_t>(c)].size();
    if (size < static_cast<std::size_t>(input.point_count)) {
      throw std::invalid_argument("transformed_data column " + std::to_string(c) + " has " +
                                  std::to_string(size) + " points; point_count is " +
                                  std::to_string(input.point_count));
    }
  }
}

float value(const FitInput& input, int column, int point) {
  return input
      .transformed_data[static_cast<std::size_t>(column)][static_cast<std::size_t>(point) - 1];
}

// Fitted values, the two sums and R for the coefficients in `result`.
void compute_fit_quality(const FitInput& input, FitResult& result) {
  const int nv = input.variable_count;
  const auto& b = result.coefficients;
  for (int i = 1; i <= input.point_count; ++i) {
    float fitted = 0.0f;
    const float y = value(input, nv, i);
    float fit_part;
    float total_part;
    if (input.zero_intercept) {
      for (int j = 1; j <= nv - 1; ++j) {
        fitted = fitted + b[static_cast<std::size_t>(j) - 1] * value(input, j, i);
      }
      // Through the origin both sums are taken about zero.
      fit_part = fitted;
      total_part = y;
    } else {
      fitted = b[0];
      for (int j = 2; j <= nv; ++j) {
        fitted = fitted + b[static_cast<std::size_t>(j) - 1] * value(input, j - 1, i);
      }
      fit_part = fitted - result.mean;
      total_part = y - result.mean;
    }
    result.fitted_values[static_cast<std::size_t>(i) - 1] = fitted;
    result.fit_sum = result.fit_sum + fit_part * fit_part;
    result.total_sum = result.total_sum + total_part * total_part;
  }
  result.correlation_r = std::sqrt(result.fit_sum / (result.total_sum + kTotalSumGuard));
}

}  // namespace

NormalEquations::NormalEquations(int m)
    : m_(m < 0 ? 0 : m), a_(static_cast<std::size_t>(m_) * static_cast<std::size_t>(m_ + 1), 0.0) {}

std::size_t NormalEquations::index(int row, int column) const {
  if (row < 1 || row > m_ || column < 1 || column > m_ + 1) {
    throw std::out_of_range("A(" + std::to_string(row) + ", " + std::to_string(column) +
                            ") is outside rows 1.." + std::to_string(m_) + ", columns 1.." +
                            std::to_string(m_ + 1));
  }
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(m_ + 1) +
         static_cast<std::size_t>(column - 1);
}

int coefficient_count(int variable_count, bool zero_intercept) {
  return zero_intercept ? variable_count - 1 : variable_count;
}

NormalEquations form_normal_equations(const FitInput& input) {
  const int m = coefficient_count(input.variable_count, input.zero_intercept);
  NormalEquations eq(m);
  if (m < 1 || input.point_count < 1) return eq;
  check_arrays(input);
  const int n = input.point_count;
  const int response = input.variable_count;
  for (int k = 1; k <= m; ++k) {
    const int ck = regressor_column(k, input.zero_intercept);
    for (int j = 1; j <= k; ++j) {
      const int cj = regressor_column(j, input.zero_intercept);
      for (int i = 1; i <= n; ++i) {
        const float product = value(input, cj, i) * value(input, ck, i);
        eq.at(j, k) += static_cast<double>(product);
      }
    }
  }
  for (int j = 1; j <= m; ++j) {
    const int cj = regressor_column(j, input.zero_intercept);
    for (int i = 1; i <= n; ++i) {
      const float product = value(input, cj, i) * value(input, response, i);
      eq.at(j, m + 1) += static_cast<double>(product);
    }
  }
  for (int j = 2; j <= m; ++j) {
    for (int k = 1; k <= j - 1; ++k)
      eq.at(j, k) = eq.at(k, j);
  }
  return eq;
}

bool has_identical_rows(const NormalEquations& eq) {
  const int m = eq.m();
  for (int j = 1; j <= m - 1; ++j) {
    for (int k = j + 1; k <= m; ++k) {
      bool identical = true;
      for (int c = 1; c <= m && identical; ++c)
        identical = eq.at(j, c) - eq.at(k, c) == 0.0;
      if (identical) return true;
    }
  }
  return false;
}

FitStatus gauss_jordan(NormalEquations& eq, std::vector<int>& pivot_row) {
  const int m = eq.m();
  pivot_row.assign(static_cast<std::size_t>(m), 0);
  std::vector<bool> free_row(static_cast<std::size_t>(m) + 1, true);
  std::vector<double> w(static_cast<std::size_t>(m) + 1, 0.0);
  for (int c = 1; c <= m; ++c) {
    int p = 0;
    for (int j = 1; j <= m; ++j) {
      const auto sj = static_cast<std::size_t>(j);
      w[sj] = free_row[sj] ? std::fabs(eq.at(j, c)) : 0.0;
      // Only a strictly larger candidate replaces the current one, so the
      // lowest row wins a tie; a used row never becomes the pivot.
      if (free_row[sj] && (p == 0 || w[sj] > w[static_cast<std::size_t>(p)])) p = j;
    }
    free_row[static_cast<std::size_t>(p)] = false;
    pivot_row[static_cast<std::size_t>(c) - 1] = p;
    const double pivot = eq.at(p, c);
    // Written so that a pivot that is not a number fails as well.
    if (!(std::fabs(pivot) > kPivotThreshold)) return FitStatus::kZeroPivot;
    for (int k = c + 1; k <= m + 1; ++k)
      eq.at(p, k) = eq.at(p, k) / pivot;
    for (int l = 1; l <= m; ++l) {
      if (l == p) continue;
      const double factor = eq.at(l, c);
      for (int k = c + 1; k <= m + 1; ++k)
        eq.at(l, k) = eq.at(l, k) - eq.at(p, k) * factor;
    }
  }
  return FitStatus::kSolved;
}

FitResult fit_least_squares(const FitInput& input) {
  FitResult result;
  const int m = coefficient_count(input.variable_count, input.zero_intercept);
  result.m = m;
  if (m < 1) {
    result.status = FitStatus::kNoTerms;
    return result;
  }
  if (input.point_count < 1) {
    result.status = FitStatus::kNoPoints;
    return result;
  }
  check_arrays(input);
  result.fitted_values.assign(static_cast<std::size_t>(input.point_count), 0.0f);

  NormalEquations eq = form_normal_equations(input);
  if (!input.zero_intercept) {
    // Column 0 is all 1.0, so A(1, m+1) is the sum of y.
    result.mean = round_to_single(eq.at(1, m + 1) / static_cast<double>(input.point_count));
  }
  std::vector<int> pivot_row;
  if (has_identical_rows(eq) || gauss_jordan(eq, pivot_row) == FitStatus::kZeroPivot) {
    result.status = FitStatus::kZeroPivot;
    return result;
  }
  result.coefficients.resize(static_cast<std::size_t>(m));
  for (int j = 1; j <= m; ++j) {
    result.coefficients[static_cast<std::size_t>(j) - 1] =
        round_to_single(eq.at(pivot_row[static_cast<std::size_t>(j) - 1], m + 1));
  }
  compute_fit_quality(input, result);
  // An R that is not a number (data beyond the single range) is no good
  // fit either.
  result.status = result.correlation_r <= 1.0f ? FitStatus::kSolved : FitStatus::kRAboveOne;
  return result;
}

}  // namespace tram
