// A small module for the tests of the command line and the runner: it reads
// the state file, waits for a key, reads a number and prints two lines.
#include "common/machine.h"
#include "platform/program.h"

namespace {

std::string probe(tram::Machine& m) {
  tram::StateFile file(m.drives, m.block.drive_letter);
  const std::string title = file.read(1);
  file.close();
  m.console.standard_setup();
  m.console.print_line({title});
  m.console.wait_key();
  m.block.return_code = static_cast<std::int16_t>(m.console.read_integer("N"));
  m.block.continue_at = static_cast<std::int16_t>(m.console.lprint({std::string("P")}));
  m.block.term_count = static_cast<std::int16_t>(m.console.lprint({std::string("Q")}));
  return tram::kMainProgram;
}

}  // namespace

int main(int argc, char** argv) {
  return tram::run_module_program(argc, argv, "PROBE", probe);
}
