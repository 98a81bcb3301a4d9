// Compiling a formula to the steps of its program: the reduction's passes
// and the inversion's prefix, suffix and backward walk run over the text as
// evaluator.cpp runs them, emitting a step for each code that would take
// effect instead of applying it.

#include <algorithm>

#include "formula/program.h"

namespace tram::compiled_form {

namespace {

// Turns the text of a formula into lists of steps. ReductionCompiler works in passes: it emits the
// steps of the deepest group, puts a placeholder letter in the group's place, and ends when no
// group is left. compile_inversion runs it on the parts before and after the dependent variable's
// own, joins what remains through dependent_text, and has compile_walk list the undoing steps from
// the end backwards. Slot numbers run on from the first reduction to the second, and a reduction
// that ends in an abort step stops the compiling there.
class ReductionCompiler {
 public:
  explicit ReductionCompiler(Reduction& out) : out_(out) {}

  // Mirrors reduce_text on `text` with placeholders numbered from `count`.
  void compile(std::string text, int count) {
    // Each pass has its own count, so a replaced group gets a fresh slot, and the letter written
    // in one pass is read as an operand in a later one.
    for (;; ++count) {
      count_ = count;
      const int e = length_of(text);
      const int group_start = deepest_group_start(text);

      if (group_start == 0) {
        int q = 0;
        // code moves p to the closing delimiter of a reference or constant, so the loop goes on
        // behind it.
        for (int p = 1; p <= e; ++p) {
          if (!code(text, p, e, q)) return abort(count);
        }
        if (count < 0 || count >= kPlaceholderSlots) return abort(count);
        emit({.op = Op::kStore, .slot = slot(count)});
        out_.final_text = text;
        // The mark is where the last effective code ended; dependent_text drops the text up to
        // such a mark and puts the result's letter there.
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
      // The count is checked before it becomes a slot or a letter. Steps already emitted for the
      // right operand stay in front of the abort.
      if (count < 0 || count >= kPlaceholderSlots) return abort(count);
      emit({.op = Op::kRight, .slot = slot(count)});

      int start = 0;
      int backslashes = 0;
      // The left operand begins at the nearest letter or, for a reference, at the second backslash
      // met going back: in \3\M the closing one is met first, then the opening one.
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
      // Positions count from 1. With start 3 and group_end 9, characters 1 and 2 stay, the letter
      // takes the place of 3 to 9, and the text goes on from 10.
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

  // Folds the new step into the end of the list where it can. For \2\MF the reference and its M
  // become one load, and the load then becomes the source of the exp step: one step instead of
  // three.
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
      // kRight has a source other than W only when it has itself absorbed a load or letter, so
      // both operands are plain here. Both steps carry this pass's slot, which therefore needs no
      // copying.
      if (is_group(step.op) && n >= 2 && out_.steps[n - 2].op == Op::kRight &&
          out_.steps[n - 2].source != Source::kWork) {
        Step& right = out_.steps[n - 2];
        const Step group = out_.steps[n - 1];
        // The right operand's source is moved aside first, because the lines below overwrite those
        // fields with the left one's.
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
    // An abort is not among the steps that work on W, so it is never folded into a load and stays
    // the last step, where compile_inversion looks for it.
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
      // A letter leaves q alone; only codes, references and constants move the mark.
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
        // The table follows the letters from B on: D has index 2 and gives kReciprocal.
        emit({.op = kOneOperand[c - 'B'], .mark = mark(p)});
      }
      q = p;
    }
    // Other characters, operators among them, emit nothing; compile looks for the operators
    // itself.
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
      // Without a suffix the known operand is the left one, its letter at the front of d; without
      // a prefix it is the right one, just before the operator. With both, the first operator met
      // from the end takes the left letter and later ones the right.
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
      // Going backwards, a code is met before its constant: in /2/B the B waits here until the
      // slashes are read.
      pending = c;
    } else if (c == '/') {
      int open = p - 1;
      while (open >= 1 && at(d, open) != '/')
        --open;
      if (open < 1) {
        // With no opening slash the list stops at kUndefined and gets no kEnd.
        steps.push_back({.op = Op::kUndefined});
        return steps;
      }
      // With slashes at positions 5 and 9 this takes three characters from offset 5, that is
      // positions 6 to 8.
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

}  // namespace

void compile_reduction(Reduction& out, std::string text, int count) {
  ReductionCompiler(out).compile(std::move(text), count);
}

// The result is a view into the caller's buffer and holds only while that buffer is left
// unchanged. Text that does not fit is cut off.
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
    // The suffix's letter and remainder replace what follows suffix_start; the clamp keeps n
    // within the text written so far.
    n = static_cast<std::size_t>(std::clamp(pr.positions.suffix_start, 0, static_cast<int>(n)));
    append(letter(pr.suffix.result_slot));
    append(std::string_view(pr.suffix.final_text).substr(static_cast<std::size_t>(suffix_mark)));
  }
  return std::string_view(buffer.data(), n);
}

void compile_inversion(CompiledFormula::Program& pr, std::string_view formula, int y) {
  pr.formula = std::string(formula);
  const DependentCheck check = check_dependent(formula, y - 1);
  pr.scan_variable = check.last_variable;
  pr.static_flag = check.flag;
  if (check.flag != kFlagNone) return;

  const int m = length_of(formula);
  int prefix_end = check.prefix_end;
  int suffix_start = check.suffix_start;
  int count = 0;
  int length = m;
  pr.prefix_end = prefix_end;
  if (prefix_end > 1) {
    pr.has_prefix = true;
    compile_reduction(pr.prefix, std::string(formula.substr(0, prefix_end - 1)), count);
    if (pr.prefix.steps.back().op == Op::kAbort) return;
    // count_after is already one past the result's slot, so one number is skipped: a prefix
    // without groups stores in slot 0 and the suffix starts at 2.
    count = pr.prefix.count_after + 1;
    // Counted as if A had become one letter.
    length = m - prefix_end + 2;
    // With m 20, prefix_end 6 and suffix_start 12, length becomes 16 and suffix_start 8. The
    // distance to the end stays 8, which the cut of the suffix below relies on.
    suffix_start = suffix_start - prefix_end + 2;
    prefix_end = 2;
  }
  pr.positions = {length, suffix_start, prefix_end};
  if (length > suffix_start) {
    pr.has_suffix = true;
    // Counted from the end, B lies in the formula itself, whatever A left.
    compile_reduction(pr.suffix,
                      std::string(formula.substr(formula.size() -
                                                 static_cast<std::size_t>(length - suffix_start))),
                      count);
    if (pr.suffix.steps.back().op == Op::kAbort) return;
    count = pr.suffix.count_after;
  }
  pr.count_after = count;
  DependentBuffer buffer;
  pr.walk = compile_walk(dependent_text(pr, pr.prefix.nominal_mark, pr.suffix.nominal_mark, buffer),
                         pr.positions);
}

// Returns one more than the highest slot the steps read or write, 0 if there is none. A load's
// from holds a count, not a slot, so from is looked at only for kSlot sources.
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

}  // namespace tram::compiled_form
