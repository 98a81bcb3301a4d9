#pragma once
// TRAMATLS: the equation directory. Its instructions, the fifteen graphs of
// the catalogue one after the other, and between them the person's own
// transformed data for comparison.

#include <string>

#include "common/machine.h"

namespace tram {

// Shows the instructions and the graphs, with the data plot on D, until E
// or the last graph; names the main program to start next. Writes no field
// of the block, return_code included.
std::string run_tramatls(Machine& machine);

}  // namespace tram
