#pragma once
// Inside the compiled form: the program a formula is compiled to. The steps
// that mirror the reduction and the backward walk, the fast forms that most
// calls replay, and the declarations of the two compilers that make them
// (program_compiler.cpp, fast_form.cpp). The replays are replay.h and
// fast_replay.h; compiled_formula.cpp puts the pieces together.

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formula/compiled_formula.h"
#include "formula/formula_steps.h"

namespace tram {

namespace compiled_form {

using namespace formula_steps;

inline constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxy";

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

inline bool is_group(Op op) {
  return op == Op::kSubtract || op == Op::kPowerOf || op == Op::kDivide || op == Op::kMultiply;
}

inline bool is_walk(Op op) {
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

}  // namespace compiled_form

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

namespace compiled_form {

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

}  // namespace compiled_form

struct CompiledFormula::Program {
  using Reduction = compiled_form::Reduction;
  using Step = compiled_form::Step;
  using FastReduction = compiled_form::FastReduction;
  using FastUndo = compiled_form::FastUndo;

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
  formula_steps::WalkPositions positions;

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

namespace compiled_form {

// Room for the longest dependent text the two steps can leave: A's letter
// with what A's final pass kept, the rest of the formula, B's letter with
// what B's kept.
inline constexpr std::size_t kDependentRoom = 3 * (kMaxFormulaLength + 1);
using DependentBuffer = std::array<char, kDependentRoom>;

// Compiles reduce_text on `text` with placeholders numbered from `count`.
void compile_reduction(Reduction& out, std::string text, int count);

// Compiles the inversion of `formula` with Y = variable y: the check scan's
// verdict, the prefix and suffix steps, and the walk over the dependent text
// that their final passes leave when every code takes effect.
void compile_inversion(CompiledFormula::Program& pr, std::string_view formula, int y);

// The dependent text after the prefix and suffix steps, given where the
// last effective code of each final pass stood.
std::string_view dependent_text(const CompiledFormula::Program& pr, int prefix_mark,
                                int suffix_mark, DependentBuffer& buffer);

// One more than the highest placeholder slot that the steps touch.
int slots_touched(const std::vector<Step>& steps);

// The fast form of a reduction's steps, for a call that starts with the
// variable and constant registers given; no steps when there is none.
FastReduction compile_fast(const Reduction& reduction, int variable, float constant);

// The walk's steps with the operator or code of each in its opcode.
std::vector<FastUndo> compile_fast_walk(const std::vector<Step>& walk);

// The slots a walk reads.
std::uint32_t walk_reads(const std::vector<FastUndo>& walk);

}  // namespace compiled_form

}  // namespace tram
