#pragma once
// One run of TRAMFORE as its stages share it: the machine it runs on, the
// module data, and the stage each one leads to.

#include "common/machine.h"
#include "forecast/forecast_state.h"

namespace tram {

// Where a stage of the module leads. Every way out has set return_code 3
// before it leads to kExit.
enum class Stage {
  kPlotQuestion,    // "DO YOU WISH TO SEE A PLOT OF THE EQUATION (Y/N) ?"
  kPlotSetup,       // the plot set-up, from its start
  kPlotSetupAgain,  // the plot set-up from its re-entry point (the menu's S)
  kPlotMenu,        // the plot command menu
  kExit,            // back to TRAMBLEX
};

struct ForecastRun {
  // The start-up before the screen: the module data sized for the block,
  // the formulas and the title loaded from the state file (a missing file
  // or record ends the run as a PlatformError).
  explicit ForecastRun(Machine& machine);

  Console& console;
  SharedBlock& block;
  const DriveMap& drives;
  ForecastState state;
  // The plot area with every curve drawn so far, as the console saved it
  // after the last completed curve; empty before the first.
  Console::Picture plot_picture;
};

}  // namespace tram
