#pragma once
// `tramblex fit` and `tramblex predict`: the fit and predictions of a
// project from the command line, for scripts, notebooks and spreadsheets.
//
//   tramblex fit [PROJECT] [--zero-intercept] [--format text|json|csv] [--fitted]
//                [--residuals]
//   tramblex predict [PROJECT] (--at NAME=VALUE ... | --csv FILE | -)
//                    [--zero-intercept] [--format text|json|csv]
//
// Both prepare the session as `tramblex` does (without PROJECT, the
// built-in demo) and write nothing. The report goes to `out`; "-" reads
// the rows from standard input; fit's warnings go to `err` in text and CSV.
// Exit status: 0 when the fit is solved (fit: when its coefficients are
// usable), 1 when it failed (fit prints the failure in its report, predict
// prints nothing and says why in one line on `err`), 2 for a bad project,
// input or command line (thrown as std::invalid_argument with one line,
// for `guarded`).

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace tram {

// `args` are the words after "fit" / "predict".
int run_fit_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_predict_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// --at NAME=VALUE: the variable it names (an index into `names`, the
// independent variables' names in UTF-8) and the text of its value.
// Throws std::invalid_argument with one line for a name that is not there,
// the dependent variable's, or one that matches two.
struct AtAssignment {
  std::size_t variable;
  std::string value;
};
AtAssignment split_at(const std::string& given, const std::vector<std::string>& names,
                      const std::string& dependent);
// The value of --at `given`, its text `text`, by the rule of every number
// that comes in. Throws std::invalid_argument with one line.
float at_value(const std::string& given, const std::string& text);

extern const char* const kFitUsage;
extern const char* const kPredictUsage;

}  // namespace tram
