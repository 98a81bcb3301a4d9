/*
 * Compiles a formula once, then evaluates it or solves it for the dependent variable many times. A
 * program holds a forward reduction, and for solving a prefix and a suffix reduction followed by a
 * walk back to the variable. Fast forms run where the values fit them, the general replay
 * elsewhere. evaluate and solve use slots of their own, while evaluate_term and invert_dependent
 * work on a FormulaState; evaluate_case chains the terms, the linear predictor and the inversion.
 */
#include "formula/compiled_formula.h"

#include <array>
#include <climits>
#include <cstdint>
#include <optional>

#include "formula/fast_replay.h"
#include "formula/program.h"
#include "formula/replay.h"

namespace tram {

using namespace compiled_form;

namespace {

// One reduction, by its fast form where the call allows it; as reduce().
template <bool kMarks, class Values>
bool reduce_either(const Reduction& reduction, const FastReduction& fast, Registers& regs,
                   float* slots, const Values& values, int& mark, int& count) {
  if (fast_fits(fast, regs, values)) {
    run_fast<kMarks>(fast, regs, slots, values, mark);
    // The fast run keeps no placeholder count, so the one known from compiling is set, for callers
    // that store it in the state.
    count = reduction.count_after;
    return true;
  }
  return reduce(reduction, regs, slots, values, mark, count);
}

// An evaluation of a program: the registers, the placeholder slots and where
// the placeholder numbering stopped.
struct Replay {
  Registers r;
  // Not owned: it points into the state or to an array of the caller, which must outlive the
  // replay.
  float* slots;
  int count = 0;

  template <class Values>
  void forward(const CompiledFormula::Program& pr, const Values& values) {
    int mark = 0;
    count = 0;
    if (!reduce_either<false>(pr.forward, pr.fast_forward, r, slots, values, mark, count)) {
      r.result_flag = kFlagUndefined;
    }
  }

  template <class Values>
  void invert(const CompiledFormula::Program& pr, const Values& values) {
    count = 0;
    if (pr.scan_variable) r.current_variable = *pr.scan_variable;
    // The outcome was settled at compile time and no value can change it, so work_value stays as
    // it is.
    if (pr.static_flag != kFlagNone) {
      r.result_flag = pr.static_flag;
      return;
    }
    // The two reductions below work in the same register and overwrite it, so the value to solve
    // for is set aside and put back before the walk.
    const float target = r.work_value;
    int prefix_mark = 0;
    int suffix_mark = 0;
    // The suffix continues the placeholder count of the prefix, so the prefix goes first; if it
    // fails, the suffix is not tried.
    if ((pr.has_prefix &&
         !reduce_either<true>(pr.prefix, pr.fast_prefix, r, slots, values, prefix_mark, count)) ||
        (pr.has_suffix &&
         !reduce_either<true>(pr.suffix, pr.fast_suffix, r, slots, values, suffix_mark, count))) {
      r.result_flag = kFlagTooComplex;
      r.work_value = target;
      return;
    }
    count = pr.count_after;
    r.work_value = target;
    // Equal marks mean that the text left around the variable is the one the walk was compiled
    // for.
    if (prefix_mark == pr.prefix.nominal_mark && suffix_mark == pr.suffix.nominal_mark) {
      const Walked walked =
          run_walk(pr.fast_walk.data(), r.work_value, r.result_flag, r.current_constant, slots);
      r.work_value = walked.w;
      r.result_flag = walked.flag;
      r.current_constant = walked.constant;
      return;
    }
    // A code of a final pass failed (flag 3 is up), so its placeholder keeps
    // more of the text than compiled for: walk the text as it now stands.
    DependentBuffer buffer;
    walk_back(dependent_text(pr, prefix_mark, suffix_mark, buffer), pr.positions, r, slots);
  }
};

// Only the registers are copied. The slots are those of the state itself, so placeholder values
// change there directly and leave() has no need to bring them back.
Replay state_replay(FormulaState& s) {
  return {{s.work_value, s.result_flag, s.current_variable, s.current_constant},
          s.placeholder_values.data()};
}

void leave(FormulaState& s, const Replay& replay) {
  s.work_value = replay.r.work_value;
  s.result_flag = replay.r.result_flag;
  s.current_variable = replay.r.current_variable;
  s.current_constant = replay.r.current_constant;
  s.placeholder_count = replay.count;
}

}  // namespace

CompiledFormula::CompiledFormula(std::string_view formula, int independent_count)
    : text_(formula), independent_count_(std::max(independent_count, 0)) {
  auto pr = std::make_shared<Program>();
  // A formula over the limit is not compiled for evaluation; it gets a lone kAbort step instead.
  if (text_.size() > kMaxFormulaLength) {
    pr->forward.steps.push_back({.op = Op::kAbort, .slot = 0});
  } else {
    compile_reduction(pr->forward, text_, 0);
  }
  compile_inversion(*pr, text_, independent_count_ + 1);
  pr->forward_slots = slots_touched(pr->forward.steps);
  // A walk of a text that a failed code left longer reads the letters the
  // formula holds as well.
  pr->inverse_slots = std::max(
      {slots_touched(pr->prefix.steps), slots_touched(pr->suffix.steps), slots_touched(pr->walk)});
  // Adding 1 turns the highest number into a count: a placeholder numbered 4 needs the five slots
  // 0 to 4.
  for (const char c : text_) {
    if (is_placeholder(c))
      pr->inverse_slots = std::max(pr->inverse_slots, placeholder_number(c) + 1);
  }

  pr->fast_forward = compile_fast(pr->forward, 0, 0.0f);
  if (pr->static_flag == kFlagNone && !pr->walk.empty()) {
    // The registers as known between the parts: the suffix is compiled for the variable and
    // constant that the prefix ends with, or for the starting ones where the prefix sets none.
    int variable = pr->scan_variable.value_or(0);
    float constant = 0.0f;
    bool fast = true;
    std::uint32_t writes = 0;
    if (pr->has_prefix) {
      pr->fast_prefix = compile_fast(pr->prefix, variable, constant);
      const FastReduction& f = pr->fast_prefix;
      // No steps means that no fast form exists; a single part without one rules out the fast path
      // of solve.
      fast = !f.steps.empty();
      variable = f.end_variable.value_or(variable);
      constant = f.end_constant.value_or(constant);
      pr->inverse_fresh |= f.reads_fresh;
      writes |= f.writes;
    }
    if (pr->has_suffix) {
      pr->fast_suffix = compile_fast(pr->suffix, variable, constant);
      const FastReduction& f = pr->fast_suffix;
      fast = fast && !f.steps.empty();
      // A slot the prefix has written needs no clearing for the suffix. If the prefix writes slots
      // 0 and 1 and the suffix reads 1 and 2, only slot 2 is added.
      pr->inverse_fresh |= f.reads_fresh & ~writes;
      writes |= f.writes;
    }
    pr->fast_walk = compile_fast_walk(pr->walk);
    pr->inverse_fresh |= walk_reads(pr->fast_walk) & ~writes;
    pr->inverse_fast = fast;
    // The joint range lets solve check the variables once: loads of X(2) to X(3) in the prefix and
    // X(1) to X(2) in the suffix give 1 to 3.
    for (const FastReduction* f : {&pr->fast_prefix, &pr->fast_suffix}) {
      pr->inverse_least = std::min(pr->inverse_least, f->least_variable);
      pr->inverse_greatest = std::max(pr->inverse_greatest, f->greatest_variable);
    }
  }
  // The fast steps read through a bare pointer, so a load below X(1) must be ruled out here;
  // evaluate checks the upper end against the size of its span.
  if (!pr->fast_forward.steps.empty() && pr->fast_forward.least_variable >= 1) {
    // Points into the program that program_ takes over below. Moving the shared pointer leaves the
    // program where it is, so the address stays good.
    forward_steps_ = pr->fast_forward.steps.data();
    // A negative number would become a huge size_t and shut out the fast path.
    forward_needs_ = static_cast<std::size_t>(std::max(pr->fast_forward.greatest_variable, 0));
    forward_fresh_ = pr->fast_forward.reads_fresh;
  }
  program_ = std::move(pr);
}

EvaluationResult CompiledFormula::evaluate(std::span<const float> variables) const {
  // As fresh module data: the slots read are 0. The fast form clears only
  // those it reads before it writes them.
  std::array<float, kPlaceholderSlots> slots;
  if (forward_steps_ != nullptr && variables.size() >= forward_needs_) [[likely]] {
    clear_slots(slots.data(), forward_fresh_);
    const FastResult r = run_steps<false>(forward_steps_, 0.0f, kFlagNone, slots.data(),
                                          GivenValues{variables.data()});
    return {r.w, r.flag};
  }
  const Program& pr = *program_;
  std::fill_n(slots.begin(), pr.forward_slots, 0.0f);
  Replay replay{{}, slots.data()};
  replay.forward(pr, SpanValues(variables, independent_count_));
  return {replay.r.work_value, replay.r.result_flag};
}

EvaluationResult CompiledFormula::solve(float transformed_value,
                                        std::span<const float> variables) const {
  const Program& pr = *program_;
  if (pr.static_flag != kFlagNone) return {transformed_value, pr.static_flag};
  std::array<float, kPlaceholderSlots> slots;
  const SpanValues values(variables, independent_count_);
  // From fresh registers both steps take their fast forms when the
  // variables cover their loads. Their final passes then keep the marks
  // compiled for unless a code failed, which raises the flag; the walk
  // compiled for that text applies. Else the whole solve is replayed anew.
  if (pr.inverse_fast && values.covers(pr.inverse_least, pr.inverse_greatest)) [[likely]] {
    clear_slots(slots.data(), pr.inverse_fresh);
    const GivenValues given{variables.data()};
    FastResult r{transformed_value, kFlagNone, 0};
    if (pr.has_prefix) {
      r = run_steps<false>(pr.fast_prefix.steps.data(), r.w, r.flag, slots.data(), given);
    }
    // The suffix starts from the register the prefix left, and is skipped once a flag is up.
    if (pr.has_suffix && r.flag == kFlagNone) {
      r = run_steps<false>(pr.fast_suffix.steps.data(), r.w, r.flag, slots.data(), given);
    }
    if (r.flag == kFlagNone) {
      // Starts from transformed_value and not from r.w, which the reductions have overwritten.
      const Walked walked =
          run_walk(pr.fast_walk.data(), transformed_value, kFlagNone, 0.0f, slots.data());
      return {walked.w, walked.flag};
    }
  }
  // A fast attempt that failed may have written to the slots, so they are cleared again before the
  // replay.
  std::fill_n(slots.begin(), pr.inverse_slots, 0.0f);
  Replay replay{{}, slots.data()};
  replay.r.work_value = transformed_value;
  replay.invert(pr, values);
  return {replay.r.work_value, replay.r.result_flag};
}

void CompiledFormula::evaluate_term(FormulaState& s) const {
  // The slots are not cleared here, unlike in evaluate: values left by earlier formulas of the
  // state can still be read.
  Replay replay = state_replay(s);
  replay.forward(*program_, CaseValues{s.entered_values, s.case_index});
  leave(s, replay);
}

void CompiledFormula::invert_dependent(FormulaState& s) const {
  Replay replay = state_replay(s);
  replay.invert(*program_, CaseValues{s.entered_values, s.case_index});
  leave(s, replay);
}

CompiledFormulas::CompiledFormulas(const FormulaState& state) {
  formulas_.reserve(kFormulaCount);
  for (int k = 1; k <= kFormulaCount; ++k)
    formulas_.emplace_back(state.formulas[static_cast<std::size_t>(k)], state.independent_count);
}

void CompiledFormulas::evaluate_term(FormulaState& s, int term) const {
  // A term outside the formulas counts as undefined, and work_value keeps what it held.
  if (term < 1 || term > kFormulaCount) {
    s.placeholder_count = 0;
    s.result_flag = kFlagUndefined;
    return;
  }
  formula(term).evaluate_term(s);
}

void CompiledFormulas::invert_dependent(FormulaState& s) const {
  if (s.variable_count < 1 || s.variable_count > kFormulaCount) {
    s.placeholder_count = 0;
    s.result_flag = kFlagTooComplex;
    return;
  }
  // The last formula belongs to the dependent variable: with 3 variables, 1 and 2 are the terms
  // and 3 is inverted.
  formula(s.variable_count).invert_dependent(s);
}

void evaluate_case(FormulaState& s, const CompiledFormulas& compiled,
                   std::span<const float> coefficients, std::string_view intercept_choice) {
  // With one variable the loop does not run, and Y comes from the linear predictor and the
  // inversion alone.
  for (int i = 1; i <= s.variable_count - 1; ++i) {
    compiled.evaluate_term(s, i);
    // Outside the table the value is not stored, but the evaluation goes on.
    if (s.case_index >= 0 && s.case_index < kCaseCount &&
        static_cast<std::size_t>(i) < s.term_values.size()) {
      s.term_values[static_cast<std::size_t>(i)][static_cast<std::size_t>(s.case_index)] =
          s.work_value;
    }
  }
  // Must stand directly before the inversion, which takes work_value as the value to solve for;
  // until here it holds the last term.
  linear_predictor(s, coefficients, intercept_choice);
  compiled.invert_dependent(s);
}

}  // namespace tram
