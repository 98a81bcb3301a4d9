/*
 * Steps the person through the graphs, one key at a time, with the data plot on request. run()
 * shows the instructions and then alternates between drawing a graph and waiting for a key;
 * step_for looks up graph number and key in kKeyTable, and run() acts on the Step it gets. The
 * data plot runs a key loop of its own and reports through DataPlotEnd whether the graphs go on.
 * Every way out of run() passes through leave().
 */
#include "atlas/tramatls.h"

#include <vector>

#include "atlas/catalogue.h"
#include "atlas/data_plot.h"
#include "common/dialog.h"
#include "common/plot_plan.h"
#include "common/protocol.h"

namespace tram {

namespace {

// Laid out for the 40-column screen: runs of blanks push the next word to
// the start of the next line.
constexpr const char* kIntroduction =
    "PLOTS OF VARIOUS EQUATION FORMS WILL BE PRESENTED TO YOU. IN THE UPPER PART OF  "
    "THE SCREEN WILL BE THE LINEAR FORM OF";
constexpr const char* kRawForm =
    "THE PLOTTED CURVE. THE PLOT, HOWEVER,   WILL CONSIST OF THE DATA AS YOU WOULD   "
    "PLOT IT IN RAW FORM. TAKE THESE GRAPHS";
constexpr const char* kGuide = "AS A GUIDE IN FURTHER MANIPULATION OF   YOUR DATA.";
constexpr const char* kProgress =
    "TO PROGRESS FROM ONE GRAPH TO ANOTHER,  PRESS ANY KEY. YOU CANNOT MOVE TO A NEW "
    "GRAPH BEFORE THE OLD ONE IS COMPLETELY ";
constexpr const char* kKeys =
    "DRAWN. TO ESCAPE FROM THIS DIRECTORY,   PUSH `E'. TO DISPLAY A GRAPH OF YOUR    "
    "DATA, PUSH `D'. TO PRINT ANY OF THESE   GRAPHS, PUSH `SHIFT (";
constexpr const char* kUpArrow = "\x18";
constexpr const char* kPrintKeys = ")' AND `PrtSc'.";
constexpr const char* kNoFurtherInstructions =
    "THERE WILL BE NO FURTHER INSTRUCTIONS   BEFORE THE END OF THIS DIRECTORY.";

// What the person asks for after a graph, by the graph shown.
enum class Step {
  kNextGraph,
  kDataPlotThenAgain,   // the data plot, then the same graph drawn again
  kDataPlotThenGraph9,  // graphs 9 and 10 are a pair: the redraw starts at 9
  kLeave,
};
struct KeyRule {
  int first;
  int last;
  Step on_d;
  Step on_e;
  Step on_other;
};
// The rows cover graphs 1 to 15 without gap or overlap. Graph 15 must not give kNextGraph: run()
// adds 1 without checking a bound and would ask for graph 16.
constexpr KeyRule kKeyTable[] = {
    {1, 8, Step::kDataPlotThenAgain, Step::kLeave, Step::kNextGraph},
    // The key after graph 9 is not looked at: graph 10 follows.
    {9, 9, Step::kNextGraph, Step::kNextGraph, Step::kNextGraph},
    {10, 10, Step::kDataPlotThenGraph9, Step::kLeave, Step::kNextGraph},
    {11, 14, Step::kDataPlotThenAgain, Step::kLeave, Step::kNextGraph},
    // No data plot after the last graph: every key leaves.
    {15, 15, Step::kLeave, Step::kLeave, Step::kLeave},
};

// The first row holding the graph decides: D on graph 10 passes over 1..8 and 9..9 and gives
// kDataPlotThenGraph9. A number outside the table leaves.
Step step_for(int graph, Key key) {
  for (const KeyRule& rule : kKeyTable) {
    if (graph < rule.first || graph > rule.last) continue;
    if (key.upper() == 'D') return rule.on_d;
    if (key.upper() == 'E') return rule.on_e;
    return rule.on_other;
  }
  return Step::kLeave;
}

// kBack also covers the case where there was nothing to plot.
enum class DataPlotEnd { kBack, kLeaveDirectory };

class Directory {
 public:
  explicit Directory(Machine& machine)
      : console_(machine.console), block_(machine.block), drives_(machine.drives) {}

  std::string run() {
    show_instructions();
    const Key directory_key = console_.wait_key();
    // The data plot runs only on D, before the first graph. After kBack the same key fails the E
    // test below, so graph 1 follows.
    if (directory_key.upper() == 'D' && show_data_plot() == DataPlotEnd::kLeaveDirectory) {
      return leave();
    }
    if (directory_key.upper() == 'E') return leave();

    int graph = 1;
    for (;;) {
      draw_graph(console_, graph);
      switch (step_for(graph, console_.wait_key())) {
        case Step::kNextGraph:
          ++graph;
          break;
        // The number stays as it is, so the next turn of the loop draws the same graph.
        case Step::kDataPlotThenAgain:
          if (show_data_plot() == DataPlotEnd::kLeaveDirectory) return leave();
          break;
        case Step::kDataPlotThenGraph9:
          if (show_data_plot() == DataPlotEnd::kLeaveDirectory) return leave();
          graph = 9;
          break;
        case Step::kLeave:
          return leave();
      }
    }
  }

 private:
  void show_instructions() {
    Console& c = console_;
    c.clear_screen();
    c.standard_setup();
    c.print_line();
    c.print_line({std::string("EQUATION DIRECTORY:")});
    c.print_line();
    c.print_line({std::string(kIntroduction)});
    c.print_line({std::string(kRawForm)});
    c.print_line({std::string(kGuide)});
    c.print_line();
    c.print_line({std::string(kProgress)});
    c.print_line({std::string(kKeys), std::string(kUpArrow), std::string(kPrintKeys)});
    print_in_colour(c, kRed, {{std::string(kNoFurtherInstructions)}});
    c.print_line();
    c.print_line({std::string(kPressAnyKey)});
  }

  // The person's data: the dependent column against a chosen independent
  // one. D on its key starts it again, E leaves the directory, any other
  // key goes back to the directory.
  DataPlotEnd show_data_plot() {
    for (;;) {
      Console& c = console_;
      c.clear_screen();
      c.text_mode();
      normal_colour(c);
      int abscissa_choice = 1;
      const int variable_count = block_.variable_count;
      // The screen is in text mode by now, and only the first graph switches to graphics by
      // itself. Going back to graph 5, say, needs graphics mode restored here.
      if (variable_count < 2) {
        // No independent variable: nothing to plot.
        c.graphics_mode();
        return DataPlotEnd::kBack;
      }
      if (variable_count > 2) abscissa_choice = ask_abscissa(variable_count);

      std::vector<float> abscissa;
      std::vector<float> ordinate;
      // Points count from 1, and the last column is the dependent one. With no points both vectors
      // stay empty and the plot shows just its texts, axes and ticks.
      for (int i = 1; i <= block_.point_count; ++i) {
        abscissa.push_back(block_.transformed(abscissa_choice, i));
        ordinate.push_back(block_.transformed(variable_count, i));
      }
      c.graphics_mode();
      c.graphics_colours(1, 1);
      c.clear_screen();
      // The input holds spans into the two vectors, which must stay alive and unchanged until the
      // plan is built.
      draw_plan(c, data_plot_plan({variable_count, abscissa_choice, abscissa, ordinate}));

      const Key data_plot_key = c.wait_key();
      if (data_plot_key.upper() == 'D') continue;
      if (data_plot_key.upper() == 'E') return DataPlotEnd::kLeaveDirectory;
      return DataPlotEnd::kBack;
    }
  }

  // Asks until the answer lies in 1..variable_count - 1. With 4 variables 1, 2 and 3 are accepted;
  // 4 is the dependent column and is refused, like 0.
  int ask_abscissa(int variable_count) {
    Console& c = console_;
    c.print_line();
    c.print_line({std::string(kVariablesHeading)});
    const ColumnTexts labels = load_labels(drives_, block_.drive_letter);
    c.print_line();
    for (int j = 1; j <= variable_count - 1; ++j) {
      c.print_line({std::string(" "), j, std::string(" "), labels[static_cast<std::size_t>(j)]});
    }
    for (;;) {
      c.print_line();
      c.print({std::string(kAbscissaQuestion)});
      set_colour(c, kBrown);
      const int choice = c.read_integer(" ", false);
      // Restored before the answer is checked, so that both the return and the refusal start from
      // the normal colour.
      normal_colour(c);
      if (choice >= 1 && choice < variable_count) return choice;
      invalid_answer(c);
    }
  }

  std::string leave() {
    console_.text_mode();
    normal_colour(console_);
    return kMainProgram;
  }

  // Borrowed from the Machine, which must outlive this object; run_tramatls keeps its Directory
  // just for the one call.
  Console& console_;
  SharedBlock& block_;
  const DriveMap& drives_;
};

}  // namespace

std::string run_tramatls(Machine& machine) {
  return Directory(machine).run();
}

}  // namespace tram
