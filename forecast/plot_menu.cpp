/*
 * Runs the command menu of the plot: one key is asked for, and its action returns the stage that
 * comes next. The parameter list and the resolution dialog lead back to the menu, S leads to the
 * set-up and T to the common exit, while C, D and N call the curve drawing. The actions share the
 * run's state: case_index is the current curve and bounds the parameter list, and a new resolution
 * is stored together with the x_step that follows from it.
 */
#include "forecast/plot_menu.h"

#include <array>
#include <string>
#include <string_view>

#include "common/dialog.h"
#include "forecast/curve_drawing.h"
#include "forecast/messages.h"

namespace tram {

namespace {

// Laid out for the 40-column screen: runs of blanks end a line.
constexpr const char* kBottomLine = "C:curv D:data N:next P:par R:res S:spec";
constexpr const char* kChoices = "YOU NOW HAVE SEVERAL CHOICES FOR FURTHERACTION:";
constexpr const char* kKeyAction = "  KEY             ACTION";
constexpr std::array<const char*, 7> kCommandLines = {
    "   C   return Curve to the screen",      "   D   plot original Data on curve",
    "   N   display Next specified curve",    "   P   display curve Parameters",
    "   R   change curve Resolution (speed)", "   S   Specify min/max values or replot",
    "   T   Terminate the plot routine",
};
// Each letter needs its own case in plot_menu: one without it would fall to the default there and
// end the module.
constexpr const char* kCommandKeys = "CDNPRST";
constexpr int kChoicesRow = 3;

constexpr const char* kCompleted = "THE CURVES YOU SPECIFIED HAVE BEEN      COMPLETED.";
constexpr int kCompletedRow = 12;

constexpr int kPauseRow = 20;  // a curve block that would start here or lower waits for a key

constexpr const char* kResolutionIntro =
    "THE GREATER THE NUMBER OF POINTS WHICH  MUST BE EVALUATED TO DRAW THE GRAPH, THE"
    "SLOWER IS THE DRAWING PROCESS. THE LAST";
// NUMBER ends in column 40, so OF starts the next row although no blank parts them here.
constexpr const char* kLastResolution = "CURVE WAS DRAWN WITH A RESOLUTION NUMBEROF ";
constexpr const char* kResolutionChoices =
    "IN GENERAL, THE MORE QUICKLY THE CURVE  CHANGES DIRECTION, THE LARGER IS THE    "
    "NUMBER OF POINTS NEEDED TO CORRECTLY    DRAW THE CURVE. YOUR CHOICES FOR RESOLU-"
    "TION NUMBER ARE:";
constexpr const char* kYourChoice = "WHAT IS YOUR CHOICE (FOLLOW WITH        `ENTER') ";

std::string text(std::string_view s) {
  return std::string(s);
}

// The bottom line is printed before the choices because its line end on the last row scrolls the
// screen; printed last, it would move them up.
void show_menu(Console& c) {
  c.text_mode();
  normal_colour(c);
  c.clear_screen();
  set_colour(c, kBrown);
  c.locate(kRows);
  c.print_line({text(kBottomLine)});
  c.locate(kChoicesRow);
  c.print_line({text(kChoices)});
  c.print_line();
  c.print_line({text(kKeyAction)});
  normal_colour(c);
  for (const char* line : kCommandLines)
    c.print_line({text(line)});
  c.print_line();
  how_to_print_graphs(c);
}

// The index is raised in the evaluator itself, so the drawing works on the new curve's constants.
// With curve_count 3 and curve 3 current, N makes it 4, finds no such curve and puts it back to 3;
// without that, the parameter list would run on to a curve 4 that was not specified.
Stage next_curve(ForecastRun& run) {
  Console& c = run.console;
  int& curve = run.state.evaluator.case_index;
  ++curve;
  if (curve <= run.state.plot.curve_count) return draw_next_curve(run);
  c.clear_screen();
  --curve;
  c.locate(kCompletedRow);
  c.print_line({text(kCompleted)});
  c.print_line();
  press_any_key(c);
  return Stage::kPlotMenu;
}

// The axes, then the constants of each curve drawn so far, as many blocks
// as fit before row 20 on each screen.
Stage show_parameters(ForecastRun& run) {
  Console& c = run.console;
  const PlotSettings& s = run.state.plot;
  const FormulaState& ev = run.state.evaluator;
  c.clear_screen();
  c.locate(kRows);
  c.print_line({text(kPressAnyKey)});
  c.locate(1);
  print_in_colour(c, kBrown, {{text("HORIZONTAL AXIS (ABSCISSA)  X("), s.abscissa, text(") :")}});
  c.print_line({text("  XMIN = "), s.x_min, Zone{}, text("XMAX = "), s.x_max});
  print_in_colour(c, kBrown, {{text("VERTICAL AXIS (ORDINATE) :")}});
  c.print_line({text("  YMIN = "), s.y_min, Zone{}, text("YMAX = "), s.y_max});
  if (s.curve_count > 1) {
    for (int curve = 1; curve <= ev.case_index; ++curve) {
      // Tested once before each block, so a block starting at row 19 is printed whole without a
      // pause, and one due at row 20 waits for a key and starts on a cleared screen.
      if (c.cursor_row() >= kPauseRow) {
        c.print_line();
        press_any_key(c);
        c.clear_screen();
      }
      print_in_colour(c, kBrown, {{text("CURVE NUMBER "), curve, text(":")}});
      for (int i = 1; i <= run.block.independent_count; ++i) {
        // The abscissa has no constant to show: its entry holds the X that moves along the curve.
        if (i == s.abscissa) continue;
        const float value =
            ev.entered_values.at(static_cast<std::size_t>(i)).at(static_cast<std::size_t>(curve));
        c.print({text("  X("), i, text(") = "), value, Zone{}});
      }
      c.print_line();
    }
  }
  c.wait_key();
  return Stage::kPlotMenu;
}

// The choices in two colours: the numbers in light cyan, the words at
// either end in cyan on the lines of 24 and 1.
void resolution_table(Console& c) {
  set_colour(c, kLightCyan);
  c.print_line();
  c.print({text("    24")});
  set_colour(c, kCyan);
  c.print_line({text("     FASTEST     CRUDEST")});
  set_colour(c, kLightCyan);
  for (const char* r : {"    10", "     5", "     3", "     2"})
    c.print_line({text(r)});
  c.print({text("     1")});
  set_colour(c, kCyan);
  c.print_line({text("     SLOWEST     SMOOTHEST")});
  normal_colour(c);
}

Stage choose_resolution(ForecastRun& run) {
  Console& c = run.console;
  PlotSettings& s = run.state.plot;
  c.clear_screen();
  c.print_line();
  c.print_line({text(kResolutionIntro)});
  c.print_line({text(kLastResolution), s.resolution, text(" .")});
  c.print_line();
  c.print_line({text(kResolutionChoices)});
  resolution_table(c);
  for (;;) {
    c.print_line();
    s.resolution = c.read_integer(kYourChoice);
    // Computed anew for every answer, so that the step and the resolution agree when the loop
    // ends. With X from 0 to 12, resolution 10 gives 10 x 12 / 240 = 0.5 and resolution 5 gives
    // 0.25. A refused answer is stored as well, but the loop is left only after a valid one has
    // replaced it.
    run.state.scale.x_step = compute_x_step(s.resolution, s.x_min, s.x_max);
    if (is_valid_resolution(s.resolution)) return Stage::kPlotMenu;
    invalid_answer(c);
  }
}

}  // namespace

Stage plot_menu(ForecastRun& run) {
  Console& c = run.console;
  const Key key = ask_one_key(c, kCommandKeys, [&] { show_menu(c); });
  switch (key.upper()) {
    case 'C':
      return show_saved_plot(run);
    case 'D':
      return plot_data_points(run);
    case 'N':
      return next_curve(run);
    case 'P':
      return show_parameters(run);
    case 'R':
      return choose_resolution(run);
    case 'S':
      c.clear_screen();
      return Stage::kPlotSetupAgain;
    case 'T':
    default:
      return common_exit(run);
  }
}

}  // namespace tram
