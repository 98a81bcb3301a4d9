#pragma once
// Preparing a session from a project: the shared block with the data and
// its transformed columns, and the texts of TRAMSTAT.DAT.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/protocol.h"
#include "common/shared_block.h"
#include "formula/formula.h"
#include "host/project.h"

namespace tram {

// What the main program keeps in the block's three fields of its own.
//   host_value: the program the menu started last ("" before the first),
//   host_flag:  the state of the fit, as the last run of TRAMREGR left it:
//               one of the kFit values below,
//   host_extra: named texts (common/session_files.h): the stamp of the
//               session's state file, which keeps the two files a pair;
//               the project's stamp; whether the fit is an earlier
//               session's.
inline constexpr int kFitNone = 0;             // no fit tried yet
inline constexpr int kFitExists = 1;           // TRAMREGR returned 1
inline constexpr int kFitFailedZeroPivot = 2;  // it failed with a zero pivot
inline constexpr int kFitFailedRAboveOne = 3;  // it failed with R above 1

// host_extra's texts of the main program's own.
inline constexpr const char* kProjectStampName = "project-stamp";  // Project::source_stamp
inline constexpr const char* kKeptFitName = "kept-fit";  // "yes": the fit is an earlier session's

// term_count starts as variable_count, the number of coefficients of a fit
// with an intercept; the menu sets it so again before each fit, so after a
// zero-intercept fit it is the number of coefficients of that fit.
inline constexpr const char* kTermCountRule = "variable_count";

// One formula at one data point: values[v-1] is variable v, X(1)..X(n) and
// then Y as variable n+1. The result's flag is 0 fine, 3 undefined somewhere
// on the way.
using FormulaEvaluator =
    std::function<EvaluationResult(const std::string& formula, const std::vector<float>& values)>;

// Checks the variable references and constants of a formula, as the
// evaluator reads them: each closed by its delimiter, variables numbered
// 1..variable_limit, constants numbers. Returns an empty text when fine,
// else what is wrong.
std::string formula_fault(const std::string& formula, int variable_limit);

struct Session {
  SharedBlock block;
  std::vector<std::string> state_records;  // record n at [n-1]
};

// Transforms the data and fills the block and the state-file texts.
// Throws ProjectError (naming column, formula and data point) for a
// formula that is malformed, undefined at a point, or beyond the reals.
Session prepare_session(const Project& project, const FormulaEvaluator& evaluate);

// Takes the fit of an earlier session's block into a freshly prepared one,
// as TRAMREGR left it (coefficients, fitted values, R, the intercept answer
// and term_count), when it is the fit of the same project: a fit exists
// there, the project's stamp (the project file and its data, by content)
// and the counts are the same. Then the fit in force is marked as kept,
// until the next run of TRAMREGR. Returns whether it was taken.
bool keep_earlier_fit(SharedBlock& fresh, const SharedBlock& earlier);

// Whether the fit in force is one kept from an earlier session.
bool fit_is_kept(const SharedBlock& block);
void forget_kept_fit(SharedBlock& block);

// Puts the state file and the block in place together: a kill at any
// moment leaves readers the earlier session or this one, and a failure
// replaces neither.
void write_session(const Session& session, const std::filesystem::path& block_file,
                   const std::filesystem::path& state_file);
// The same, the block's text from `writer` (see write_session_files).
void write_session(const Session& session, const std::filesystem::path& block_file,
                   const std::filesystem::path& state_file, BlockFileWriter& writer);

}  // namespace tram
