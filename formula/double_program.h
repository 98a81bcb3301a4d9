#pragma once
// Inside the double reading: the program a formula is read into. The
// notation is postfix already, so the forward program is its codes in the
// order written, run on a stack of values; an operand is a range of it. For
// solving, the steps on Y's path are kept apart as undos, from the outside
// in, each group's other operand a range to evaluate forward first.
// double_parse.cpp reads a text into this; double_reading.cpp runs it.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formula/double_reading.h"

namespace tram::double_form {

enum class Op : std::uint8_t {
  kLoad,        // the variable
  kTimes,       // B
  kMinus,       // C
  kReciprocal,  // D
  kPower,       // E
  kExp,         // F
  kExpNegated,  // G
  kLog,         // H
  kRaise,       // I
  kSubtract,    // K: the two values on top of the stack, left below right
  kPowerOf,     // L
  kDivide,      // N
  kMultiply,    // P
};

struct Step {
  Op op = Op::kLoad;
  int position = 0;       // the code's character (a load's M)
  int variable = 0;       // of a load
  double constant = 0.0;  // of B C E I
};

// Steps [begin, end): an operand free of Y.
struct Range {
  int begin = 0;
  int end = 0;
};

// A step on Y's path undone: one of Y's one-operand codes, or a group with
// Y on one side and the operand `other` on the other.
struct Undo {
  Op op = Op::kTimes;
  int position = 0;
  double constant = 0.0;  // of B C E I
  bool y_left = false;    // a group: Y in its left operand
  int other = -1;         // a group: its index in Program::others
};

}  // namespace tram::double_form

namespace tram {

namespace double_form {
// Operands beside Y's path that a solution evaluates: A and B of the shape.
inline constexpr std::size_t kMostOthers = 2;
}  // namespace double_form

struct DoubleFormula::Program {
  std::vector<double_form::Step> steps;  // the whole formula, postfix
  int depth = 0;                         // the most values on the stack at once
  int greatest_variable = 0;             // of the loads; 0 for none
  DoubleResult fault;                    // why the text is no formula; ok() when it is

  // Solving: why not, from the text alone; else the undos from the outside
  // in and the operands free of Y in the order written.
  DoubleResult solve_fault;
  std::vector<double_form::Undo> undos;
  std::vector<double_form::Range> others;
  int others_greatest_variable = 0;
};

namespace double_form {

// Reads `formula` into `program`; Y is variable independent_count + 1.
void read_program(DoubleFormula::Program& program, std::string_view formula, int independent_count);

// A refusal with its reason's own text.
DoubleResult refused(DoubleRefusal refusal, int position, std::string_view why = {});

}  // namespace double_form

}  // namespace tram
