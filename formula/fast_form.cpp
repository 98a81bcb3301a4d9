// Compiling the fast forms: a reduction's steps with the variables of its
// loads and the constants of its codes fixed, one opcode a step for its
// source and its code, and the walk with the operator of each undo in its
// opcode. What fast_replay.h replays on most calls.

#include <algorithm>

#include "formula/program.h"

namespace tram::compiled_form {

// Translates steps into fast ones by running through them in order with a current variable and
// constant, starting from the caller's values. Each load or constant code gets the value current
// at that point, and the result records whether a starting value was used, which slots are read
// before being written, and what is current at the end. Translation must reach a store; an abort,
// a walk step or a missing store gives a default-constructed FastReduction. The undo steps are
// translated separately by compile_fast_walk, and walk_reads collects the slots that walk needs.
FastReduction compile_fast(const Reduction& reduction, int variable, float constant) {
  FastReduction f;
  f.start_variable = variable;
  f.start_constant = constant;
  bool variable_set = false;
  bool constant_set = false;
  std::int16_t pending = 0;  // the mark of a reference or constant that is no step here
  // One bit a slot in 32 bits, so slot numbers must stay from 0 to 31.
  const auto bit = [](int slot) { return std::uint32_t{1} << slot; };
  // A slot already written by this reduction is not fresh. The calls must therefore follow the
  // order in which a step reads and writes.
  const auto read_slot = [&](int slot) {
    if ((f.writes & bit(slot)) == 0) f.reads_fresh |= bit(slot);
  };
  // Must run after variable_set is updated, or a load that names its own variable would count as
  // using the caller's.
  const auto load = [&](int v) {
    if (!variable_set) f.reads_start_variable = true;
    f.least_variable = std::min(f.least_variable, v);
    f.greatest_variable = std::max(f.greatest_variable, v);
  };
  std::vector<Fast> steps;
  for (const Step& s : reduction.steps) {
    if (s.op == Op::kVariable || s.op == Op::kConstant) {
      if (s.op == Op::kVariable) {
        variable = s.variable;
        variable_set = true;
      } else {
        constant = s.constant;
        constant_set = true;
      }
      // The mark moves to the next step that is emitted. Of two such steps in a row, the later
      // mark replaces the earlier.
      pending = s.mark;
      continue;
    }
    if (s.op == Op::kAbort || is_walk(s.op)) return FastReduction{};
    Fast x;
    x.first = pending;
    pending = 0;
    Kind right = Kind::kNone;
    // The right operand is handled before the left, and a variable it names becomes current. If
    // the right names variable 3 and the left loads the current one, the left loads 3 too.
    if (s.right_source == Source::kSlot) {
      right = Kind::kSlot;
      x.right_from = static_cast<std::uint8_t>(s.right_from);
      read_slot(s.right_from);
    } else if (s.right_source != Source::kWork) {
      if (s.right_source == Source::kVariable) {
        variable = s.right_variable;
        variable_set = true;
      }
      right = Kind::kLoad;
      x.right_variable = variable;
      load(variable);
    }
    // Recorded between the two reads: with right_from 1, slot 2 and from 2 in a first step, slot 1
    // is fresh but slot 2 is not.
    if (right != Kind::kNone) f.writes |= bit(s.slot);
    Kind left = Kind::kNone;
    if (s.source == Source::kSlot) {
      left = Kind::kSlot;
      x.from = static_cast<std::uint8_t>(s.from);
      read_slot(s.from);
    } else if (s.source != Source::kWork) {
      if (s.source == Source::kVariable) {
        variable = s.variable;
        variable_set = true;
        // A variable named by the left source brings its own mark, which replaces the pending one.
        x.first = s.source_first;
      }
      left = Kind::kLoad;
      x.variable = variable;
      x.load_mark = s.source_mark;
      load(variable);
    }
    x.slot = static_cast<std::uint8_t>(s.slot);
    x.form_a = s.form_a;
    x.mark = s.mark;
    Base base;
    switch (s.op) {
      case Op::kTake:
        base = Base::kTake;
        break;
      case Op::kRight:
        base = Base::kRight;
        break;
      case Op::kStore:
        base = Base::kStore;
        break;
      case Op::kSubtract:
        base = Base::kSubtract;
        break;
      case Op::kPowerOf:
        base = Base::kPowerOf;
        break;
      case Op::kDivide:
        base = Base::kDivide;
        break;
      case Op::kMultiply:
        base = Base::kMultiply;
        break;
      default:  // kTimes .. kRaise
        // Relies on the operations from kTimes to kRaise standing in the same order as the Base
        // values, with kTimes matching value 0. A new entry in either enum must keep that.
        base = static_cast<Base>(static_cast<int>(s.op) - static_cast<int>(Op::kTimes));
        break;
    }
    if (base == Base::kTimes || base == Base::kMinus || base == Base::kPower ||
        base == Base::kRaise) {
      x.constant = constant;
      // No constant step came before, so the compiled form holds only for the starting constant it
      // was given.
      if (!constant_set) f.reads_start_constant = true;
    }
    if (base == Base::kRight || base == Base::kStore || is_group(s.op)) f.writes |= bit(s.slot);
    x.code = fast_code(base, left, right);
    steps.push_back(x);
    // Steps after the first store are ignored. The end values are set only if a step changed them;
    // otherwise they keep their defaults.
    if (s.op == Op::kStore) {
      f.steps = std::move(steps);
      if (variable_set) f.end_variable = variable;
      if (constant_set) f.end_constant = constant;
      return f;
    }
  }
  return FastReduction{};
}

std::vector<FastUndo> compile_fast_walk(const std::vector<Step>& walk) {
  std::vector<FastUndo> out;
  // Adds 0 to 3 for K, L, N and P, so the four Undo values of each side must be consecutive in
  // that order. With kLeftK, 'N' gives kLeftK + 2; any other letter is taken as P.
  const auto by_operator = [](Undo k, char op) {
    const int i = op == 'K' ? 0 : op == 'L' ? 1 : op == 'N' ? 2 : 3;
    return static_cast<Undo>(static_cast<int>(k) + i);
  };
  for (const Step& s : walk) {
    FastUndo u;
    u.slot = static_cast<std::uint8_t>(s.slot);
    u.constant = s.constant;
    switch (s.op) {
      case Op::kUndoLeft:
        u.op = by_operator(Undo::kLeftK, s.code);
        break;
      case Op::kUndoRight:
        u.op = by_operator(Undo::kRightK, s.code);
        break;
      case Op::kUndoConstant:
        u.op = s.code == 'B'   ? Undo::kConstantB
               : s.code == 'C' ? Undo::kConstantC
               : s.code == 'E' ? Undo::kConstantE
               : s.code == 'I' ? Undo::kConstantI
                               : Undo::kConstantNone;
        break;
      case Op::kUndoReciprocal:
        u.op = Undo::kReciprocal;
        break;
      case Op::kUndoExp:
        u.op = Undo::kExp;
        break;
      case Op::kUndoExpNegated:
        u.op = Undo::kExpNegated;
        break;
      case Op::kUndoLog:
        u.op = Undo::kLog;
        break;
      case Op::kUndefined:
        u.op = Undo::kUndefined;
        break;
      // An operation without a counterpart becomes kEnd, though the later steps are still
      // translated.
      default:
        u.op = Undo::kEnd;
        break;
    }
    out.push_back(u);
  }
  // The result holds at least one entry, even for an empty walk.
  if (out.empty()) out.push_back({});
  return out;
}

// Undos on slots 1 and 3 give 2 + 8 = 10. The comparison depends on enum order: undos that read a
// slot must not come after kRightP, nor others before it.
std::uint32_t walk_reads(const std::vector<FastUndo>& walk) {
  std::uint32_t reads = 0;
  for (const FastUndo& u : walk) {
    if (u.op <= Undo::kRightP) reads |= std::uint32_t{1} << u.slot;
  }
  return reads;
}

}  // namespace tram::compiled_form
