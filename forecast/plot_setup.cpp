#include "forecast/plot_setup.h"

#include <string>

#include "forecast/messages.h"

namespace tram {

// Until the plot is built: a note, and back to the main program, so that
// every way into the plot already ends where it will.
Stage plot_setup(ForecastRun& run) {
  run.console.print_line();
  run.console.print_line({std::string("THE PLOT OF THE EQUATION IS NOT READY.")});
  return common_exit(run);
}

}  // namespace tram
