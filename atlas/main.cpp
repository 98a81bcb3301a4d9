/*
 * Passes the equation directory's routine to the shared program runner and returns its result.
 */
#include "atlas/tramatls.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  return tram::run_module_program(
      argc, argv, tram::kAtlasProgram, tram::run_tramatls,
      "Runs TRAMATLS alone on a block file: the equation directory and a plot of the data.");
}
