#pragma once
// The least-squares fit of the equation solution: the normal equations,
// their Gauss-Jordan solve, the fitted values and R. No console here, so a
// batch fit or a benchmark can call it as the dialog does.
//
// Precision is part of the result: data, products of two data values,
// coefficients, fitted values, the mean, the sums and R are single
// precision; the normal equations are summed and solved in double.

#include <cstdint>
#include <vector>

#include "common/shared_block.h"

namespace tram {

// How a fit ended. The dialog shows the matching message.
enum class FitStatus : std::uint8_t {
  kSolved,     // coefficients, fitted values and R belong to a good fit
  kZeroPivot,  // two identical rows, or a pivot no larger than 0.0001
  kRAboveOne,  // solved, but R came out above 1 (or not a number)
  kNoPoints,   // point_count is 0 or less: no equations to form
  kNoTerms,    // no coefficient to solve for (zero intercept with one column)
};

// The absolute pivot threshold: a pivot whose size is at most this fails.
inline constexpr double kPivotThreshold = 0.0001;
// Added to the total sum in every case, so that all-equal data cannot
// divide by zero.
inline constexpr float kTotalSumGuard = 1E-07f;

// The augmented normal equations A: rows 1..m, columns 1..m+1, where column
// m+1 is the right-hand side. Indices are 1-based, as the method counts.
class NormalEquations {
 public:
  explicit NormalEquations(int m = 0);
  int m() const { return m_; }
  double& at(int row, int column) { return a_[index(row, column)]; }
  double at(int row, int column) const { return a_[index(row, column)]; }

 private:
  std::size_t index(int row, int column) const;
  int m_;
  std::vector<double> a_;
};

// What the fit works on. `transformed_data[c][i-1]` is column c at point i;
// column 0 holds 1.0 (the intercept's regressor), columns 1..NV-1 the
// independent variables, column NV the dependent one.
struct FitInput {
  const std::vector<std::vector<float>>& transformed_data;
  int point_count;
  int variable_count;
  bool zero_intercept;
};

// The number of coefficients solved for: NV with an intercept, NV-1 without.
int coefficient_count(int variable_count, bool zero_intercept);

// Sums the upper triangle and the right-hand side in increasing point
// order, each product in single precision widened to double, then mirrors
// the lower triangle. Throws std::invalid_argument when the arrays are
// smaller than the counts say.
NormalEquations form_normal_equations(const FitInput& input);

// True when two rows of A agree exactly in columns 1..m (the right-hand
// side is not compared).
bool has_identical_rows(const NormalEquations& equations);

// Gauss-Jordan elimination with partial pivoting among the rows not yet
// used; on equal candidates the lowest row wins. Fills pivot_row[c-1] with
// the row used for column c (as far as the solve got) and returns
// kZeroPivot as soon as a pivot is at most kPivotThreshold in size, else
// kSolved. Solution j is then at(pivot_row[j-1], m+1).
FitStatus gauss_jordan(NormalEquations& equations, std::vector<int>& pivot_row);

struct FitResult {
  FitStatus status = FitStatus::kNoPoints;
  int m = 0;
  // Element j-1 is coefficient j (1..m); empty unless the solve succeeded.
  // With an intercept coefficient 1 is the intercept and coefficient k the
  // factor of column k-1; through the origin coefficient k is that of
  // column k.
  std::vector<float> coefficients;
  // Element i-1 is point i; all 0 when the solve did not succeed.
  std::vector<float> fitted_values;
  float mean = 0.0f;  // mean of y, with an intercept only
  float fit_sum = 0.0f;
  float total_sum = 0.0f;
  float correlation_r = 0.0f;  // 0 when the solve did not succeed
};

// The whole fit: equations, identical-rows test, solve, coefficients,
// fitted values, sums and R, and the test of R against 1. Throws
// std::invalid_argument when the arrays are smaller than the counts say.
FitResult fit_least_squares(const FitInput& input);

// Puts a fit that came to a solution (kSolved or kRAboveOne) into the block
// as the equation solution hands it over: coefficients 1..m, the fitted
// values and R. The intercept choice, term_count and return_code are the
// caller's.
void store_fit(const FitResult& fit, SharedBlock& block);

}  // namespace tram
