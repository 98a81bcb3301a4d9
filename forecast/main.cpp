#include "forecast/tramfore.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  return tram::run_module_program(argc, argv, "TRAMFORE", tram::run_tramfore);
}
