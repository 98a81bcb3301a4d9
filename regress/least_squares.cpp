#include "regress/least_squares.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

const float* column_data(const FitInput& input, int column) {
  return input.transformed_data[static_cast<std::size_t>(column)].data();
}

// Fitted values, the two sums and R for the coefficients in `result`. The
// fitted values are built a column at a time for all points, each point
// still taking its terms in order; the sums then run in point order.
void compute_fit_quality(const FitInput& input, FitResult& result) {
  const int nv = input.variable_count;
  const auto n = static_cast<std::size_t>(input.point_count);
  const auto& b = result.coefficients;
  float* fitted = result.fitted_values.data();
  // Through the origin the fit starts from 0 and takes columns 1..NV-1;
  // with an intercept it starts from coefficient 1 and takes columns
  // 0..NV-2 with coefficients 2..NV.
  const int first = input.zero_intercept ? 1 : 2;
  const float start = input.zero_intercept ? 0.0f : b[0];
  for (std::size_t i = 0; i < n; ++i)
    fitted[i] = start;
  for (int j = first; j <= (input.zero_intercept ? nv - 1 : nv); ++j) {
    const float bj = b[static_cast<std::size_t>(j) - 1];
    const float* x = column_data(input, input.zero_intercept ? j : j - 1);
    for (std::size_t i = 0; i < n; ++i)
      fitted[i] = fitted[i] + bj * x[i];
  }
  const float* y = column_data(input, nv);
  // Through the origin both sums are taken about zero.
  const float centre = input.zero_intercept ? 0.0f : result.mean;
  for (std::size_t i = 0; i < n; ++i) {
    const float fit_part = input.zero_intercept ? fitted[i] : fitted[i] - centre;
    const float total_part = input.zero_intercept ? y[i] : y[i] - centre;
    result.fit_sum = result.fit_sum + fit_part * fit_part;
    result.total_sum = result.total_sum + total_part * total_part;
  }
  result.correlation_r = std::sqrt(result.fit_sum / (result.total_sum + kTotalSumGuard));
}

// Products formed two at a time in single precision and widened to two
// doubles: the widest step every 64-bit target has for both. Each sum still
// receives its products one at a time, in point order.
using Float2 = float __attribute__((vector_size(8)));
using Double2 = double __attribute__((vector_size(16)));

Double2 products(const float* x, Float2 factor) {
  Float2 v;
  std::memcpy(&v, x, sizeof v);
  return __builtin_convertvector(v * factor, Double2);
}

// For each of `count` rows of `width` values: sums[k] += row[j] * row[j + k],
// k = 0..run-1, run a multiple of 4, the rows in order. Eight sums (four
// where fewer are left) stay in registers across the rows.
void add_products(double* sums, const float* rows, int width, int count, int j, int run) {
  int k = 0;
  for (; k + 8 <= run; k += 8) {
    Double2 a[4];
    std::memcpy(a, sums + k, sizeof a);
    for (int b = 0; b < count; ++b) {
      const float* x = rows + static_cast<std::ptrdiff_t>(b) * width + j;
      const Float2 f = {x[0], x[0]};
      a[0] += products(x + k, f);
      a[1] += products(x + k + 2, f);
      a[2] += products(x + k + 4, f);
      a[3] += products(x + k + 6, f);
    }
    std::memcpy(sums + k, a, sizeof a);
  }
  for (; k < run; k += 4) {
    Double2 a[2];
    std::memcpy(a, sums + k, sizeof a);
    for (int b = 0; b < count; ++b) {
      const float* x = rows + static_cast<std::ptrdiff_t>(b) * width + j;
      const Float2 f = {x[0], x[0]};
      a[0] += products(x + k, f);
      a[1] += products(x + k + 2, f);
    }
    std::memcpy(sums + k, a, sizeof a);
  }
}

int round_up_to_4(int x) {
  return (x + 3) / 4 * 4;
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

  // Row j of the upper triangle with its right-hand side, A(j, j..m+1),
  // is the products of regressor j with regressors j..m and the response.
  // With the regressors and the response of a point side by side in a row,
  // that is one run of the row, so one pass over the points forms every
  // entry, each summed in point order as the method says. Each run is
  // padded to a multiple of 4 with zeros at the end of the row.
  const int values = m + 1;      // regressors c(1..m), then the response
  const int width = values + 4;  // room for the padding of the longest run
  std::vector<int> offset(static_cast<std::size_t>(m) + 1, 0);
  for (int j = 1; j <= m; ++j) {
    offset[static_cast<std::size_t>(j)] =
        offset[static_cast<std::size_t>(j) - 1] + round_up_to_4(values - (j - 1));
  }
  std::vector<double> sums(static_cast<std::size_t>(offset[static_cast<std::size_t>(m)]), 0.0);

  // The points a block at a time, copied into rows that stay in the cache.
  constexpr int kBlock = 256;
  std::vector<float> rows(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(width), 0.0f);
  std::vector<const float*> columns(static_cast<std::size_t>(values));
  for (int j = 1; j <= m; ++j)
    columns[static_cast<std::size_t>(j) - 1] =
        column_data(input, regressor_column(j, input.zero_intercept));
  columns[static_cast<std::size_t>(m)] = column_data(input, input.variable_count);

  for (int first = 0; first < n; first += kBlock) {
    const int count = std::min(kBlock, n - first);
    for (int v = 0; v < values; ++v) {
      const float* column = columns[static_cast<std::size_t>(v)] + first;
      for (int b = 0; b < count; ++b)
        rows[static_cast<std::size_t>(b * width + v)] = column[b];
    }
    for (int j = 0; j < m; ++j) {
      const auto o = static_cast<std::size_t>(offset[static_cast<std::size_t>(j)]);
      const int run = offset[static_cast<std::size_t>(j) + 1] - offset[static_cast<std::size_t>(j)];
      add_products(sums.data() + o, rows.data(), width, count, j, run);
    }
  }

  for (int j = 1; j <= m; ++j) {
    const double* run = sums.data() + offset[static_cast<std::size_t>(j) - 1];
    for (int k = j; k <= m + 1; ++k)
      eq.at(j, k) = run[k - j];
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

void store_fit(const FitResult& fit, SharedBlock& block) {
  for (int j = 1; j <= fit.m; ++j)
    block.coefficient(j) = fit.coefficients[static_cast<std::size_t>(j) - 1];
  for (int i = 1; i <= block.point_count; ++i)
    block.fitted(i) = fit.fitted_values[static_cast<std::size_t>(i) - 1];
  block.correlation_r = fit.correlation_r;
}

}  // namespace tram
