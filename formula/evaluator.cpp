/*
 * Evaluates a formula by rewriting its text: a pass computes the deepest group, keeps the value in
 * a placeholder slot and puts that slot's letter in the text, until no group is left and the
 * result stands in the work value W. Solving for Y uses the same reduction on the operands before
 * and after Y, then undoes the remaining steps from the end of the text back to Y. The functions
 * share one FormulaState, and W carries a value from one step to the next, so the order of calls
 * matters. A flag once raised is not cleared here, though a later failure may replace it.
 */
#include "formula/evaluator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <type_traits>

#include "common/number_format.h"
#include "formula/formula_steps.h"

// The results are those of single-precision arithmetic, one rounding per
// step; wider intermediate results would change them.
static_assert(FLT_EVAL_METHOD == 0, "float expressions must be evaluated in float");
// A call that resolved to a double overload would be computed in double and rounded to float
// afterwards, which can differ from the single-precision step.
static_assert(std::is_same_v<decltype(std::pow(1.0f, 1.0f)), float>);
static_assert(std::is_same_v<decltype(std::exp(1.0f)), float>);
static_assert(std::is_same_v<decltype(std::log(1.0f)), float>);

namespace tram {

using namespace formula_steps;

namespace {

std::string left_chars(std::string_view text, int n) {
  return std::string(text.substr(0, static_cast<std::size_t>(std::clamp(n, 0, length_of(text)))));
}

std::string right_chars(std::string_view text, int n) {
  const int k = std::clamp(n, 0, length_of(text));
  return std::string(text.substr(text.size() - static_cast<std::size_t>(k)));
}

}  // namespace

FormulaState::FormulaState(int variables, int independents)
    : variable_count(std::max(variables, 0)), independent_count(std::max(independents, 0)) {
  // Rows are indexed from 1, so row 0 is spare. Y is variable independent_count + 1 and needs a
  // row even when variable_count is smaller: with 1 variable and 3 independents there are 5 rows,
  // 0 to 4.
  const int rows = std::max(variable_count, independent_count + 1) + 1;
  entered_values.assign(static_cast<std::size_t>(rows), {});
  term_values.assign(static_cast<std::size_t>(variable_count) + 1, {});
}

// Carries out the code at p on W and the registers. A delimited argument moves p to its closing
// mark, so the caller's loop goes on after it, and q records the last position whose effect is
// complete. False means the text is outside the language; a step without a value returns true,
// with the flag raised and both W and q left as they were. The limit keeps an argument from being
// read past the operand at hand.
bool apply_code(FormulaState& s, int& p, int& q, int limit) {
  const std::string_view text = s.working_text;
  if (p < 1 || p > length_of(text)) return true;
  const char code = at(text, p);
  if (code == '\\' || code == '/') {
    const std::optional<Delimited> arg = read_delimited(text, p, limit);
    if (!arg) return false;
    if (code == '\\') {
      s.current_variable = variable_number(arg->body);
    } else {
      s.current_constant = text_to_number(arg->body);
    }
    p = arg->close;
    q = p;
    return true;
  }
  if (code == 'M') {
    // The reference and the load are separate steps, so the variable number is checked here, where
    // it becomes an index.
    if (s.current_variable < 0 || s.current_variable >= static_cast<int>(s.entered_values.size()) ||
        s.case_index < 0 || s.case_index >= kCaseCount) {
      return false;
    }
    const std::optional<float> v =
        settle(s.entered_values[static_cast<std::size_t>(s.current_variable)]
                               [static_cast<std::size_t>(s.case_index)]);
    if (v) {
      s.work_value = *v;
      q = p;
    } else {
      s.result_flag = kFlagUndefined;
    }
    return true;
  }
  // q stays put, so a text that is only a letter is still there after the final pass, behind the
  // new letter. Both letters then stand for the same value.
  if (is_placeholder(code)) {
    s.work_value = s.placeholder_values[static_cast<std::size_t>(placeholder_number(code))];
    return true;
  }
  if (is_one_operand(code)) {
    const std::optional<float> r = forward_code(code, s.work_value, s.current_constant);
    if (r) {
      s.work_value = *r;
      q = p;
    } else {
      s.result_flag = kFlagUndefined;
    }
  }
  return true;
}

// Does one rewriting step. With a group left, it replaces left operand, J, right operand and
// operator by one letter; without one, it runs the codes that remain, stores W in the next slot
// and keeps only the text after q. Trailing operators have no effect on q, so they survive, which
// the inversion relies on for its suffix.
PassResult reduction_pass(FormulaState& s) {
  const std::string text = s.working_text;
  const int e = length_of(text);

  // The first J of the deepest nesting opens the group to reduce.
  const int group_start = deepest_group_start(text);

  int q = 0;
  if (group_start == 0) {
    for (int p = 1; p <= e; ++p) {
      if (!apply_code(s, p, q, e)) return PassResult::kOutsideLanguage;
    }
    if (s.placeholder_count < 0 || s.placeholder_count >= kPlaceholderSlots) {
      return PassResult::kOutsideLanguage;
    }
    s.placeholder_values[static_cast<std::size_t>(s.placeholder_count)] = s.work_value;
    s.working_text =
        placeholder_letter(s.placeholder_count) + text.substr(static_cast<std::size_t>(q));
    ++s.placeholder_count;
    return PassResult::kFinished;
  }

  // The right operand, up to the operator that closes the group.
  int group_end = 0;
  for (int p = group_start + 1; p <= e; ++p) {
    const char c = at(text, p);
    if (!apply_code(s, p, q, e)) return PassResult::kOutsideLanguage;
    if (is_operator(c)) {
      group_end = p;
      break;
    }
  }
  if (group_end == 0) return PassResult::kOutsideLanguage;  // J without an operator
  if (s.placeholder_count < 0 || s.placeholder_count >= kPlaceholderSlots) {
    return PassResult::kOutsideLanguage;
  }
  const auto slot = static_cast<std::size_t>(s.placeholder_count);
  const float right = s.work_value;
  s.placeholder_values[slot] = right;

  // The left operand begins at the first placeholder letter or the second
  // backslash before the J.
  int start = 0;
  // A reference such as \2\M has two backslashes, so the second one met going left is where it
  // begins.
  int backslashes = 0;
  for (int i = group_start - 1; i >= 1; --i) {
    const char c = at(text, i);
    if (is_placeholder(c) || (c == '\\' && ++backslashes == 2)) {
      start = i;
      break;
    }
  }
  if (start == 0) return PassResult::kOutsideLanguage;

  const char op = at(text, group_end);
  // Form A takes the left operand from its reference, form B from its
  // placeholder; the codes after it apply in both. An undefined result
  // leaves W as each form had it: the left operand in A, the right in B.
  const bool form_a = at(text, start) == '\\';
  if (!form_a) {
    s.work_value =
        s.placeholder_values[static_cast<std::size_t>(placeholder_number(at(text, start)))];
  }
  // The limit is the character before the J, so a delimiter in the left operand cannot pair with
  // one beyond it.
  for (int p = form_a ? start : start + 1; p < group_start; ++p) {
    if (!apply_code(s, p, q, group_start - 1)) return PassResult::kOutsideLanguage;
  }
  const float left = s.work_value;
  const std::optional<float> r = two_operand(op, left, right);
  if (r) {
    s.work_value = *r;
  } else {
    s.result_flag = kFlagUndefined;
    s.work_value = form_a ? left : right;
  }

  s.placeholder_values[slot] = s.work_value;
  // Positions count from 1 and substr from 0, so substr(group_end) starts just after the operator.
  // In \1\MJ\2\MK the start is 1 and the operator is at 10: the whole text becomes one letter.
  s.working_text = text.substr(0, static_cast<std::size_t>(start - 1)) +
                   placeholder_letter(s.placeholder_count) +
                   text.substr(static_cast<std::size_t>(group_end));
  ++s.placeholder_count;
  return PassResult::kReducedGroup;
}

bool reduce_text(FormulaState& s) {
  // Every group pass shortens the text by at least two characters.
  for (;;) {
    switch (reduction_pass(s)) {
      case PassResult::kReducedGroup:
        break;
      case PassResult::kFinished:
        return true;
      case PassResult::kOutsideLanguage:
        return false;
    }
  }
}

// Leaves the term's value in W. W is not reset first, and after a failure it holds whatever the
// last completed step left, so the flag must be read with it.
void evaluate_term(FormulaState& s, int term) {
  s.placeholder_count = 0;
  if (term < 1 || term > kFormulaCount) {
    s.result_flag = kFlagUndefined;
    return;
  }
  s.working_text = s.formulas[static_cast<std::size_t>(term)];
  if (s.working_text.size() > kMaxFormulaLength || !reduce_text(s)) {
    s.result_flag = kFlagUndefined;
  }
}

// With "Z" there is no intercept and coefficient i goes with term i; otherwise coefficient 1 is
// the intercept and coefficient i goes with term i - 1. For variable_count 3 that is b1*t1 +
// b2*t2, or b1 + b2*t1 + b3*t2. Missing coefficients or terms count as 0, and a product or sum
// without a value is left out with the flag raised.
void linear_predictor(FormulaState& s, std::span<const float> coefficients,
                      std::string_view intercept_choice) {
  if (s.case_index < 0 || s.case_index >= kCaseCount) {
    s.result_flag = kFlagUndefined;
    return;
  }
  const auto c = static_cast<std::size_t>(s.case_index);
  auto coefficient = [&](int k) {
    return k >= 1 && static_cast<std::size_t>(k) <= coefficients.size()
               ? coefficients[static_cast<std::size_t>(k - 1)]
               : 0.0f;
  };
  auto term = [&](int i) {
    return i >= 0 && static_cast<std::size_t>(i) < s.term_values.size()
               ? s.term_values[static_cast<std::size_t>(i)][c]
               : 0.0f;
  };
  // Each product and each sum is one rounded step, as written.
  auto add_product = [&](float a, float t) {
    const std::optional<float> product = settle(a * t);
    const std::optional<float> sum = product ? settle(*product + s.work_value) : std::nullopt;
    if (sum) {
      s.work_value = *sum;
    } else {
      s.result_flag = kFlagUndefined;
    }
  };
  if (intercept_choice == "Z") {
    s.work_value = 0.0f;
    for (int i = 1; i <= s.variable_count - 1; ++i)
      add_product(coefficient(i), term(i));
  } else {
    const std::optional<float> first = settle(coefficient(1));
    if (!first) {
      s.result_flag = kFlagUndefined;
      return;
    }
    s.work_value = *first;
    for (int i = 2; i <= s.variable_count; ++i)
      add_product(coefficient(i), term(i - 1));
  }
}

// Takes the target value from W and leaves Y there. The scan finds the last J before Y
// (prefix_end) and the first J after it (suffix_start, or m when there is none); the operands
// outside these two are then reduced to letters, so that the walk meets only steps on Y's path.
void invert_dependent(FormulaState& s) {
  s.placeholder_count = 0;
  if (s.variable_count < 1 || s.variable_count > kFormulaCount) {
    s.result_flag = kFlagTooComplex;
    return;
  }
  s.dependent_text = s.formulas[static_cast<std::size_t>(s.variable_count)];
  if (s.dependent_text.size() > kMaxFormulaLength) {
    s.result_flag = kFlagTooComplex;
    return;
  }
  int m = length_of(s.dependent_text);
  const int y = s.independent_count + 1;
  s.y_count = 0;
  s.nesting_count = 0;
  s.next_nesting_slot = 1;
  s.prefix_end = 0;
  s.suffix_start = m;

  // Check scan.
  {
    const std::string_view d = s.dependent_text;
    for (int p = 1; p <= m; ++p) {
      const char c = at(d, p);
      if (c == '\\') {
        const std::optional<Delimited> arg = read_delimited(d, p, m);
        if (!arg) {
          s.result_flag = kFlagTooComplex;
          return;
        }
        s.current_variable = variable_number(arg->body);
        if (s.current_variable == y) ++s.y_count;
        p = arg->close;
      } else if (c == 'J' && s.y_count == 0) {
        s.prefix_end = p;
      } else if (c == 'J' && s.y_count == 1) {
        if (s.suffix_start == m) s.suffix_start = p;
        ++s.nesting_count;
        const int slot = s.next_nesting_slot++;
        s.nesting_record[static_cast<std::size_t>(slot)] = s.nesting_count;
        if (slot == kNestingSlots) {
          s.result_flag = kFlagTooComplex;
          return;
        }
      } else if (is_operator(c) && s.y_count == 1) {
        --s.nesting_count;
      }
    }
  }
  // Two groups opened at the same depth after Y mean that more than one separate operand follows
  // it, which a single suffix cannot hold. In \1\MJ\2\MKJ\3\MP with Y as variable 1, both J's
  // record depth 1, so the formula is refused.
  for (int i = 1; i < s.next_nesting_slot; ++i) {
    for (int j = i + 1; j < s.next_nesting_slot; ++j) {
      if (s.nesting_record[static_cast<std::size_t>(i)] ==
          s.nesting_record[static_cast<std::size_t>(j)]) {
        s.result_flag = kFlagTooComplex;
        return;
      }
    }
  }
  if (s.y_count != 1) {
    s.result_flag = kFlagYNotOnce;
    return;
  }
  // Outside the shape the walk below gives a value that is not the inverse.
  if (!solvable_shape(s.dependent_text, s.independent_count)) {
    s.result_flag = kFlagTooComplex;
    return;
  }

  // The reductions below use W as their running value, so the target is kept aside and put back
  // before the walk and on each early return.
  const float target = s.work_value;

  // Prefix step: A becomes a placeholder.
  if (s.prefix_end > 1) {
    s.working_text = left_chars(s.dependent_text, s.prefix_end - 1);
    if (!reduce_text(s)) {
      s.result_flag = kFlagTooComplex;
      s.work_value = target;
      return;
    }
    s.dependent_text =
        s.working_text + s.dependent_text.substr(static_cast<std::size_t>(s.prefix_end - 1));
    ++s.placeholder_count;
    // The prefix_end - 1 characters of A now count as one letter, with its J at 2. For \1\MJ\3\MN,
    // m goes from 10 to 7 and prefix_end from 5 to 2.
    m = m - s.prefix_end + 2;
    s.suffix_start = s.suffix_start - s.prefix_end + 2;
    s.prefix_end = 2;
  }

  // Suffix step: B with the operators after it.
  if (m > s.suffix_start) {
    // Everything after the J is reduced as a text of its own: in \1\MJ\2\MK the suffix \2\MK
    // becomes a letter followed by K, and the J stays in front of it.
    s.working_text = right_chars(s.dependent_text, m - s.suffix_start);
    if (!reduce_text(s)) {
      s.result_flag = kFlagTooComplex;
      s.work_value = target;
      return;
    }
    s.dependent_text = left_chars(s.dependent_text, s.suffix_start) + s.working_text;
  }

  // The backward walk.
  s.work_value = target;
  Registers r{s.work_value, s.result_flag, s.current_variable, s.current_constant};
  // m and suffix_start are not brought up to date after the suffix step: the walk starts from the
  // real length of the text and only compares these positions to tell which operands were reduced.
  walk_back(s.dependent_text, {m, s.suffix_start, s.prefix_end}, r, s.placeholder_values.data());
  s.work_value = r.work_value;
  s.result_flag = r.result_flag;
  s.current_constant = r.current_constant;
}

namespace formula_steps {

// Reads the text from right to left, so the step applied last is undone first. An operator step
// that cannot be undone raises the flag and is skipped; a failing one-operand step ends the walk
// at once.
void walk_back(std::string_view d, const WalkPositions& positions, Registers& r,
               const float* slots) {
  char pending = 0;
  int operators_met = 0;
  auto slot_value = [slots](char letter) {
    return slots[static_cast<std::size_t>(placeholder_number(letter))];
  };
  for (int p = length_of(d); p >= 1; --p) {
    const char c = at(d, p);
    // This is Y's own load when the suffix was reduced to its letter, and W is then Y.
    if (c == 'M') return;
    if (is_operator(c)) {
      ++operators_met;
      // Which operand holds Y: the one the prefix and suffix steps did not
      // reduce; with both, A's operator is met first.
      bool left_placeholder;
      if (positions.m <= positions.suffix_start) {
        left_placeholder = true;
      } else if (positions.prefix_end <= 1) {
        left_placeholder = false;
      } else {
        left_placeholder = operators_met == 1;
      }
      std::optional<float> undone;
      if (left_placeholder) {
        if (d.empty() || !is_placeholder(d.front()) || !is_operator(d.back())) continue;
        undone = undo_with_left(d.back(), r.work_value, slot_value(d.front()));
      } else {
        --p;
        // Only a placeholder letter is B's value; any other character there
        // is passed over (it can stand there only in formulas outside the
        // shape).
        if (p < 1 || !is_placeholder(at(d, p))) continue;
        undone = undo_with_right(c, r.work_value, slot_value(at(d, p)));
      }
      if (undone) {
        r.work_value = *undone;
      } else {
        r.result_flag = kFlagUndefined;  // W unchanged, the walk goes on
      }
    } else if (is_constant_code(c)) {
      // Going backwards the code comes before its constant, so it waits here until the constant
      // has been read. For \1\M/2/B and a target of 10, B is kept, 2 is read, and undoing W*2
      // gives 5.
      pending = c;
    } else if (c == '/') {
      int open = p - 1;
      while (open >= 1 && at(d, open) != '/')
        --open;
      // A constant cut open can only come from a code that already raised
      // flag 3 in the steps above.
      if (open < 1) {
        r.result_flag = kFlagUndefined;
        return;
      }
      r.current_constant = text_to_number(
          d.substr(static_cast<std::size_t>(open), static_cast<std::size_t>(p - open - 1)));
      p = open;
      const std::optional<float> undone =
          undo_constant_code(pending, r.work_value, r.current_constant);
      if (!undone) {
        r.result_flag = kFlagUndefined;
        return;
      }
      r.work_value = *undone;
    } else if (c == 'D' || c == 'F' || c == 'G' || c == 'H') {
      const std::optional<float> undone = undo_code(c, r.work_value);
      if (!undone) {
        r.result_flag = kFlagUndefined;
        return;
      }
      r.work_value = *undone;
    }
  }
}

}  // namespace formula_steps

// The order is fixed: the predictor reads the term values stored by the loop and leaves its sum in
// W, which the inversion takes as its target. The last formula, at variable_count, is the
// dependent one and is not evaluated as a term.
void evaluate_case(FormulaState& s, std::span<const float> coefficients,
                   std::string_view intercept_choice) {
  for (int i = 1; i <= s.variable_count - 1; ++i) {
    evaluate_term(s, i);
    if (s.case_index >= 0 && s.case_index < kCaseCount &&
        static_cast<std::size_t>(i) < s.term_values.size()) {
      s.term_values[static_cast<std::size_t>(i)][static_cast<std::size_t>(s.case_index)] =
          s.work_value;
    }
  }
  linear_predictor(s, coefficients, intercept_choice);
  invert_dependent(s);
}

namespace {

// Module data for one formula with the given values, the formula as
// formulas(1) and as the dependent formula of a one-column fit.
FormulaState state_for(std::string_view formula, std::span<const float> variables,
                       int independent_count) {
  // With variable_count 1, formulas(1) is both the first term and the dependent formula, so one
  // state serves evaluating and solving.
  FormulaState s(1, independent_count);
  if (variables.size() + 1 > s.entered_values.size()) {
    s.entered_values.resize(variables.size() + 1);
  }
  for (std::size_t k = 0; k < variables.size(); ++k)
    s.entered_values[k + 1][0] = variables[k];
  s.formulas[1] = std::string(formula);
  s.case_index = 0;
  return s;
}

}  // namespace

EvaluationResult evaluate_formula(std::string_view formula, std::span<const float> variables,
                                  int independent_count) {
  FormulaState s = state_for(formula, variables, independent_count);
  evaluate_term(s, 1);
  return {s.work_value, s.result_flag};
}

EvaluationResult solve_formula(std::string_view dependent_formula, float transformed_value,
                               std::span<const float> variables, int independent_count) {
  FormulaState s = state_for(dependent_formula, variables, independent_count);
  // The inversion reads its target from W, so it must be set before the call. When the formula is
  // refused as too complex, or Y does not occur exactly once, the value returned is still this
  // target and not a Y.
  s.work_value = transformed_value;
  invert_dependent(s);
  return {s.work_value, s.result_flag};
}

}  // namespace tram
