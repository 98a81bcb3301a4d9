/*
 * Runs the module as a chain of stages: each stage function returns the next stage, and run_stages
 * loops until that is kExit. The stages share one ForecastRun, whose constructor loads and
 * compiles the formulas before the first of them starts.
 */
#include "forecast/tramfore.h"

#include <utility>

#include "common/protocol.h"
#include "forecast/forecast_run.h"
#include "forecast/plot_menu.h"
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
  // Comes after the formulas are moved in, since compiling works from the texts in the state.
  state.compile();
}

namespace {

Stage run_stage(ForecastRun& run, Stage stage) {
  switch (stage) {
    case Stage::kPlotQuestion:
      return plot_question(run);
    case Stage::kPlotSetup:
      return plot_setup(run);
    case Stage::kPlotSetupAgain:
      return plot_setup_again(run);
    case Stage::kPlotMenu:
      return plot_menu(run);
    case Stage::kExit:
      break;
  }
  return Stage::kExit;
}

}  // namespace

void run_stages(ForecastRun& run, Stage stage) {
  while (stage != Stage::kExit)
    stage = run_stage(run, stage);
}

std::string run_tramfore(Machine& machine) {
  ForecastRun run(machine);
  run.console.standard_setup();
  // The prediction dialog is no case of run_stage: it runs here, while the argument is worked out,
  // and its result is the first stage.
  run_stages(run,
             run.block.continue_at == kContinueAtPlot ? Stage::kPlotSetup : prediction_dialog(run));
  return kMainProgram;
}

}  // namespace tram
