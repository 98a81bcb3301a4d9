/*
 * Runs a reduction's prepared steps in order over a work value, a right operand and a caller-owned
 * array of slots. Each step may first load its operands from a slot or from the values given, then
 * applies one operation. An undefined result raises the flag but does not stop the run; only a
 * failed load or an abort step makes it return false.
 */
#include "formula/replay.h"

namespace tram::compiled_form {

template <class Values>
bool reduce(const Reduction& reduction, Registers& regs, float* slots, const Values& values,
            int& mark, int& count) {
  float w = regs.work_value;
  int flag = regs.result_flag;
  int variable = regs.current_variable;
  float constant = regs.current_constant;
  float right = 0.0f;
  int q = 0;
  bool ok = false;
  // An empty result leaves the work value and the mark as they were, and the flag, once raised, is
  // not cleared by later steps.
  const auto take = [&](std::optional<float> value, int at) {
    if (value) {
      w = *value;
      q = at;
    } else {
      flag = kFlagUndefined;
    }
  };
  const auto group = [&](std::optional<float> (*op)(float, float), const Step& s) {
    const float left = w;
    if (const std::optional<float> v = op(left, right)) {
      w = *v;
    } else {
      flag = kFlagUndefined;
      // With left 7 and right 2, an undefined result carries on as 7 when form_a is set and as 2
      // otherwise.
      w = s.form_a ? left : right;
    }
    slots[s.slot] = w;
    q = 0;  // the next pass keeps its own mark
  };
  // W from a step's source; false for a load outside the data.
  const auto fetch = [&](Source source, int number, int from, int first, int at) {
    if (source == Source::kSlot) {
      w = slots[from];
      return true;
    }
    if (source == Source::kVariable) {
      variable = number;
      q = first;
    }
    // A source that is neither slot nor variable loads whichever variable is already current.
    float x;
    if (!values.load(variable, x)) {
      count = from;
      return false;
    }
    take(settle(x), at);
    return true;
  };
  // There is no end test, so the step list must finish with kStore or kAbort.
  for (const Step* s = reduction.steps.data();; ++s) {
    // The right operand goes first because both loads pass through w; the left must be there last.
    if (s->right_source != Source::kWork) {
      if (!fetch(s->right_source, s->right_variable, s->right_from, 0, 0)) break;
      right = w;
      slots[s->slot] = w;
    }
    if (s->source != Source::kWork &&
        !fetch(s->source, s->variable, s->from, s->source_first, s->source_mark)) {
      break;
    }
    switch (s->op) {
      case Op::kTake:
        continue;
      case Op::kVariable:
        variable = s->variable;
        q = s->mark;
        continue;
      case Op::kConstant:
        constant = s->constant;
        q = s->mark;
        continue;
      case Op::kTimes:
        take(times(w, constant), s->mark);
        continue;
      case Op::kMinus:
        take(minus(w, constant), s->mark);
        continue;
      case Op::kReciprocal:
        take(reciprocal(w), s->mark);
        continue;
      case Op::kPower:
        take(power(w, constant), s->mark);
        continue;
      case Op::kExp:
        take(exponential(w), s->mark);
        continue;
      case Op::kExpNegated:
        take(exponential_negated(w), s->mark);
        continue;
      case Op::kLog:
        take(logarithm(w), s->mark);
        continue;
      case Op::kRaise:
        take(raise(w, constant), s->mark);
        continue;
      case Op::kRight:
        right = w;
        slots[s->slot] = w;
        continue;
      case Op::kSubtract:
        group(subtract, *s);
        continue;
      case Op::kPowerOf:
        group(power_of, *s);
        continue;
      case Op::kDivide:
        group(divide, *s);
        continue;
      case Op::kMultiply:
        group(multiply, *s);
        continue;
      case Op::kStore:
        slots[s->slot] = w;
        count = reduction.count_after;
        ok = true;
        break;
      default:  // kAbort; every reduction ends in it or in kStore
        count = s->slot;
        break;
    }
    // Reached only from kStore and kAbort, since the other cases continue the loop.
    break;
  }
  // Also runs after a failure, so the caller's registers keep what the earlier steps changed.
  regs = {w, flag, variable, constant};
  mark = q;
  return ok;
}

// The template body is visible only here, so another Values type needs its own instantiation.
template bool reduce<CaseValues>(const Reduction&, Registers&, float*, const CaseValues&, int&,
                                 int&);
template bool reduce<SpanValues>(const Reduction&, Registers&, float*, const SpanValues&, int&,
                                 int&);

}  // namespace tram::compiled_form
