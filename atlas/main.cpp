#include "atlas/tramatls.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  return tram::run_module_program(argc, argv, "TRAMATLS", tram::run_tramatls);
}
