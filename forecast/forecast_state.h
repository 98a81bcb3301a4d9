#pragma once
// The module data of one run of TRAMFORE, with no console in it: what the
// prediction dialog, the plot and a batch prediction command work on.

#include <string>
#include <vector>

#include "forecast/evaluator.h"

namespace tram {

struct ForecastState {
  // Sized for the block's counts. entered_values and entered_texts have
  // room for every X(i), also when independent_count exceeds
  // variable_count; negative counts are taken as 0.
  ForecastState(int variable_count, int independent_count);

  // formulas(1..20), entered_values, term_values, case_index, work_value,
  // result_flag and the evaluator's own tables.
  FormulaState evaluator;
  // [i]: the last answer typed for X(i); [0] unused.
  std::vector<std::string> entered_texts;
  std::string title;  // record 61, for the printed table

  // The settings of the plot join here.
};

}  // namespace tram
