/*
 * Runs one module from a key script without a real screen or printer and gathers what it left: the
 * block, the recorded screens and the printed bytes.
 */
#include "tests/support/test_doubles.h"

#include "platform/headless_front_end.h"

namespace tram {

int MemoryPrinter::send(const std::string& bytes) {
  // A fault returns before the append, so output holds just the bytes of sends that returned 0.
  if (const int fault = faults_.next(); fault != 0) return fault;
  output += bytes;
  return 0;
}

ScriptedRun run_scripted(const Module& module, SharedBlock block, std::string_view keys,
                         const DriveMap& drives, std::vector<int> printer_faults) {
  HeadlessFrontEnd front_end(parse_key_script(keys));
  MemoryRecorder recorder;
  MemoryPrinter printer(std::move(printer_faults));
  Console console(front_end, &printer, &recorder);
  console.set_free_memory(free_memory_figure(block));
  ScriptedRun run;
  Machine machine{console, block, drives};
  try {
    run.next_program = module(machine);
    console.hand_over();
  } catch (const KeysExhausted&) {
    run.keys_exhausted = true;
  }
  // Reached after KeysExhausted too; another exception leaves run_scripted without a result.
  run.block = std::move(block);
  run.screens = std::move(recorder.screens);
  run.printed = std::move(printer.output);
  return run;
}

}  // namespace tram
