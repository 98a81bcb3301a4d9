/*
 * Builds the module data, with answer slots for the larger of both counts plus the unused element
 * 0.
 */
#include "forecast/forecast_state.h"

#include <algorithm>
#include <cstddef>

namespace tram {

ForecastState::ForecastState(int variable_count, int independent_count)
    : evaluator(variable_count, independent_count),
      entered_texts(
          static_cast<std::size_t>(std::max({variable_count, independent_count, 0}) + 1)) {}

}  // namespace tram
