#include "platform/program.h"
#include "regress/tramregr.h"

int main(int argc, char** argv) {
  return tram::run_module_program(argc, argv, "TRAMREGR", tram::run_tramregr);
}
