#pragma once
// The module data of one run of TRAMFORE, with no console in it: what the
// prediction dialog, the plot and a batch prediction command work on.

#include <optional>
#include <string>
#include <vector>

#include "forecast/curve_plot.h"
#include "formula/formula.h"

namespace tram {

struct ForecastState {
  // Sized for the block's counts. entered_values and entered_texts have
  // room for every X(i), also when independent_count exceeds
  // variable_count; negative counts are taken as 0.
  ForecastState(int variable_count, int independent_count);

  // formulas(1..20), entered_values, term_values, case_index, work_value,
  // result_flag and the evaluator's own tables. In a plot, case_index is
  // the curve and entered_values(i, c) the constant of X(i) on curve c.
  FormulaState evaluator;
  // The formulas read once, for every case the module evaluates; without
  // them (before compile()) the text reduction evaluates.
  std::optional<CompiledFormulas> compiled;
  void compile() { compiled.emplace(evaluator); }
  const CompiledFormulas* compiled_formulas() const { return compiled ? &*compiled : nullptr; }
  // [i]: the last answer typed for X(i); [0] unused.
  std::vector<std::string> entered_texts;
  std::string title;  // record 61, for the printed table

  // The plot: what the set-up fixed, the scale that follows from it, and
  // the Y values of the curve computed last.
  PlotSettings plot;
  CurveScale scale;
  YPoints y_points{};
  int last_point = 0;  // of the first curve: the last point computed before drawing began
};

}  // namespace tram
