#pragma once
// The fitted equation used in the raw units, in double: for values of
// X(1)..X(n), each term's formula evaluated forward (the terms), the
// linear predictor from the double coefficients, and the dependent
// formula solved for Y. The prediction module does the same in single
// precision; this is the chain the analysis predicts with.

#include <span>
#include <string>
#include <vector>

#include "analysis/data_set.h"
#include "formula/double_reading.h"

namespace tram {

// The terms of one row, or why there are none.
struct TermValues {
  std::vector<double> values;  // columns 1..variable_count-1 at [c-1]
  int column = 0;              // the column that refused (0: none)
  DoubleRefusal refusal = DoubleRefusal::kNone;
  std::string why;

  bool ok() const { return refusal == DoubleRefusal::kNone; }
};

class PredictionChain {
 public:
  // `coefficients` as the fit lays them (element j-1 is coefficient j).
  PredictionChain(const DataSet& data, std::vector<double> coefficients, bool zero_intercept);

  int independent_count() const { return independent_count_; }

  // x[i-1] is X(i); Y is not known (a term that reads it has no value).
  TermValues terms(std::span<const double> x) const;
  // The same into `out`, reusing its storage: nothing is allocated once
  // `out` has held a row.
  void terms(std::span<const double> x, TermValues& out) const;
  double linear_predictor(std::span<const double> terms) const;
  // The Y whose transformed value is w, X(1)..X(n) from x.
  DoubleResult solve(double w, std::span<const double> x) const;
  // Whether Y has a value all the way between two transformed values that
  // both have one, and runs one way (DoubleFormula::solves_one_way).
  bool solves_one_way() const { return one_way_; }

 private:
  int independent_count_;
  std::vector<DoubleFormula> terms_;
  DoubleFormula dependent_;
  std::vector<double> coefficients_;
  bool zero_intercept_;
  bool one_way_;
};

}  // namespace tram
