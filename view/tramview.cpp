/*
 * Runs the plot dialog on the machine's console: the instructions, a key press, then the picture
 * in graphics mode and another key press. The block supplies the observed and fitted values,
 * plan_view_plot lays them out, and view_plot_plan turns that layout into the plan draw_plan
 * takes.
 */
#include "view/tramview.h"

#include <vector>

#include "common/dialog.h"
#include "common/plot_plan.h"
#include "common/protocol.h"
#include "view/view_layout.h"

namespace tram {

namespace {

// Laid out for five lines of 40 columns: runs of blanks end a line.
constexpr const char* kInstructions =
    "THE PLOT OF TRANSFORMED DATA WILL SOON  APPEAR. THE LABEL `Y' WILL STAND FOR    "
    "YOUR DEPENDENT VARIABLE. ONCE YOU HAVE  SEEN THE PLOT AND WISH TO CONTINUE, PUSH"
    "ANY KEY. IF YOU WISH TO PRINT THE PLOT";
constexpr const char* kUpArrow = "\x18";

void show_instructions(Console& c) {
  c.standard_setup();
  c.print_line();
  c.print_line({std::string(kInstructions)});
  c.print_line(
      {std::string("ON THE PRINTER, PUSH `SHIFT ("), std::string(kUpArrow), std::string(")' AND")});
  c.print_line({std::string("`PrtSc'.")});
  print_in_colour(c, kRed, {{}, {std::string("THERE WILL BE NO FURTHER INSTRUCTIONS.")}});
  c.print_line();
  c.print_line({std::string("PRESS ANY KEY NOW TO OBSERVE THE PLOT..")});
}

}  // namespace

std::string run_tramview(Machine& m) {
  Console& c = m.console;
  show_instructions(c);
  // Without this wait, clear_screen would wipe the instructions before they could be read.
  c.wait_key();

  c.clear_screen();
  c.graphics_mode();
  c.graphics_colours(1, 1);

  const int n = m.block.point_count;
  std::vector<float> observed;
  std::vector<float> fitted;
  // Points in the block count from 1, so point i lands at index i - 1.
  for (int i = 1; i <= n; ++i) {
    observed.push_back(m.block.transformed(m.block.variable_count, i));
    fitted.push_back(m.block.fitted(i));
  }
  draw_plan(c, view_plot_plan(plan_view_plot(observed, fitted)));

  c.wait_key();
  m.block.return_code = kReturnViewSeen;
  return kMainProgram;
}

}  // namespace tram
