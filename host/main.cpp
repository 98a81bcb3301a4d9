// tramblex, the main program: prepares a session from a project and runs
// the menu and the modules in one process.

#include <malloc.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/modules.h"
#include "host/tramblex.h"

int main(int argc, char** argv) {
  // The fits of the ranking and the analysis each take and give back
  // blocks of up to a few MB (a column of 32,767 points, a matrix of a
  // few): kept in the process instead of returned to the system after
  // each, so that the kernel does not zero the same pages again for the
  // next. The peak stays what the largest set of blocks at once needs.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  return tram::tramblex_main(std::vector<std::string>(argv + 1, argv + argc),
                             tram::register_modules, std::cout);
}
