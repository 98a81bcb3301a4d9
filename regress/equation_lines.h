#pragma once
// The fitted equation as TRAMREGR shows it, in the labels of the
// transformed columns: one print statement a line. The main program's menu
// shows the same lines.

#include <span>
#include <vector>

#include "common/print_layout.h"
#include "common/protocol.h"

namespace tram {

// The label of the dependent column (variable_count) at column 5 followed
// by " = ", then a term a line from column 7: with an intercept, the
// intercept first and then coefficient k for column k - 1; through the
// origin, coefficient k for column k. Every term after the first has a "+"
// before a coefficient that is not negative (0 included); a negative one
// shows its own "-". `coefficients` holds the fit's coefficients in order
// (variable_count of them with an intercept, one fewer without).
std::vector<PrintItems> equation_lines(std::span<const float> coefficients, int variable_count,
                                       bool zero_intercept, const ColumnTexts& labels);

}  // namespace tram
