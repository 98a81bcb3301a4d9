/*
 * Passes the command line and run_tramview to run_module_program and returns its result.
 */
#include "platform/program.h"
#include "view/tramview.h"

int main(int argc, char** argv) {
  return tram::run_module_program(
      argc, argv, tram::kViewProgram, tram::run_tramview,
      "Runs TRAMVIEW alone on a block file: the fitted against the observed transformed values.");
}
