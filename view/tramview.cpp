#include "view/tramview.h"

#include <vector>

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
  c.colour(4, 0, 0);
  c.print_line();
  c.print_line({std::string("THERE WILL BE NO FURTHER INSTRUCTIONS.")});
  c.colour(10, 0, 0);
  c.print_line();
  c.print_line({std::string("PRESS ANY KEY NOW TO OBSERVE THE PLOT..")});
}

void print_texts(Console& c, const std::vector<ViewText>& texts) {
  for (const ViewText& t : texts) {
    // A text without a row goes on the line the last line end left, which
    // a scroll may have moved.
    if (t.row || t.column) c.locate(t.row.value_or(c.cursor_row()), t.column);
    PrintItems items;
    if (!t.text.empty()) items.emplace_back(t.text);
    if (t.number) items.emplace_back(*t.number);
    c.print_line(items);
  }
}

void draw_plot(Console& c, const ViewPlot& plot) {
  for (const ViewLine& l : plot.lines)
    c.line(l.from.x, l.from.y, l.to.x, l.to.y);
  for (const ViewPixel& p : plot.ticks)
    c.pset(p.x, p.y);
  for (const ViewPixel& p : plot.points) {
    c.circle(p.x, p.y, 2);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx)
        c.pset(p.x + dx, p.y + dy);
    }
  }
}

}  // namespace

std::string run_tramview(Machine& m) {
  Console& c = m.console;
  show_instructions(c);
  c.wait_key();

  c.clear_screen();
  c.graphics_mode();
  c.graphics_colours(1, 1);

  const int n = m.block.point_count;
  std::vector<float> observed;
  std::vector<float> fitted;
  for (int i = 1; i <= n; ++i) {
    observed.push_back(m.block.transformed(m.block.variable_count, i));
    fitted.push_back(m.block.fitted(i));
  }
  const ViewPlot plot = plan_view_plot(observed, fitted);

  c.locate(25);
  c.print_line({std::string("Press any key to continue...")});
  c.locate(1);

  print_texts(c, plot.texts);
  draw_plot(c, plot);

  c.wait_key();
  m.block.return_code = 4;
  return kMainProgram;
}

}  // namespace tram
