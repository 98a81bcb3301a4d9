/*
 * Hands the command line and the regression module's entry point to the shared program runner.
 */
#include "platform/program.h"
#include "regress/tramregr.h"

int main(int argc, char** argv) {
  return tram::run_module_program(
      argc, argv, tram::kRegressProgram, tram::run_tramregr,
      "Runs TRAMREGR alone on a block file: the least-squares fit of the transformed data.");
}
