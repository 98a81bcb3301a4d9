#pragma once
// `tramblex eval`: the user's check of one transformation formula.
//
//   tramblex eval FORMULA --independent-count N [--set V=X]... [--invert W]
//
// Evaluates FORMULA (console character set, as typed) forward with the
// variables set (those not set are 0), or, with --invert, solves it for Y
// (variable N+1) so that it gives W. Prints exactly two lines, "value X"
// (the standard number format without its blanks) and "flag F" (the
// evaluator's result_flag), and returns 0. A malformed command line gives
// one line on err and returns 2.

#include <ostream>
#include <string>
#include <vector>

namespace tram {

// args are the words after "eval".
int run_eval_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tram
