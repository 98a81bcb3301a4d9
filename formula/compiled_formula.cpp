#include "formula/compiled_formula.h"

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <limits>
#include <optional>

#include "formula/formula_steps.h"

namespace tram {

using namespace formula_steps;

namespace {

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxy";

// One step of a program. The forward steps are those of apply_code and of a
// reduction pass; the walk steps those of the inversion's backward walk.
enum class Op : std::uint8_t {
  kTake,        // only the step's source: M, or a placeholder letter
  kVariable,    // a reference: current_variable := variable
  kConstant,    // a constant: current_constant := constant
  kTimes,       // B
  kMinus,       // C
  kReciprocal,  // D
  kPower,       // E
  kExp,         // F
  kExpNegated,  // G
  kLog,         // H
  kRaise,       // I
  kRight,       // the right operand of a group is done: it goes to `slot`
  kSubtract,    // a group's operator, the left operand in W, the result to `slot`
  kPowerOf,
  kDivide,
  kMultiply,
  kStore,  // the final pass: W to `slot`; the reduction ends
  kAbort,  // the text is outside the language here
  // The walk.
  kUndoLeft,      // left-placeholder inverse of operator `code` with `slot`
  kUndoRight,     // right-placeholder inverse
  kUndoConstant,  // constant code `code` (0: none pending) undone with `constant`
  kUndoReciprocal,
  kUndoExp,
  kUndoExpNegated,
  kUndoLog,
  kUndefined,  // flag 3, the walk ends
  kEnd,
};

// Where a step takes W from before it does its own work: a load or a
// placeholder letter that came right before it in the text, so that the
// operand and what is done with it are one step.
enum class Source : std::uint8_t {
  kWork,      // W as it is
  kLoad,      // M: the current variable
  kVariable,  // a reference and its M
  kSlot,      // a placeholder letter
};

struct Step {
  Op op = Op::kEnd;
  Source source = Source::kWork;
  char code = 0;          // the operator or constant code a walk step undoes
  bool form_a = false;    // a group's left operand came from its reference
  std::int16_t slot = 0;  // the placeholder slot the step writes or reads
  // The slot of a kSlot source; for a load, placeholder_count should it fail.
  std::int16_t from = 0;
  std::int16_t mark = 0;          // q once the step took effect
  std::int16_t source_mark = 0;   // q once the step's load took effect
  std::int16_t source_first = 0;  // q after the reference of a kVariable source
  int variable = 0;
  float constant = 0.0f;
  // A group's right operand when it is a load or a letter: the kRight before
  // the group folded in (read first, then stored in `slot`).
  Source right_source = Source::kWork;
  std::int16_t right_from = 0;
  int right_variable = 0;
};

bool is_group(Op op) {
  return op == Op::kSubtract || op == Op::kPowerOf || op == Op::kDivide || op == Op::kMultiply;
}

bool is_walk(Op op) {
  return op >= Op::kUndoLeft;
}

// One reduce_text: its steps, and for the inversion the text of its final
// pass with the mark its last effective code would leave.
struct Reduction {
  std::vector<Step> steps;
  std::string final_text;
  int nominal_mark = 0;
  int result_slot = 0;
  int count_after = 0;  // placeholder_count after it
};

// The fast form of a reduction, which most calls replay. Its loads read
// variables fixed when compiling (the references set the variable register,
// from the one a call is compiled to start with), so a call checks once that
// all of them lie in its data, and a step does one thing for its source and
// its code. The registers that the steps only pass through are set once at
// the end. A reduction that leaves the language has no fast form; a call
// that starts from other registers than compiled for, or would read outside
// its data, replays the steps of the Reduction instead.

// Where a step takes W, or a group its right operand, before its own work.
enum class Kind : std::uint8_t { kNone, kLoad, kSlot };

enum class Base : std::uint8_t {
  kTimes,  // B..I in the order of the codes
  kMinus,
  kReciprocal,
  kPower,
  kExp,
  kExpNegated,
  kLog,
  kRaise,
  kTake,
  kRight,
  kStore,
  kSubtract,
  kPowerOf,
  kDivide,
  kMultiply,
};

constexpr std::uint8_t fast_code(Base base, Kind left, Kind right) {
  return static_cast<std::uint8_t>((static_cast<int>(base) * 3 + static_cast<int>(left)) * 3 +
                                   static_cast<int>(right));
}

}  // namespace

struct CompiledFormula::FastStep {
  std::uint8_t code = 0;        // fast_code of the step
  std::uint8_t slot = 0;        // the slot a kRight, a group or the kStore writes
  std::uint8_t from = 0;        // the slot of a kSlot source
  std::uint8_t right_from = 0;  // the slot of a kSlot right operand
  bool form_a = false;
  std::int16_t first = 0;      // q as the step begins (a reference before it); 0 keeps q
  std::int16_t load_mark = 0;  // q once its load took effect
  std::int16_t mark = 0;       // q once the step took effect
  int variable = 0;            // the variable of a kLoad source
  int right_variable = 0;      // of a kLoad right operand
  float constant = 0.0f;       // the constant of B, C, E, I
};

namespace {

using Fast = CompiledFormula::FastStep;

struct FastReduction {
  std::vector<Fast> steps;  // empty: no fast form
  // The registers compiled for at the start, and whether the steps read them.
  int start_variable = 0;
  float start_constant = 0.0f;
  bool reads_start_variable = false;
  bool reads_start_constant = false;
  // The registers at the end where a reference or constant set them.
  std::optional<int> end_variable;
  std::optional<float> end_constant;
  int least_variable = INT_MAX;  // the range of the variables loaded
  int greatest_variable = INT_MIN;
  std::uint32_t reads_fresh = 0;  // slots read before the steps write them
  std::uint32_t writes = 0;       // slots the steps write
};

// The walk with the operator or code of each step in its opcode.
enum class Undo : std::uint8_t {
  kLeftK,
  kLeftL,
  kLeftN,
  kLeftP,
  kRightK,
  kRightL,
  kRightN,
  kRightP,
  kConstantNone,
  kConstantB,
  kConstantC,
  kConstantE,
  kConstantI,
  kReciprocal,
  kExp,
  kExpNegated,
  kLog,
  kUndefined,
  kEnd,
};

struct FastUndo {
  Undo op = Undo::kEnd;
  std::uint8_t slot = 0;
  float constant = 0.0f;
};

}  // namespace

struct CompiledFormula::Program {
  Reduction forward;
  // The placeholder slots each direction may touch; a fresh evaluation
  // clears only these.
  int forward_slots = 0;
  int inverse_slots = 0;

  // The inversion. static_flag 1 or 2 when the text alone decides.
  int static_flag = kFlagNone;
  std::optional<int> scan_variable;  // the last reference the check scan read
  bool has_prefix = false;
  bool has_suffix = false;
  Reduction prefix;
  Reduction suffix;
  std::vector<Step> walk;  // over the dependent text that the nominal marks give
  int count_after = 0;
  // For a dependent text that a failed code made longer: the pieces it is
  // made of, and the positions as the prefix and suffix steps counted them.
  std::string formula;
  int prefix_end = 0;  // as the check scan found it
  WalkPositions positions;

  // The fast forms. Forward from fresh registers; the prefix from the
  // registers the check scan leaves with constant 0, the suffix from the
  // ones the prefix then leaves.
  FastReduction fast_forward;
  FastReduction fast_prefix;
  FastReduction fast_suffix;
  std::vector<FastUndo> fast_walk;
  // For solve: whether both steps have a fast form from fresh registers,
  // the variables they load, and the slots they read before writing (with
  // the walk's).
  bool inverse_fast = false;
  int inverse_least = INT_MAX;
  int inverse_greatest = INT_MIN;
  std::uint32_t inverse_fresh = 0;
};

namespace {

// ---------------------------------------------------------------------------
// Compiling: the reduction and the walk run over the text, emitting steps.

class ReductionCompiler {
 public:
  explicit ReductionCompiler(Reduction& out) : out_(out) {}

  // Mirrors reduce_text on `text` with placeholders numbered from `count`.
  void compile(std::string text, int count) {
    for (;; ++count) {
      count_ = count;
      const int e = length_of(text);
      const int group_start = deepest_group_start(text);

      if (group_start == 0) {
        int q = 0;
        for (int p = 1; p <= e; ++p) {
          if (!code(text, p, e, q)) return abort(count);
        }
        if (count < 0 || count >= kPlaceholderSlots) return abort(count);
        emit({.op = Op::kStore, .slot = slot(count)});
        out_.final_text = text;
        out_.nominal_mark = q;
        out_.result_slot = count;
        out_.count_after = count + 1;
        return;
      }

      int q = 0;
      int group_end = 0;
      for (int p = group_start + 1; p <= e; ++p) {
        const char c = at(text, p);
        if (!code(text, p, e, q)) return abort(count);
        if (is_operator(c)) {
          group_end = p;
          break;
        }
      }
      if (group_end == 0) return abort(count);
      if (count < 0 || count >= kPlaceholderSlots) return abort(count);
      emit({.op = Op::kRight, .slot = slot(count)});

      int start = 0;
      int backslashes = 0;
      for (int i = group_start - 1; i >= 1; --i) {
        const char c = at(text, i);
        if (is_placeholder(c) || (c == '\\' && ++backslashes == 2)) {
          start = i;
          break;
        }
      }
      if (start == 0) return abort(count);

      const bool form_a = at(text, start) == '\\';
      if (!form_a) {
        emit({.op = Op::kTake,
              .source = Source::kSlot,
              .from = slot(placeholder_number(at(text, start)))});
      }
      for (int p = form_a ? start : start + 1; p < group_start; ++p) {
        if (!code(text, p, group_start - 1, q)) return abort(count);
      }
      emit({.op = group_op(at(text, group_end)), .form_a = form_a, .slot = slot(count)});
      text = text.substr(0, static_cast<std::size_t>(start - 1)) + placeholder_letter(count) +
             text.substr(static_cast<std::size_t>(group_end));
    }
  }

 private:
  static std::int16_t slot(int n) { return static_cast<std::int16_t>(n); }
  static std::int16_t mark(int p) { return static_cast<std::int16_t>(p); }

  static Op group_op(char op) {
    switch (op) {
      case 'K':
        return Op::kSubtract;
      case 'L':
        return Op::kPowerOf;
      case 'N':
        return Op::kDivide;
      default:
        return Op::kMultiply;
    }
  }

  void emit(const Step& step) {
    Step* last = out_.steps.empty() ? nullptr : &out_.steps.back();
    // A reference followed by its M is one load.
    if (last && step.op == Op::kTake && step.source == Source::kLoad && last->op == Op::kVariable) {
      last->op = Op::kTake;
      last->source = Source::kVariable;
      last->source_first = last->mark;
      last->source_mark = step.source_mark;
      last->mark = 0;
      last->from = step.from;
      return;
    }
    // A load or letter right before a step that works on W is that step's
    // source (a reference or constant sets a register and takes no W).
    const bool works_on_w = step.op != Op::kTake && step.op != Op::kVariable &&
                            step.op != Op::kConstant && step.op != Op::kAbort;
    if (last && works_on_w && last->op == Op::kTake) {
      last->op = step.op;
      last->slot = step.slot;
      last->form_a = step.form_a;
      last->mark = step.mark;
      // A group whose two operands are loads or letters is one step; the
      // marks of the right one do not matter, a group pass keeps none.
      const std::size_t n = out_.steps.size();
      if (is_group(step.op) && n >= 2 && out_.steps[n - 2].op == Op::kRight &&
          out_.steps[n - 2].source != Source::kWork) {
        Step& right = out_.steps[n - 2];
        const Step group = out_.steps[n - 1];
        right.right_source = right.source;
        right.right_from = right.from;
        right.right_variable = right.variable;
        right.op = group.op;
        right.source = group.source;
        right.from = group.from;
        right.variable = group.variable;
        right.form_a = group.form_a;
        right.source_first = group.source_first;
        right.source_mark = group.source_mark;
        out_.steps.pop_back();
      }
      return;
    }
    out_.steps.push_back(step);
  }

  void abort(int count) {
    emit({.op = Op::kAbort, .slot = slot(count)});
    out_.count_after = count;
  }

  // Mirrors apply_code at p; q follows the mark as the last code that can
  // take effect would leave it.
  bool code(std::string_view text, int& p, int limit, int& q) {
    const char c = at(text, p);
    if (c == '\\' || c == '/') {
      const std::optional<Delimited> arg = read_delimited(text, p, limit);
      if (!arg) return false;
      p = arg->close;
      q = p;
      if (c == '\\') {
        emit({.op = Op::kVariable, .mark = mark(p), .variable = variable_number(arg->body)});
      } else {
        emit({.op = Op::kConstant, .mark = mark(p), .constant = text_to_number(arg->body)});
      }
      return true;
    }
    if (is_placeholder(c)) {
      emit({.op = Op::kTake, .source = Source::kSlot, .from = slot(placeholder_number(c))});
      return true;
    }
    static constexpr Op kOneOperand[] = {Op::kTimes, Op::kMinus,      Op::kReciprocal, Op::kPower,
                                         Op::kExp,   Op::kExpNegated, Op::kLog,        Op::kRaise};
    if (c == 'M' || is_one_operand(c)) {
      // A load outside the data ends the reduction with this pass's count.
      if (c == 'M') {
        emit({.op = Op::kTake,
              .source = Source::kLoad,
              .from = slot(count_),
              .source_mark = mark(p)});
      } else {
        emit({.op = kOneOperand[c - 'B'], .mark = mark(p)});
      }
      q = p;
    }
    return true;
  }

  Reduction& out_;
  int count_ = 0;  // placeholder_count during the pass being compiled
};

// Mirrors the backward walk on the dependent text d.
std::vector<Step> compile_walk(std::string_view d, const WalkPositions& positions) {
  std::vector<Step> steps;
  char pending = 0;
  int operators_met = 0;
  auto slot_of = [](char letter) { return static_cast<std::int16_t>(placeholder_number(letter)); };
  for (int p = length_of(d); p >= 1; --p) {
    const char c = at(d, p);
    if (c == 'M') break;
    if (is_operator(c)) {
      ++operators_met;
      bool left_placeholder;
      if (positions.m <= positions.suffix_start) {
        left_placeholder = true;
      } else if (positions.prefix_end <= 1) {
        left_placeholder = false;
      } else {
        left_placeholder = operators_met == 1;
      }
      if (left_placeholder) {
        if (is_placeholder(d.front()) && is_operator(d.back())) {
          steps.push_back({.op = Op::kUndoLeft, .code = d.back(), .slot = slot_of(d.front())});
        }
      } else {
        --p;
        if (p >= 1 && is_placeholder(at(d, p))) {
          steps.push_back({.op = Op::kUndoRight, .code = c, .slot = slot_of(at(d, p))});
        }
      }
    } else if (is_constant_code(c)) {
      pending = c;
    } else if (c == '/') {
      int open = p - 1;
      while (open >= 1 && at(d, open) != '/')
        --open;
      if (open < 1) {
        steps.push_back({.op = Op::kUndefined});
        return steps;
      }
      const float constant = text_to_number(
          d.substr(static_cast<std::size_t>(open), static_cast<std::size_t>(p - open - 1)));
      steps.push_back({.op = Op::kUndoConstant, .code = pending, .constant = constant});
      p = open;
    } else if (c == 'D') {
      steps.push_back({.op = Op::kUndoReciprocal});
    } else if (c == 'F') {
      steps.push_back({.op = Op::kUndoExp});
    } else if (c == 'G') {
      steps.push_back({.op = Op::kUndoExpNegated});
    } else if (c == 'H') {
      steps.push_back({.op = Op::kUndoLog});
    }
  }
  steps.push_back({.op = Op::kEnd});
  return steps;
}

// Room for the longest dependent text the two steps can leave: A's letter
// with what A's final pass kept, the rest of the formula, B's letter with
// what B's kept.
constexpr std::size_t kDependentRoom = 3 * (kMaxFormulaLength + 1);
using DependentBuffer = std::array<char, kDependentRoom>;

// The dependent text after the prefix and suffix steps, given where the
// last effective code of each final pass stood.
std::string_view dependent_text(const CompiledFormula::Program& pr, int prefix_mark,
                                int suffix_mark, DependentBuffer& buffer) {
  std::size_t n = 0;
  auto append = [&](std::string_view piece) {
    const std::size_t k = std::min(piece.size(), buffer.size() - n);
    std::copy_n(piece.begin(), k, buffer.begin() + static_cast<std::ptrdiff_t>(n));
    n += k;
  };
  auto letter = [](int slot) {
    return std::string_view(&kLetters[static_cast<std::size_t>(slot)], 1);
  };
  const std::string_view f = pr.formula;
  if (pr.has_prefix) {
    append(letter(pr.prefix.result_slot));
    append(std::string_view(pr.prefix.final_text).substr(static_cast<std::size_t>(prefix_mark)));
    append(f.substr(static_cast<std::size_t>(pr.prefix_end - 1)));
  } else {
    append(f);
  }
  if (pr.has_suffix) {
    n = static_cast<std::size_t>(std::clamp(pr.positions.suffix_start, 0, static_cast<int>(n)));
    append(letter(pr.suffix.result_slot));
    append(std::string_view(pr.suffix.final_text).substr(static_cast<std::size_t>(suffix_mark)));
  }
  return std::string_view(buffer.data(), n);
}

void compile_inversion(CompiledFormula::Program& pr, std::string_view formula, int y) {
  pr.formula = std::string(formula);
  if (formula.size() > kMaxFormulaLength) {
    pr.static_flag = kFlagTooComplex;
    return;
  }
  const int m = length_of(formula);
  int y_count = 0;
  int nesting = 0;
  std::array<int, kNestingSlots + 1> record{};
  int next_slot = 1;
  int prefix_end = 0;
  int suffix_start = m;
  for (int p = 1; p <= m; ++p) {
    const char c = at(formula, p);
    if (c == '\\') {
      const std::optional<Delimited> arg = read_delimited(formula, p, m);
      if (!arg) {
        pr.static_flag = kFlagTooComplex;
        return;
      }
      pr.scan_variable = variable_number(arg->body);
      if (*pr.scan_variable == y) ++y_count;
      p = arg->close;
    } else if (c == 'J' && y_count == 0) {
      prefix_end = p;
    } else if (c == 'J' && y_count == 1) {
      if (suffix_start == m) suffix_start = p;
      ++nesting;
      const int slot = next_slot++;
      record[static_cast<std::size_t>(slot)] = nesting;
      if (slot == kNestingSlots) {
        pr.static_flag = kFlagTooComplex;
        return;
      }
    } else if (is_operator(c) && y_count == 1) {
      --nesting;
    }
  }
  for (int i = 1; i < next_slot; ++i) {
    for (int j = i + 1; j < next_slot; ++j) {
      if (record[static_cast<std::size_t>(i)] == record[static_cast<std::size_t>(j)]) {
        pr.static_flag = kFlagTooComplex;
        return;
      }
    }
  }
  if (y_count != 1) {
    pr.static_flag = kFlagYNotOnce;
    return;
  }
  if (!solvable_shape(formula, y - 1)) {
    pr.static_flag = kFlagTooComplex;
    return;
  }

  int count = 0;
  int length = m;
  pr.prefix_end = prefix_end;
  if (prefix_end > 1) {
    pr.has_prefix = true;
    ReductionCompiler(pr.prefix).compile(std::string(formula.substr(0, prefix_end - 1)), count);
    if (pr.prefix.steps.back().op == Op::kAbort) return;
    count = pr.prefix.count_after + 1;
    // Counted as if A had become one letter.
    length = m - prefix_end + 2;
    suffix_start = suffix_start - prefix_end + 2;
    prefix_end = 2;
  }
  pr.positions = {length, suffix_start, prefix_end};
  if (length > suffix_start) {
    pr.has_suffix = true;
    // Counted from the end, B lies in the formula itself, whatever A left.
    ReductionCompiler(pr.suffix).compile(
        std::string(
            formula.substr(formula.size() - static_cast<std::size_t>(length - suffix_start))),
        count);
    if (pr.suffix.steps.back().op == Op::kAbort) return;
    count = pr.suffix.count_after;
  }
  pr.count_after = count;
  DependentBuffer buffer;
  pr.walk = compile_walk(dependent_text(pr, pr.prefix.nominal_mark, pr.suffix.nominal_mark, buffer),
                         pr.positions);
}

// The fast form of a reduction's steps, for a call that starts with the
// variable and constant registers given.
FastReduction compile_fast(const Reduction& reduction, int variable, float constant) {
  FastReduction f;
  f.start_variable = variable;
  f.start_constant = constant;
  bool variable_set = false;
  bool constant_set = false;
  std::int16_t pending = 0;  // the mark of a reference or constant that is no step here
  const auto bit = [](int slot) { return std::uint32_t{1} << slot; };
  const auto read_slot = [&](int slot) {
    if ((f.writes & bit(slot)) == 0) f.reads_fresh |= bit(slot);
  };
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
      pending = s.mark;
      continue;
    }
    if (s.op == Op::kAbort || is_walk(s.op)) return FastReduction{};
    Fast x;
    x.first = pending;
    pending = 0;
    Kind right = Kind::kNone;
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
        base = static_cast<Base>(static_cast<int>(s.op) - static_cast<int>(Op::kTimes));
        break;
    }
    if (base == Base::kTimes || base == Base::kMinus || base == Base::kPower ||
        base == Base::kRaise) {
      x.constant = constant;
      if (!constant_set) f.reads_start_constant = true;
    }
    if (base == Base::kRight || base == Base::kStore || is_group(s.op)) f.writes |= bit(s.slot);
    x.code = fast_code(base, left, right);
    steps.push_back(x);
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
      default:
        u.op = Undo::kEnd;
        break;
    }
    out.push_back(u);
  }
  if (out.empty()) out.push_back({});
  return out;
}

// The slots a walk reads.
std::uint32_t walk_reads(const std::vector<FastUndo>& walk) {
  std::uint32_t reads = 0;
  for (const FastUndo& u : walk) {
    if (u.op <= Undo::kRightP) reads |= std::uint32_t{1} << u.slot;
  }
  return reads;
}

// ---------------------------------------------------------------------------
// Replaying.

// Where a load finds its value: the module data of one case, or the
// variables of one call of evaluate or solve.
struct CaseValues {
  const std::vector<std::array<float, kCaseCount>>& rows;
  int case_index;
  bool load(int variable, float& x) const {
    if (variable < 0 || static_cast<std::size_t>(variable) >= rows.size() || case_index < 0 ||
        case_index >= kCaseCount) {
      return false;
    }
    x = rows[static_cast<std::size_t>(variable)][static_cast<std::size_t>(case_index)];
    return true;
  }
  // Whether load succeeds for every variable from least to greatest (none
  // when least > greatest), and then what it reads.
  bool covers(int least, int greatest) const {
    if (least > greatest) return true;
    return least >= 0 && static_cast<std::size_t>(greatest) < rows.size() && case_index >= 0 &&
           case_index < kCaseCount;
  }
  float at(int variable) const {
    return rows[static_cast<std::size_t>(variable)][static_cast<std::size_t>(case_index)];
  }
};

// As the fresh module data of evaluate_formula: rows 0..n+1 at least, one
// for each variable given, the unset ones 0.
struct SpanValues {
  std::span<const float> variables;
  int rows;
  SpanValues(std::span<const float> v, int independent_count)
      : variables(v),
        rows(std::max(std::max(independent_count, 0) + 2, static_cast<int>(v.size()) + 1)) {}
  bool load(int variable, float& x) const {
    if (variable < 0 || variable >= rows) return false;
    x = variable >= 1 && static_cast<std::size_t>(variable) <= variables.size()
            ? variables[static_cast<std::size_t>(variable - 1)]
            : 0.0f;
    return true;
  }
  // Whether every variable from least to greatest is one of those given.
  bool covers(int least, int greatest) const {
    if (least > greatest) return true;
    return least >= 1 && static_cast<std::size_t>(greatest) <= variables.size();
  }
  float at(int variable) const { return variables[static_cast<std::size_t>(variable - 1)]; }
};

// One reduce_text replayed; false where the text is outside the language.
// The registers live in locals while the steps run. q is the mark of the
// final pass, count the placeholder_count where the reduction stopped.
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
    float x;
    if (!values.load(variable, x)) {
      count = from;
      return false;
    }
    take(settle(x), at);
    return true;
  };
  for (const Step* s = reduction.steps.data();; ++s) {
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
    break;
  }
  regs = {w, flag, variable, constant};
  mark = q;
  return ok;
}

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

// One reduction, by its fast form where the call allows it; as reduce().
template <bool kMarks, class Values>
bool reduce_either(const Reduction& reduction, const FastReduction& fast, Registers& regs,
                   float* slots, const Values& values, int& mark, int& count) {
  if (fast_fits(fast, regs, values)) {
    run_fast<kMarks>(fast, regs, slots, values, mark);
    count = reduction.count_after;
    return true;
  }
  return reduce(reduction, regs, slots, values, mark, count);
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
        w = undo_exponential(w);
        continue;
      case Undo::kExpNegated:
        w = undo_exponential_negated(w);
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

void clear_slots(float* slots, std::uint32_t mask) {
  for (; mask != 0; mask &= mask - 1)
    slots[std::countr_zero(mask)] = 0.0f;
}

// An evaluation of a program: the registers, the placeholder slots and where
// the placeholder numbering stopped.
struct Replay {
  Registers r;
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
    if (pr.static_flag != kFlagNone) {
      r.result_flag = pr.static_flag;
      return;
    }
    const float target = r.work_value;
    int prefix_mark = 0;
    int suffix_mark = 0;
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

// One more than the highest placeholder slot that the steps touch.
int slots_touched(const std::vector<Step>& steps) {
  int most = 0;
  for (const Step& s : steps) {
    if (s.source == Source::kSlot) most = std::max(most, s.from + 1);
    if (s.right_source == Source::kSlot) most = std::max(most, s.right_from + 1);
    switch (s.op) {
      case Op::kRight:
      case Op::kSubtract:
      case Op::kPowerOf:
      case Op::kDivide:
      case Op::kMultiply:
      case Op::kStore:
      case Op::kUndoLeft:
      case Op::kUndoRight:
        most = std::max(most, s.slot + 1);
        break;
      default:
        break;
    }
  }
  return most;
}

}  // namespace

CompiledFormula::CompiledFormula(std::string_view formula, int independent_count)
    : text_(formula), independent_count_(std::max(independent_count, 0)) {
  auto pr = std::make_shared<Program>();
  if (text_.size() > kMaxFormulaLength) {
    pr->forward.steps.push_back({.op = Op::kAbort, .slot = 0});
  } else {
    ReductionCompiler(pr->forward).compile(text_, 0);
  }
  compile_inversion(*pr, text_, independent_count_ + 1);
  pr->forward_slots = slots_touched(pr->forward.steps);
  // A walk of a text that a failed code left longer reads the letters the
  // formula holds as well.
  pr->inverse_slots = std::max(
      {slots_touched(pr->prefix.steps), slots_touched(pr->suffix.steps), slots_touched(pr->walk)});
  for (const char c : text_) {
    if (is_placeholder(c))
      pr->inverse_slots = std::max(pr->inverse_slots, placeholder_number(c) + 1);
  }

  pr->fast_forward = compile_fast(pr->forward, 0, 0.0f);
  if (pr->static_flag == kFlagNone && !pr->walk.empty()) {
    int variable = pr->scan_variable.value_or(0);
    float constant = 0.0f;
    bool fast = true;
    std::uint32_t writes = 0;
    if (pr->has_prefix) {
      pr->fast_prefix = compile_fast(pr->prefix, variable, constant);
      const FastReduction& f = pr->fast_prefix;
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
      pr->inverse_fresh |= f.reads_fresh & ~writes;
      writes |= f.writes;
    }
    pr->fast_walk = compile_fast_walk(pr->walk);
    pr->inverse_fresh |= walk_reads(pr->fast_walk) & ~writes;
    pr->inverse_fast = fast;
    for (const FastReduction* f : {&pr->fast_prefix, &pr->fast_suffix}) {
      pr->inverse_least = std::min(pr->inverse_least, f->least_variable);
      pr->inverse_greatest = std::max(pr->inverse_greatest, f->greatest_variable);
    }
  }
  if (!pr->fast_forward.steps.empty() && pr->fast_forward.least_variable >= 1) {
    forward_steps_ = pr->fast_forward.steps.data();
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
    if (pr.has_suffix && r.flag == kFlagNone) {
      r = run_steps<false>(pr.fast_suffix.steps.data(), r.w, r.flag, slots.data(), given);
    }
    if (r.flag == kFlagNone) {
      const Walked walked =
          run_walk(pr.fast_walk.data(), transformed_value, kFlagNone, 0.0f, slots.data());
      return {walked.w, walked.flag};
    }
  }
  std::fill_n(slots.begin(), pr.inverse_slots, 0.0f);
  Replay replay{{}, slots.data()};
  replay.r.work_value = transformed_value;
  replay.invert(pr, values);
  return {replay.r.work_value, replay.r.result_flag};
}

void CompiledFormula::evaluate_term(FormulaState& s) const {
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
  formula(s.variable_count).invert_dependent(s);
}

void evaluate_case(FormulaState& s, const CompiledFormulas& compiled,
                   std::span<const float> coefficients, std::string_view intercept_choice) {
  for (int i = 1; i <= s.variable_count - 1; ++i) {
    compiled.evaluate_term(s, i);
    if (s.case_index >= 0 && s.case_index < kCaseCount &&
        static_cast<std::size_t>(i) < s.term_values.size()) {
      s.term_values[static_cast<std::size_t>(i)][static_cast<std::size_t>(s.case_index)] =
          s.work_value;
    }
  }
  linear_predictor(s, coefficients, intercept_choice);
  compiled.invert_dependent(s);
}

}  // namespace tram
