/*
 * Translates each element of a plan into the console call that carries it out.
 */
#include "common/plot_plan.h"

namespace tram {

void print_plan_text(Console& console, const PlanText& text) {
  // A column alone keeps the cursor's row, so such a text depends on the one printed before it.
  if (text.row || text.column) console.locate(text.row.value_or(console.cursor_row()), text.column);
  console.print_line(text.items);
}

void draw_figure(Console& console, const Figure& figure) {
  // A type added to Figure needs its own branch here; without one it draws nothing.
  if (const auto* l = std::get_if<Line>(&figure)) {
    console.line(l->segment.from.x, l->segment.from.y, l->segment.to.x, l->segment.to.y);
  } else if (const auto* d = std::get_if<Dot>(&figure)) {
    console.pset(d->at.x, d->at.y, d->colour);
  } else if (const auto* g = std::get_if<Guide>(&figure)) {
    console.guide(g->guide);
  } else if (const auto* m = std::get_if<Mark>(&figure)) {
    console.mark(*m);
  }
}

void draw_plan(Console& console, const PlotPlan& plan) {
  for (const PlanText& text : plan.texts)
    print_plan_text(console, text);
  for (const Figure& figure : plan.figures)
    draw_figure(console, figure);
}

}  // namespace tram
