#pragma once
// The transformed columns computed again in double: each column's formula
// read by the double reading (formula/double_reading.h) at every point of
// the data as read. Where the modules' evaluator gives 1E+38 or rounds, this
// gives the value the formula means, or refuses, naming the column, the
// point and the reason.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/data_set.h"
#include "formula/double_reading.h"

namespace tram {

// Why the columns could not be computed: the first column and point (in
// column order, then point order) that have no value.
struct ColumnRefusal {
  int column = 0;  // 1..variable_count
  int point = 0;   // 1..point_count
  DoubleRefusal reason = DoubleRefusal::kNone;
  std::string message;  // one line: column, label, place, values and why
};

struct DoubleColumns {
  int point_count = 0;
  int variable_count = 0;
  // columns[c][i]: column c at point i+1; column 0 is 1.0 everywhere (the
  // intercept's regressor), columns 1..variable_count as transformed.
  // Empty when refused.
  std::vector<std::vector<double>> columns;
  std::optional<ColumnRefusal> refusal;

  bool ok() const { return !refusal; }
};

// Throws std::invalid_argument when a point has not one value for each
// variable.
DoubleColumns transform_double(const DataSet& data);

// One formula at every point of the data, or the first point at which it
// has no value: the part of transform_double that does not depend on the
// column's place, for a caller that reads one formula in many sets of
// columns.
struct DoubleColumn {
  std::vector<double> values;  // empty when refused
  int refused_point = 0;       // 1..point_count, 0 when defined everywhere
  DoubleResult refusal;
};
DoubleColumn double_column(const DataSet& data, const DoubleFormula& formula);

// The columns of `data` from its formulas' columns (column k's at
// [k-1]), as transform_double gives them, refusal included.
DoubleColumns assemble_columns(const DataSet& data,
                               const std::vector<const DoubleColumn*>& columns);

// "HOURS = 3, CELLS = 0": the values of a point (or of a row of X values
// alone), for messages.
std::string point_text(const DataSet& data, std::span<const double> values);

}  // namespace tram
