#include "forecast/tramfore.h"

#include <utility>

#include "common/protocol.h"
#include "forecast/forecast_run.h"
#include "forecast/plot_setup.h"
#include "forecast/prediction_dialog.h"

namespace tram {

ForecastRun::ForecastRun(Machine& machine)
    : console(machine.console),
      block(machine.block),
      drives(machine.drives),
      state(machine.block.variable_count, machine.block.independent_count) {
  FormulaTexts texts = load_formulas_and_title(drives, block.drive_letter);
  state.evaluator.formulas = std::move(texts.formulas);
  state.title = std::move(texts.title);
}

std::string run_tramfore(Machine& machine) {
  ForecastRun run(machine);
  run.console.standard_setup();
  Stage stage =
      run.block.continue_at == kContinueAtPlot ? Stage::kPlotSetup : prediction_dialog(run);
  while (stage != Stage::kExit)
    stage = stage == Stage::kPlotSetup ? plot_setup(run) : plot_question(run);
  return kMainProgram;
}

}  // namespace tram
