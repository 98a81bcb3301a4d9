#include "forecast/curve_drawing.h"

#include <cstddef>
#include <optional>
#include <string>

#include "common/plot_plan.h"
#include "forecast/messages.h"

namespace tram {

namespace {

constexpr const char* kF5Prompt = "PUSH KEY `F5' TO CONTINUE...";
constexpr int kFreeMemoryIndent = 30;

// The F5 trap while the first curve is computed: on from its first point,
// off again with its handler gone however the computation ends.
class F5Watch {
 public:
  explicit F5Watch(Console& console) : console_(console) {
    console_.set_f5_handler([this] { pressed_ = true; });
    console_.set_f5_trap(TrapState::kOn);
  }
  ~F5Watch() {
    console_.set_f5_trap(TrapState::kOff);
    console_.set_f5_handler({});
  }
  F5Watch(const F5Watch&) = delete;
  F5Watch& operator=(const F5Watch&) = delete;

  // Whether F5 was pressed up to now; the keys typed so far are looked at,
  // the others stay queued for the next wait.
  bool pressed() {
    console_.check_events();
    return pressed_;
  }
  // Blocks until F5 is pressed.
  void wait() {
    while (!pressed_)
      console_.wait_event();
  }

 private:
  Console& console_;
  bool pressed_ = false;
};

float& y_at(ForecastState& st, int i) {
  return st.y_points.at(static_cast<std::size_t>(i));
}

// Points 0 to step_count of the first curve, until F5 is pressed: each
// point stored unless it is undefined (the flag then stays 3, so no later
// point is stored either), F5 looked at once the point is stored, and the
// F5 prompt printed below the instructions after point 0.
void compute_while_reading(ForecastRun& run) {
  Console& c = run.console;
  ForecastState& st = run.state;
  FormulaState& ev = st.evaluator;
  const FittedEquation fit = fitted_equation(run.block, run.state.compiled_formulas());
  st.scale = first_curve_scale(st.plot);
  begin_first_curve(ev, st.plot, st.scale.x_step);

  F5Watch f5(c);
  bool prompt_shown = false;
  for (int i = 0; i <= st.scale.step_count; ++i) {
    compute_point(ev, fit, st.plot.abscissa, st.scale.x_step);
    if (ev.result_flag != kFlagUndefined) y_at(st, i) = ev.work_value;
    if (f5.pressed()) {
      st.last_point = i;
      return;
    }
    if (!prompt_shown) {
      c.print_line();
      c.print_line({std::string(kF5Prompt)});
      c.print_line({std::string(kFreeMemoryIndent, ' '), std::string("("), c.free_memory(),
                    std::string(")")});
      prompt_shown = true;
    }
  }
  f5.wait();
  st.last_point = st.scale.step_count;
}

// The segment that ends at point i, as far as it lies in the Y range.
void draw_segment(ForecastRun& run, CurveTrace& trace, int i) {
  ForecastState& st = run.state;
  if (const std::optional<Segment> s =
          clip_segment(trace, st.plot, i, y_at(st, i - 1), y_at(st, i)))
    draw_figure(run.console, Line{*s});
}

// Points `first` to step_count, each drawn as soon as it is computed. A way
// out when a value is undefined or Y cannot be found.
std::optional<Stage> complete_curve(ForecastRun& run, CurveTrace& trace, int first) {
  ForecastState& st = run.state;
  FormulaState& ev = st.evaluator;
  const FittedEquation fit = fitted_equation(run.block, run.state.compiled_formulas());
  for (int i = first; i <= st.scale.step_count; ++i) {
    compute_point(ev, fit, st.plot.abscissa, st.scale.x_step);
    // On the graphics screen as it is, and so is the plot question.
    if (ev.result_flag == kFlagUndefined) return undefined_for_graph(run);
    if (ev.result_flag == kFlagYNotOnce) return cannot_find_y(run, kFlagYNotOnce);
    y_at(st, i) = ev.work_value;
    draw_segment(run, trace, i);
  }
  return std::nullopt;
}

// The note when most of the curve lay beyond one limit, the picture saved
// with it, a key.
Stage finish_curve(ForecastRun& run, const CurveTrace& trace) {
  Console& c = run.console;
  if (const std::optional<PlanText> note = range_note(trace.out_balance, run.state.plot.resolution))
    print_plan_text(c, *note);
  run.plot_picture =
      c.save_rectangle(kSavedTopLeft.x, kSavedTopLeft.y, kSavedBottomRight.x, kSavedBottomRight.y);
  c.wait_key();
  return Stage::kPlotMenu;
}

// The graphics screen with its bottom line and the saved picture; the
// caption left of the plot area is not drawn again.
void show_saved_picture(ForecastRun& run) {
  Console& c = run.console;
  c.graphics_mode();
  c.graphics_colours(1, 1);
  print_plan_text(c, plot_bottom_line());
  c.restore_rectangle(kSavedTopLeft.x, kSavedTopLeft.y, run.plot_picture);
}

}  // namespace

Stage draw_first_curve(ForecastRun& run) {
  Console& c = run.console;
  ForecastState& st = run.state;
  compute_while_reading(run);
  c.clear_screen();
  if (st.evaluator.result_flag == kFlagUndefined) return undefined_for_graph(run);

  c.graphics_mode();
  c.graphics_colours(1, 1);
  draw_plan(c, plot_screen_plan(st.plot));

  CurveTrace trace = start_curve(st.plot, y_at(st, 0));
  // The points computed while the instructions were read, then the rest.
  for (int i = 1; i <= st.last_point; ++i)
    draw_segment(run, trace, i);
  if (const std::optional<Stage> out = complete_curve(run, trace, st.last_point + 1)) return *out;
  return finish_curve(run, trace);
}

Stage draw_next_curve(ForecastRun& run) {
  ForecastState& st = run.state;
  show_saved_picture(run);
  st.last_point = 0;
  compute_further_first_point(st.evaluator,
                              fitted_equation(run.block, run.state.compiled_formulas()), st.plot);
  if (st.evaluator.result_flag == kFlagUndefined) return undefined_for_graph(run);
  y_at(st, 0) = st.evaluator.work_value;

  CurveTrace trace = start_curve(st.plot, y_at(st, 0));
  st.scale.step_count = compute_step_count(st.plot.resolution);
  if (const std::optional<Stage> out = complete_curve(run, trace, 1)) return *out;
  return finish_curve(run, trace);
}

Stage plot_data_points(ForecastRun& run) {
  show_saved_picture(run);
  draw_plan(run.console, data_points_plan(run.block, run.state.plot, run.state.scale.x_span));
  run.console.wait_key();
  return Stage::kPlotMenu;
}

Stage show_saved_plot(ForecastRun& run) {
  show_saved_picture(run);
  run.console.wait_key();
  return Stage::kPlotMenu;
}

}  // namespace tram
