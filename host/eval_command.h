#pragma once
// `tramblex eval`: the user's check of one transformation formula.
//
//   tramblex eval FORMULA --independent-count N [--set V=X]... [--invert W]
//   tramblex eval --expression TEXT --independent-count N [--set V=X]... [--invert W]
//
// Evaluates FORMULA (console character set, as typed) forward with the
// variables set (those not set are 0), or, with --invert, solves it for Y
// (variable N+1) so that it gives W. Prints exactly two lines, "value X"
// (the standard number format without its blanks; "value undefined" with
// flag 3) and "flag F" (the evaluator's result_flag), and returns 0. An expression (its variables
// X1..XN and Y) is compiled to the notation first, as a dependent column
// with --invert, and "formula F" with that notation comes before the two
// lines. A malformed command line or an expression the compiler refuses
// gives one line on err and returns 2.

#include <ostream>
#include <string>
#include <vector>

#include "platform/program.h"

namespace tram {

// The options of eval, as its --help lists them.
std::vector<OptionHelp> eval_options();

// args are the words after "eval".
int run_eval_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tram
