// tramblex, the main program: prepares a session from a project and runs
// the menu and the modules in one process.

#include <iostream>
#include <string>
#include <vector>

#include "host/modules.h"
#include "host/tramblex.h"

int main(int argc, char** argv) {
  return tram::tramblex_main(std::vector<std::string>(argv + 1, argv + argc),
                             tram::register_modules, std::cout);
}
