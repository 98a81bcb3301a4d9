#pragma once
// Test doubles of the platform: screens and printer bytes kept in memory,
// and a whole module run from a key script.

#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/machine.h"
#include "platform/file_printer.h"

namespace tram {

// Keeps every recorded screen in memory: for tests of dialogs.
class MemoryRecorder : public ScreenRecorder {
 public:
  void record(const Screen& screen) override { screens.push_back(screen); }
  std::vector<Screen> screens;
};

// A printer that keeps what it was sent: for tests.
class MemoryPrinter : public Printer {
 public:
  explicit MemoryPrinter(std::vector<int> faults = {}) : faults_(std::move(faults)) {}
  int send(const std::string& bytes) override;
  std::string output;

 private:
  PlannedFaults faults_;
};

// One module run from a key script, all in memory: what a dialog test needs.
struct ScriptedRun {
  SharedBlock block;            // as handed over (or as left when the keys ran out)
  std::vector<Screen> screens;  // each wait, each answer read, the hand-over
  std::string next_program;     // empty when the keys ran out
  bool keys_exhausted = false;
  std::string printed;  // printer bytes
  Screen last() const { return screens.empty() ? Screen{} : screens.back(); }
};
ScriptedRun run_scripted(const Module& module, SharedBlock block, std::string_view keys,
                         const DriveMap& drives = {}, std::vector<int> printer_faults = {});

}  // namespace tram
