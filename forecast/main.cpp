/*
 * Hands the command line and the module's entry function to the shared program runner.
 */
#include "forecast/tramfore.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  return tram::run_module_program(
      argc, argv, tram::kForecastProgram, tram::run_tramfore,
      "Runs TRAMFORE alone on a block file: predictions of Y and curves of the fitted equation.");
}
