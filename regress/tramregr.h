#pragma once
// TRAMREGR, the equation solution: asks for the intercept, fits the
// transformed data by least squares, shows the equation and R (or why the
// fit failed) and hands the results back in the shared block.

#include <string>

#include "common/machine.h"

namespace tram {

// Runs the module once on the machine; returns the program to start next.
std::string run_tramregr(Machine& machine);

}  // namespace tram
