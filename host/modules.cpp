/*
 * Enters the entry functions of the four modules in a registry under their program names.
 */
#include "host/modules.h"

#include "atlas/tramatls.h"
#include "forecast/tramfore.h"
#include "regress/tramregr.h"
#include "view/tramview.h"

namespace tram {

namespace {

struct ModuleRow {
  const char* program;
  Module module;
};

}  // namespace

void register_modules(ModuleRegistry& registry) {
  const ModuleRow rows[] = {
      {kRegressProgram, run_tramregr},
      {kForecastProgram, run_tramfore},
      {kAtlasProgram, run_tramatls},
      {kViewProgram, run_tramview},
  };
  // The table is rebuilt on each call, and its rows are added in the order written.
  for (const ModuleRow& row : rows)
    registry.add(row.program, row.module);
}

}  // namespace tram
