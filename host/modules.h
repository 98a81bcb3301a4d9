#pragma once
// The modules of the suite, registered under their program names: one row
// each in modules.cpp. A module not written yet has no row, and the menu
// shows it as not available.

#include "common/machine.h"

namespace tram {

void register_modules(ModuleRegistry& registry);

}  // namespace tram
