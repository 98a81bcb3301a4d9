#pragma once
// TRAMVIEW: the plot of the fitted values of the last fit against the
// observed transformed dependent variable.

#include <string>

#include "common/machine.h"

namespace tram {

// Shows the instructions, draws the plot, waits for a key, sets
// return_code to 4 and names the main program to start next.
std::string run_tramview(Machine& machine);

}  // namespace tram
