#pragma once
// What a module runs on, and how modules are started by name.

#include <functional>
#include <map>
#include <string>

#include "common/console.h"
#include "common/protocol.h"
#include "common/shared_block.h"
#include "common/state_file.h"

namespace tram {

struct Machine {
  Console& console;
  SharedBlock& block;
  const DriveMap& drives;
};

// A module runs on the machine and returns the program to start next (its
// last step, always "TRAMBLEX.EXE"). Each call starts it afresh: a module
// keeps its own variables in its own objects, never in statics.
using Module = std::function<std::string(Machine&)>;

// The free-memory figure the console reports for a session with this
// block: what a 64 KB data segment keeps after the interpreter's own 3.5 KB
// and four bytes for each element of the block's arrays, never below 0.
float free_memory_figure(const SharedBlock& block);

// Program names ("TRAMREGR.EXE", case and a missing ".EXE" ignored) to modules.
class ModuleRegistry {
 public:
  void add(const std::string& name, Module module);
  const Module* find(const std::string& name) const;
  static std::string normalise(const std::string& name);
  // The name as the person reads it: "TRAMREGR".
  static std::string shown_name(const std::string& name);

 private:
  std::map<std::string, Module> modules_;
};

}  // namespace tram
