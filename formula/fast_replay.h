#pragma once
// Inside the compiled form: the replay of a fast form in registers. Each
// opcode is one case, its source and code fixed as templates, so that a
// step does one thing; the registers live in locals. The backward walk of
// the inversion replays the same way. Only compiled_formula.cpp includes
// this, for the calls it sends here.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "formula/program.h"

namespace tram::compiled_form {

// W from a load, as take(settle(x)) does it: NaN is no value (flag 3, W
// stays), beyond the single-precision range counts as infinitely large.
template <bool kMarks>
[[gnu::always_inline]] inline void fast_load(float x, float& w, int& flag, int& q, int mark) {
  if (std::fabs(x) <= std::numeric_limits<float>::max()) [[likely]] {
    w = x;
  } else if (std::isnan(x)) {
    flag = kFlagUndefined;
    return;
  } else {
    w = x > 0.0f ? kHugeResult : -kHugeResult;
  }
  if constexpr (kMarks) q = mark;
}

// One fast step; false after the kStore.
template <Base kBase, Kind kLeft, Kind kRight, bool kMarks, class Values>
[[gnu::always_inline]] inline bool fast_step(const Fast& s, float& w, int& flag, float& right,
                                             int& q, float* slots, const Values& values) {
  if constexpr (kMarks) {
    if (s.first != 0) q = s.first;
  }
  if constexpr (kRight == Kind::kSlot) {
    w = slots[s.right_from];
  } else if constexpr (kRight == Kind::kLoad) {
    int unused = 0;
    fast_load<false>(values.at(s.right_variable), w, flag, unused, 0);
  }
  if constexpr (kRight != Kind::kNone) {
    right = w;
    slots[s.slot] = w;
  }
  if constexpr (kLeft == Kind::kSlot) {
    w = slots[s.from];
  } else if constexpr (kLeft == Kind::kLoad) {
    fast_load<kMarks>(values.at(s.variable), w, flag, q, s.load_mark);
  }
  const auto take = [&](std::optional<float> value) {
    if (value) [[likely]] {
      w = *value;
      if constexpr (kMarks) q = s.mark;
    } else {
      flag = kFlagUndefined;
    }
  };
  const auto group = [&](std::optional<float> value, float left) {
    if (value) [[likely]] {
      w = *value;
    } else {
      flag = kFlagUndefined;
      w = s.form_a ? left : right;
    }
    slots[s.slot] = w;
    if constexpr (kMarks) q = 0;
  };
  const float x = w;
  if constexpr (kBase == Base::kTimes) {
    take(times(x, s.constant));
  } else if constexpr (kBase == Base::kMinus) {
    take(minus(x, s.constant));
  } else if constexpr (kBase == Base::kReciprocal) {
    take(reciprocal(x));
  } else if constexpr (kBase == Base::kPower) {
    take(power(x, s.constant));
  } else if constexpr (kBase == Base::kExp) {
    take(exponential(x));
  } else if constexpr (kBase == Base::kExpNegated) {
    take(exponential_negated(x));
  } else if constexpr (kBase == Base::kLog) {
    take(logarithm(x));
  } else if constexpr (kBase == Base::kRaise) {
    take(raise(x, s.constant));
  } else if constexpr (kBase == Base::kRight) {
    right = x;
    slots[s.slot] = x;
  } else if constexpr (kBase == Base::kStore) {
    slots[s.slot] = x;
    return false;
  } else if constexpr (kBase == Base::kSubtract) {
    group(subtract(x, right), x);
  } else if constexpr (kBase == Base::kPowerOf) {
    group(power_of(x, right), x);
  } else if constexpr (kBase == Base::kDivide) {
    group(divide(x, right), x);
  } else if constexpr (kBase == Base::kMultiply) {
    group(multiply(x, right), x);
  }
  return true;
}

// What a fast replay leaves: W, the flag, and q of the final pass.
struct FastResult {
  float w;
  int flag;
  int q;
};

// Fast steps replayed from W and the flag given, up to the kStore.
template <bool kMarks, class Values>
[[gnu::always_inline]] inline FastResult run_steps(const Fast* s, float w, int flag, float* slots,
                                                   const Values& values) {
  float right = 0.0f;
  int q = 0;
  for (;; ++s) {
    switch (s->code) {
#define TRAM_FAST_STEP(B, L, R)                                                             \
  case fast_code(Base::B, Kind::L, Kind::R):                                                \
    if (fast_step<Base::B, Kind::L, Kind::R, kMarks>(*s, w, flag, right, q, slots, values)) \
      continue;                                                                             \
    break;
#define TRAM_FAST_SOURCES(B, R) \
  TRAM_FAST_STEP(B, kNone, R)   \
  TRAM_FAST_STEP(B, kLoad, R)   \
  TRAM_FAST_STEP(B, kSlot, R)
#define TRAM_FAST_GROUP(B)    \
  TRAM_FAST_SOURCES(B, kNone) \
  TRAM_FAST_SOURCES(B, kLoad) \
  TRAM_FAST_SOURCES(B, kSlot)
      TRAM_FAST_SOURCES(kTimes, kNone)
      TRAM_FAST_SOURCES(kMinus, kNone)
      TRAM_FAST_SOURCES(kReciprocal, kNone)
      TRAM_FAST_SOURCES(kPower, kNone)
      TRAM_FAST_SOURCES(kExp, kNone)
      TRAM_FAST_SOURCES(kExpNegated, kNone)
      TRAM_FAST_SOURCES(kLog, kNone)
      TRAM_FAST_SOURCES(kRaise, kNone)
      TRAM_FAST_STEP(kTake, kLoad, kNone)
      TRAM_FAST_STEP(kTake, kSlot, kNone)
      TRAM_FAST_SOURCES(kRight, kNone)
      TRAM_FAST_SOURCES(kStore, kNone)
      TRAM_FAST_GROUP(kSubtract)
      TRAM_FAST_GROUP(kPowerOf)
      TRAM_FAST_GROUP(kDivide)
      TRAM_FAST_GROUP(kMultiply)
#undef TRAM_FAST_GROUP
#undef TRAM_FAST_SOURCES
#undef TRAM_FAST_STEP
      default:  // every fast form ends in its kStore and has no other codes
        __builtin_unreachable();
    }
    break;
  }
  return {w, flag, q};
}

// A fast form replayed from the registers in regs; mark is the q of its
// final pass.
template <bool kMarks, class Values>
void run_fast(const FastReduction& f, Registers& regs, float* slots, const Values& values,
              int& mark) {
  const FastResult r =
      run_steps<kMarks>(f.steps.data(), regs.work_value, regs.result_flag, slots, values);
  regs.work_value = r.w;
  regs.result_flag = r.flag;
  if (f.end_variable) regs.current_variable = *f.end_variable;
  if (f.end_constant) regs.current_constant = *f.end_constant;
  mark = r.q;
}

// The variables of evaluate or solve when they hold every one loaded.
struct GivenValues {
  const float* x;
  float at(int variable) const { return x[variable - 1]; }
};

// Whether a call from registers regs may replay the fast form.
template <class Values>
[[gnu::always_inline]] inline bool fast_fits(const FastReduction& f, const Registers& regs,
                                             const Values& values) {
  return !f.steps.empty() &&
         (!f.reads_start_variable || regs.current_variable == f.start_variable) &&
         (!f.reads_start_constant || std::bit_cast<std::uint32_t>(regs.current_constant) ==
                                         std::bit_cast<std::uint32_t>(f.start_constant)) &&
         values.covers(f.least_variable, f.greatest_variable);
}

// What the walk leaves.
struct Walked {
  float w;
  int flag;
  float constant;
};

// The backward walk replayed from W, the flag and the constant given.
[[gnu::always_inline]] inline Walked run_walk(const FastUndo* s, float w, int flag, float constant,
                                              const float* slots) {
  const auto undo = [&](std::optional<float> value) {
    if (value) [[likely]] {
      w = *value;
    } else {
      flag = kFlagUndefined;
    }
    return value.has_value();
  };
  for (;; ++s) {
    switch (s->op) {
      case Undo::kLeftK:
        undo(undo_subtract_left(w, slots[s->slot]));
        continue;
      case Undo::kLeftL:
        undo(log_base(w, slots[s->slot]));
        continue;
      case Undo::kLeftN:
        undo(undo_divide_left(w, slots[s->slot]));
        continue;
      case Undo::kLeftP:
        undo(undo_multiply_left(w, slots[s->slot]));
        continue;
      case Undo::kRightK:
        undo(undo_subtract_right(w, slots[s->slot]));
        continue;
      case Undo::kRightL:
        undo(root(w, slots[s->slot]));
        continue;
      case Undo::kRightN:
        undo(undo_divide_right(w, slots[s->slot]));
        continue;
      case Undo::kRightP:
        undo(undo_multiply_right(w, slots[s->slot]));
        continue;
      case Undo::kConstantNone:
        constant = s->constant;
        flag = kFlagUndefined;
        break;
      case Undo::kConstantB:
        constant = s->constant;
        if (!undo(undo_times(w, constant))) break;
        continue;
      case Undo::kConstantC:
        constant = s->constant;
        if (!undo(undo_minus(w, constant))) break;
        continue;
      case Undo::kConstantE:
        constant = s->constant;
        if (!undo(root(w, constant))) break;
        continue;
      case Undo::kConstantI:
        constant = s->constant;
        if (!undo(log_base(w, constant))) break;
        continue;
      case Undo::kReciprocal:
        if (!undo(undo_reciprocal(w))) break;
        continue;
      case Undo::kExp:
        if (!undo(undo_exponential(w))) break;
        continue;
      case Undo::kExpNegated:
        if (!undo(undo_exponential_negated(w))) break;
        continue;
      case Undo::kLog:
        w = undo_logarithm(w);
        continue;
      case Undo::kUndefined:
        flag = kFlagUndefined;
        break;
      case Undo::kEnd:
        break;
    }
    break;
  }
  return {w, flag, constant};
}

inline void clear_slots(float* slots, std::uint32_t mask) {
  for (; mask != 0; mask &= mask - 1)
    slots[std::countr_zero(mask)] = 0.0f;
}

}  // namespace tram::compiled_form
