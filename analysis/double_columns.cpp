#include "analysis/double_columns.h"

#include <cstdio>
#include <stdexcept>

namespace tram {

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

DoubleColumns transform_double(const DataSet& data) {
  const int n = data.point_count();
  const int nv = data.variable_count();
  const auto width = static_cast<std::size_t>(data.independent_count) + 1;
  for (const auto& point : data.points) {
    if (point.size() != width)
      throw std::invalid_argument("a data point has not one value for each variable");
  }
  DoubleColumns out;
  out.point_count = n;
  out.variable_count = nv;
  out.columns.assign(static_cast<std::size_t>(nv) + 1, std::vector<double>());
  out.columns[0].assign(static_cast<std::size_t>(n), 1.0);
  for (int k = 1; k <= nv; ++k) {
    const auto sk = static_cast<std::size_t>(k);
    const DoubleFormula formula(data.formulas[sk - 1], data.independent_count);
    std::vector<double>& column = out.columns[sk];
    column.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const auto si = static_cast<std::size_t>(i);
      const DoubleResult r = formula.evaluate(data.points[si]);
      if (!r.ok()) {
        const std::string label = sk <= data.labels.size() ? data.labels[sk - 1] : "";
        const std::string place = si < data.places.size() ? data.places[si] : "";
        ColumnRefusal refusal{
            k, i + 1, r.refusal,
            "column " + std::to_string(k) + " (\"" + label + "\") has no value at " +
                (place.empty() ? "point " + std::to_string(i + 1) : place) + " (" +
                point_text(data, data.points[si]) + "): " + std::string(r.why)};
        DoubleColumns refused;
        refused.point_count = n;
        refused.variable_count = nv;
        refused.refusal = std::move(refusal);
        return refused;
      }
      column[si] = r.value;
    }
  }
  return out;
}

}  // namespace tram
