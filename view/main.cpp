#include "platform/program.h"
#include "view/tramview.h"

int main(int argc, char** argv) {
  return tram::run_module_program(argc, argv, "TRAMVIEW", tram::run_tramview);
}
