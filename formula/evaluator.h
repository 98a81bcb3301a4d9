#pragma once
// The Y-formula evaluator of the prediction module: forward evaluation of a
// transformation formula (a postfix text of one-letter codes), the linear
// predictor of the fit, and the solution of the dependent variable's formula
// for Y. No console here: trouble comes back only through result_flag. All
// arithmetic is single precision, one rounding per step.
//
// The formula language, briefly: "\n\" names variable n, M loads it; "/c/"
// sets the constant c; B C D E F G H I are one-operand codes (W*c, W-c, 1/W,
// W^c, e^W, e^-W, ln W, c^W); "left J right op" is a two-operand group with
// op K (-), L (^), N (/) or P (*); the letters a to y are placeholders for
// reduced groups. Every other character has no effect.
//
// Texts outside the language never loop, never read or write outside the
// tables, and end in a flag: 3 in a forward evaluation, 2 in an inversion.
// They are: a reference or constant whose closing delimiter is missing or
// lies beyond the operand being applied, a J without an operator, a
// two-operand group without a left operand (no placeholder letter and no
// opening backslash before its J), more than 25 placeholders, a load of a
// variable outside entered_values (or of a case outside 0..6), a formula
// longer than 126 characters.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tram {

// 1E+38 stands for an infinitely large result, 1E-38 for a vanishingly small
// one; both are the single-precision values nearest to the powers of ten.
inline constexpr float kHugeResult = 1e38f;
inline constexpr float kTinyResult = 1e-38f;

inline constexpr int kFormulaCount = 20;  // formulas(1..20)
inline constexpr std::size_t kMaxFormulaLength = 126;
inline constexpr int kPlaceholderSlots = 25;  // letters a..y
inline constexpr int kNestingSlots = 10;      // nesting_record(1..10)
inline constexpr int kCaseCount = 7;          // cases 0..6

// Values of result_flag.
inline constexpr int kFlagNone = 0;
inline constexpr int kFlagYNotOnce = 1;    // Y not referenced exactly once
inline constexpr int kFlagTooComplex = 2;  // cannot be solved for Y
inline constexpr int kFlagUndefined = 3;   // a mathematically undefined value

// The evaluator's module data. One lives for one run of the module, owned
// by its caller; a new one starts cleared (numbers 0, texts empty).
struct FormulaState {
  // entered_values gets rows 0..max(variable_count, independent_count + 1),
  // so that every X(i) and Y has a place; term_values rows 0..variable_count.
  // Negative counts are taken as 0.
  FormulaState(int variable_count, int independent_count);

  int variable_count = 0;
  int independent_count = 0;

  std::array<std::string, kFormulaCount + 1> formulas;        // [1..20]; [0] unused
  std::vector<std::array<float, kCaseCount>> entered_values;  // [variable][case]
  std::vector<std::array<float, kCaseCount>> term_values;     // [term][case]
  int case_index = 0;
  float work_value = 0.0f;
  int current_variable = 0;
  float current_constant = 0.0f;
  std::string working_text;
  std::string dependent_text;
  std::array<float, kPlaceholderSlots> placeholder_values{};  // [0..24]
  int placeholder_count = 0;
  int result_flag = kFlagNone;

  // Bookkeeping of the inversion (positions 1-based, as counted by it).
  int y_count = 0;
  int prefix_end = 0;
  int suffix_start = 0;
  int nesting_count = 0;
  std::array<int, kNestingSlots + 1> nesting_record{};  // [1..10]; [0] unused
  int next_nesting_slot = 1;
};

// Applies the code at 1-based position p of working_text in the forward
// direction. A reference or constant moves p to its closing delimiter,
// which must lie at or before position `limit`. q becomes p when the code
// took effect (a reference, a constant, or M B C D E F G H I without flag 3).
// Returns false when the text is outside the language at p (see above);
// result_flag is then left to the caller.
[[nodiscard]] bool apply_code(FormulaState& state, int& p, int& q, int limit);

// One pass of the reduction: the innermost, leftmost group is replaced by a
// placeholder, or, when no group is left, the value of the whole text is
// stored and working_text becomes its letter followed by the characters
// after the last code that took effect.
enum class PassResult { kReducedGroup, kFinished, kOutsideLanguage };
PassResult reduction_pass(FormulaState& state);

// Evaluates working_text, continuing the placeholder numbering from
// placeholder_count. Result in work_value; working_text rewritten so that
// its first character is the result's placeholder. False when the text is
// outside the language (work_value then holds a partial result).
[[nodiscard]] bool reduce_text(FormulaState& state);

// Term `term` (formulas(term)) for case case_index: work_value. Raises flag 3
// for an undefined value or a text outside the language (and for a term
// number outside 1..20). The caller stores work_value into term_values.
void evaluate_term(FormulaState& state, int term);

// The fitted value of the transformed dependent variable for case_index,
// from coefficients (element k at [k-1]) and the intercept choice (only
// exactly "Z" means a fit through the origin). Result: work_value.
// Coefficients beyond the span count as 0; a case_index outside 0..6 raises
// flag 3 and leaves work_value unchanged.
void linear_predictor(FormulaState& state, std::span<const float> coefficients,
                      std::string_view intercept_choice);

// Solves formulas(variable_count) for Y = variable independent_count + 1:
// work_value on entry is the transformed value, on return the Y found.
// Raises flag 1 (Y not referenced exactly once), 2 (the formula is not of a
// shape it can solve, or outside the language), or 3 (an undefined value).
// Flags 1 and 2 do not depend on the values.
void invert_dependent(FormulaState& state);

// Whether a dependent formula is of the shape invert_dependent solves:
//   [A J] Y-operand [J B op] [op]
// Y's operand is "\y\M" (y = independent_count + 1) followed by one-operand
// codes, each of B C E I right after its constant; A and B are expressions
// of the language without Y; no code follows the last operator; A's
// operator is the last character. Characters of no effect are refused only
// where the walk would read them in place of a code: right before B's
// operator, after A's operator, and (with A and B both present and Y having
// codes) around A beyond what the characters before B's J can absorb.
bool solvable_shape(std::string_view formula, int independent_count);

// What the inversion decides from a dependent formula's text alone, as
// invert_dependent's check scan and shape check decide it: flag 1 or 2, or
// 0 when the text can be solved; where the check scan put prefix_end and
// suffix_start; and the last variable number it read (current_variable as
// the scan leaves it), none when it read none.
struct DependentCheck {
  int flag = kFlagNone;
  int prefix_end = 0;
  int suffix_start = 0;
  std::optional<int> last_variable;
};
DependentCheck check_dependent(std::string_view formula, int independent_count);

// The chain for one case (case_index, values in entered_values): every term,
// the linear predictor, then the inversion. Result: work_value and
// result_flag (which the caller clears beforehand).
void evaluate_case(FormulaState& state, std::span<const float> coefficients,
                   std::string_view intercept_choice);

// Entry points for the main program and the check of a formula.
struct EvaluationResult {
  float value = 0.0f;
  int flag = kFlagNone;
};

// The forward value of one formula. variables[k-1] is the value of
// variable k, that is X(1)..X(n) and then Y = X(n+1) with n the
// independent_count; variables beyond the span are 0 up to n+1 and outside
// entered_values above that. Each call starts from cleared module data.
EvaluationResult evaluate_formula(std::string_view formula, std::span<const float> variables,
                                  int independent_count);

// The Y for which the dependent formula gives transformed_value, the other
// variables taken from `variables` as above (the value given for Y itself is
// not used).
EvaluationResult solve_formula(std::string_view dependent_formula, float transformed_value,
                               std::span<const float> variables, int independent_count);

}  // namespace tram
