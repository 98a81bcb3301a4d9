/*
 * Evaluates every column's formula in double at the data points and lays the results out as
 * regressor columns, or reports the first place without a value. transform_double computes the
 * columns one at a time and hands them to assemble_columns, which turns a refusal into a message
 * or puts the column of ones in front. A caller that keeps single columns for reuse can call
 * double_column and assemble_columns itself.
 */
#include "analysis/double_columns.h"

#include <cstdio>
#include <stdexcept>

namespace tram {

// Stops at the shorter of the two lists, so a row of X values without its Y prints just the X
// part.
std::string point_text(const DataSet& data, std::span<const double> values) {
  std::string out;
  for (std::size_t v = 0; v < values.size() && v < data.variables.size(); ++v) {
    char number[32];
    std::snprintf(number, sizeof number, "%.10g", values[v]);
    if (!out.empty()) out += ", ";
    out += data.variables[v] + " = " + number;
  }
  return out;
}

namespace {

// With two independent variables each point needs three values, Y included.
void check_points(const DataSet& data) {
  const auto width = static_cast<std::size_t>(data.independent_count) + 1;
  for (const auto& point : data.points) {
    if (point.size() != width)
      throw std::invalid_argument("a data point has not one value for each variable");
  }
}

}  // namespace

DoubleColumn double_column(const DataSet& data, const DoubleFormula& formula) {
  DoubleColumn out;
  out.values.resize(data.points.size());
  for (std::size_t i = 0; i < data.points.size(); ++i) {
    const DoubleResult r = formula.evaluate(data.points[i]);
    if (!r.ok()) {
      // Drops the values computed so far, so a refused column never looks partly usable. The point
      // is counted from 1 because 0 means no refusal.
      out.values.clear();
      out.refused_point = static_cast<int>(i) + 1;
      out.refusal = r;
      return out;
    }
    out.values[i] = r.value;
  }
  return out;
}

DoubleColumns assemble_columns(const DataSet& data,
                               const std::vector<const DoubleColumn*>& columns) {
  check_points(data);
  const int n = data.point_count();
  const int nv = data.variable_count();
  if (columns.size() != static_cast<std::size_t>(nv))
    throw std::invalid_argument("there is not one column for each formula");
  DoubleColumns out;
  out.point_count = n;
  out.variable_count = nv;
  // Goes in column order, so with several refused columns the lowest-numbered one is reported.
  for (int k = 1; k <= nv; ++k) {
    const auto sk = static_cast<std::size_t>(k);
    const DoubleColumn& c = *columns[sk - 1];
    if (c.refused_point == 0) continue;
    const auto si = static_cast<std::size_t>(c.refused_point) - 1;
    const std::string label = sk <= data.labels.size() ? data.labels[sk - 1] : "";
    const std::string place = si < data.places.size() ? data.places[si] : "";
    out.refusal = ColumnRefusal{
        k, c.refused_point, c.refusal.refusal,
        "column " + std::to_string(k) + " (\"" + label + "\") has no value at " +
            (place.empty() ? "point " + std::to_string(c.refused_point) : place) + " (" +
            point_text(data, data.points[si]) + "): " + std::string(c.refusal.why)};
    return out;
  }
  out.columns.reserve(static_cast<std::size_t>(nv) + 1);
  // Ones at index 0 make the index of every other column equal its column number.
  out.columns.emplace_back(static_cast<std::size_t>(n), 1.0);
  for (const DoubleColumn* c : columns)
    out.columns.push_back(c->values);
  return out;
}

DoubleColumns transform_double(const DataSet& data) {
  check_points(data);
  std::vector<DoubleColumn> computed;
  std::vector<const DoubleColumn*> columns;
  // `columns` keeps pointers into `computed`; without this reservation a growing vector would move
  // its elements and leave them dangling.
  computed.reserve(data.formulas.size());
  for (const std::string& f : data.formulas) {
    computed.push_back(double_column(data, DoubleFormula(f, data.independent_count)));
    columns.push_back(&computed.back());
    // The first refused column decides: the others need not be read.
    if (computed.back().refused_point != 0) break;
  }
  // Fills the places after a refused column with that same column, to satisfy the count that
  // assemble_columns checks. With four formulas and column 2 refused the list is 1, 2, 2, 2, and
  // assembly stops at the first 2.
  while (columns.size() < data.formulas.size())
    columns.push_back(&computed.back());
  return assemble_columns(data, columns);
}

}  // namespace tram
