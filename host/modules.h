#pragma once
// The modules this build has, registered under their program names. Each
// module is one line in modules.cpp, present when CMake found its library.

#include "common/machine.h"

namespace tram {

void register_modules(ModuleRegistry& registry);

}  // namespace tram
