/*
 * Asks on the text screen for all that a plot needs, then hands over to draw_first_curve. Limits
 * and choices go to run.state.plot, the constants of the curves to the evaluator's entered_values.
 * The abscissa and the curve count come before ask_constants, which skips the one and loops up to
 * the other. A question with a rejected answer is put again; too few variables or a Y that cannot
 * be found end the set-up before the drawing.
 */
#include "forecast/plot_setup.h"

#include <optional>
#include <string>
#include <string_view>

#include "common/dialog.h"
#include "forecast/curve_drawing.h"
#include "forecast/messages.h"

namespace tram {

namespace {

// Laid out for the 40-column screen: runs of blanks end a line.
constexpr const char* kHowManyCurves =
    "HOW MANY CURVES DO YOU WANT TO APPEAR ? YOU MAY CHOOSE ANY NUMBER UP TO 5.      "
    "FOLLOW WITH `ENTER'. ";
constexpr const char* kOneCurve = "ONE CURVE WILL BE DRAWN.";
constexpr const char* kCurvesWillBeDrawn = "CURVES WILL BE DRAWN.";
// Starts in mid-word because ask_constants prints it straight after "FOLLOW-".
constexpr const char* kConstantsEnd =
    "ING ? GIVE VALUES AS DESIRED, AND FOLLOWWITH `ENTER'. TO REPEAT A VALUE FOR ANY "
    "GIVEN VARIABLE, ENTER `/' AND FOLLOW    WITH `ENTER'.";
constexpr const char* kPlottedFollow = "THE VALUES OF Y WILL BE PLOTTED ? FOLLOWWITH `ENTER'.";
constexpr const char* kRangeOfY = "WHAT IS THE RANGE OF Y ? FOLLOW WITH    `ENTER'.";
constexpr const char* kRangeOfData = "[THE RANGE OF DATA IS : ";
constexpr const char* kMinimum = "MINIMUM VALUE : ";
constexpr const char* kMaximum = "MAXIMUM VALUE : ";

constexpr int kInstructionsColumn = 14;
// Where a word ends in column 40 the next one follows without a blank: the first line ends with
// "IN", so "ORIGINAL" is joined to it. A blank put between them would shift all the text after it
// by one column.
constexpr const char* kGraphOfTheVariables =
    "THIS WILL BE A GRAPH OF THE VARIABLES INORIGINAL (UNTRANSFORMED) FORM. THE FIRST"
    "OF YOUR CURVES WILL BE PLOTTED WITH LOW";
constexpr const char* kHighestSpeed =
    "RESOLUTION BUT WITH HIGHEST SPEED. CHECKTO BE SURE IT IS CORRECT. WHEN THE CURVE"
    "IS FULLY DRAWN, YOU MAY CONTROL THE NEXTSTEP.";
constexpr const char* kOptions =
    "OPTIONS WILL INCLUDE DRAWING OTHER      CURVES, DRAWING AT A DIFFERENT RATE, AND"
    "ADDING THE ORIGINAL DATA POINTS TO COM- PARE WITH THE PREDICTION EQUATION.";
constexpr const char* kPressOnlyOnce =
    "PRESS DESIRED KEYS ONLY ONCE, AND BE    PATIENT. PROGRAMMED ROUTINES REQUIRE    "
    "COMPLETION.";

std::string text(std::string_view s) {
  return std::string(s);
}

// The abscissa, the curve count and the range limits are typed in brown on
// the normal text: the prompt and the answer.
int brown_integer(Console& c, std::string_view prompt) {
  set_colour(c, kBrown);
  const int value = c.read_integer(prompt, false);
  normal_colour(c);
  return value;
}

// The label is printed before the colour changes, so only the answer is brown, while brown_integer
// colours its prompt as well.
float brown_real(Console& c, const char* label) {
  c.print({text(label)});
  set_colour(c, kBrown);
  const float value = c.read_real("", false);
  normal_colour(c);
  return value;
}

// Lists X(1) to X(n) once, then asks until the number is accepted. The answer is stored before it
// is tested, so a rejected one stands in the settings until the next is typed.
void choose_abscissa(ForecastRun& run) {
  Console& c = run.console;
  const int n = run.block.independent_count;
  c.print_line();
  c.print_line({text(kVariablesHeading)});
  c.print_line();
  for (int i = 1; i <= n; ++i)
    c.print_line({text(" "), i, text(" X("), i, text(")")});
  for (;;) {
    c.print_line();
    c.print({text(kAbscissaQuestion)});
    run.state.plot.abscissa = brown_integer(c, " ");
    if (is_valid_abscissa(run.state.plot.abscissa, n)) return;
    invalid_answer(c);
  }
}

void choose_curve_count(ForecastRun& run) {
  Console& c = run.console;
  // A reference into the plot settings: ask_constants later uses this number as its loop limit and
  // as a column of entered_values, so it must have passed the test by then.
  int& count = run.state.plot.curve_count;
  for (;;) {
    c.print_line();
    c.print({text(kHowManyCurves)});
    count = brown_integer(c, "");
    if (is_valid_curve_count(count)) break;
    invalid_answer(c);
  }
  c.print_line();
  if (count == 1) {
    c.print_line({text(kOneCurve)});
  } else {
    c.print_line({count, text(kCurvesWillBeDrawn)});
  }
  c.print_line();
}

// The constants of every X(i) but the abscissa, curve by curve; "/" takes
// the previous curve's value (column 0, for curve 1, holds 0).
void ask_constants(ForecastRun& run) {
  Console& c = run.console;
  ForecastState& st = run.state;
  const std::string wording(constants_wording(run.block.variable_count));
  for (int curve = 1; curve <= st.plot.curve_count; ++curve) {
    c.print_line();
    c.print_line({text("FOR CURVE NUMBER "), curve, text(", WHAT CONSTANT "), wording,
                  text(" TO BE ASSIGNED TO THE FOLLOW-"), text(kConstantsEnd)});
    c.print_line();
    for (int i = 1; i <= run.block.independent_count; ++i) {
      // The abscissa takes its values from the range along the curve, so no constant is asked for
      // it and its entries stay as they were.
      if (i == st.plot.abscissa) continue;
      c.print({text(" X("), i});
      const std::string answer = c.read_text(") = ");
      // The text is kept by variable alone, so the answer for curve 2 replaces that for curve 1;
      // the values have a column for each curve.
      st.entered_texts.at(static_cast<std::size_t>(i)) = answer;
      auto& values = st.evaluator.entered_values.at(static_cast<std::size_t>(i));
      const auto at = static_cast<std::size_t>(curve);
      // With 3.5 typed for X(2) in curve 1 and "/" in curve 2, column 2 takes the 3.5 of column 1.
      // The curves must therefore be asked in rising order.
      values.at(at) = constant_answer(answer, values.at(at - 1));
      // The screen shows only "/" after such an answer, so the value it stands for is printed.
      if (answer == "/") c.print_line({text(" X("), i, text(") = "), values.at(at)});
    }
  }
}

// The range is a hint only: the limits typed after it are compared with each other, not with the
// data.
void print_data_range(Console& c, float low, float high) {
  c.print_line({text(kRangeOfData), low, text(" TO "), high, text(" ]")});
}

// The X range, with the hints of the data; after its minimum, the test
// whether Y can be found at all. A way out when it cannot.
std::optional<Stage> choose_x_range(ForecastRun& run) {
  Console& c = run.console;
  PlotSettings& s = run.state.plot;
  for (;;) {
    c.print_line();
    c.print_line({text("WHAT IS THE RANGE OF X("), s.abscissa, text(") OVER WHICH")});
    c.print_line({text(kPlottedFollow)});
    const RangeHints hints = range_hints(run.block, s.abscissa);
    print_data_range(c, hints.data_x_low, hints.data_x_high);
    c.print_line();
    s.x_min = brown_real(c, kMinimum);
    // Tested before the maximum is asked, so an equation that cannot be solved for Y costs the
    // user one answer and not the whole set-up.
    test_solvability(run.state.evaluator, run.state.compiled_formulas());
    const int flag = run.state.evaluator.result_flag;
    // Only these two flags end the set-up; any other, such as kFlagUndefined, lets the questions
    // go on.
    if (flag == kFlagYNotOnce || flag == kFlagTooComplex) return cannot_find_y(run, flag);
    s.x_max = brown_real(c, kMaximum);
    // An empty result means that the set-up goes on. Equal limits are refused, and the question
    // starts again from the minimum, with the test repeated.
    if (s.x_min < s.x_max) return std::nullopt;
    invalid_answer(c);
  }
}

void choose_y_range(ForecastRun& run) {
  Console& c = run.console;
  PlotSettings& s = run.state.plot;
  for (;;) {
    const RangeHints hints = range_hints(run.block, s.abscissa);
    c.print_line();
    c.print_line({text(kRangeOfY)});
    print_data_range(c, hints.data_y_low, hints.data_y_high);
    c.print_line();
    s.y_min = brown_real(c, kMinimum);
    s.y_max = brown_real(c, kMaximum);
    // The strict comparison keeps y_span above 0: limits 2 and 10 give 8, while 2 and 2 are asked
    // again.
    if (s.y_min < s.y_max) return;
    invalid_answer(c);
  }
}

void instructions(Console& c) {
  c.clear_screen();
  c.print_line();
  c.print_line({Tab{kInstructionsColumn}, text("INSTRUCTIONS")});
  c.print_line();
  c.print_line({text(kGraphOfTheVariables)});
  c.print_line({text(kHighestSpeed)});
  c.print_line();
  c.print_line({text(kOptions)});
  print_in_colour(c, kRed, {{text(kPressOnlyOnce)}});
  c.print_line();
  how_to_print_graphs(c);
}

}  // namespace

Stage plot_setup(ForecastRun& run) {
  // The dialog belongs on the text screen; after an undefined value in a
  // curve the plot question was asked on the graphics screen.
  if (run.console.screen().mode == ScreenMode::kGraphics) {
    run.console.text_mode();
    normal_colour(run.console);
  }
  run.state.plot.resolution = kStartResolution;
  // Needed for an equation with one independent variable, where plot_setup_again does not ask for
  // the number of curves.
  run.state.plot.curve_count = kStartCurveCount;
  return plot_setup_again(run);
}

Stage plot_setup_again(ForecastRun& run) {
  PlotSettings& s = run.state.plot;
  // Set on re-entry too: with one independent variable choose_abscissa is skipped, and X(1) is the
  // only choice.
  s.abscissa = 1;
  const int n = run.block.independent_count;
  // One independent variable: nothing to choose, one curve, no constants.
  // None at all leaves nothing to plot against.
  if (n != 1) {
    if (n < 1 || run.block.variable_count < 2) return not_enough_variables_exit(run);
    choose_abscissa(run);
    choose_curve_count(run);
    ask_constants(run);
  }
  // A stage in the result is the way out already chosen, so the Y range is not asked and nothing
  // is drawn.
  if (const std::optional<Stage> out = choose_x_range(run)) return *out;
  choose_y_range(run);

  // Curve 1 has its constants in column 1 of entered_values, so the evaluator is pointed there
  // before the first curve.
  run.state.evaluator.case_index = 1;
  s.y_span = s.y_max - s.y_min;
  instructions(run.console);
  return draw_first_curve(run);
}

}  // namespace tram
