/*
 * Evaluates a project's column formulas at its data points and packs the outcome into a Session: a
 * shared block with the numbers, and the text records of the state file. prepare_session has
 * formula_fault check each formula before evaluating it, and a result that a fit could not use
 * ends in a ProjectError naming the column and the point. The block is stamped twice, with the
 * state file's bytes and with the project's content. keep_earlier_fit uses the second stamp to
 * carry over an earlier fit, and write_session hands block and records over to be written.
 */
#include "host/session.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "common/cp437.h"
#include "common/json_text.h"
#include "common/number_format.h"
#include "common/session_files.h"
#include "common/state_file.h"
#include "formula/formula.h"

namespace tram {

namespace {

std::string quoted_utf8(const std::string& console_text) {
  return "\"" + cp437_to_utf8(console_text) + "\"";
}

// "HOURS = 3, CELLS = 0": the values of a data point, for messages.
std::string point_values(const Project& project, const std::vector<float>& values) {
  std::string out;
  for (std::size_t v = 0; v < values.size(); ++v) {
    // Y follows the independent variables in a point, so the index after the last variable takes
    // the dependent name: with two variables, index 2 is Y.
    const std::string& name =
        v < project.variables.size() ? project.variables[v] : project.dependent;
    if (!out.empty()) out += ", ";
    out += cp437_to_utf8(name) + " = " + format_number_bare(values[v]);
  }
  return out;
}

// A value that the evaluator gave as its bound 1E+38 (or -1E+38), which
// stands for an infinitely large result: what the formula gives at the
// point in words, for a message, or nothing when the value is that number.
std::string beyond_the_range(const std::string& formula, const std::vector<float>& values,
                             int independent_count) {
  // The formula is evaluated again in double, which has room far beyond 1E+38 and so can tell a
  // true result of that size from the bound.
  const std::vector<double> x(values.begin(), values.end());
  const DoubleResult d = evaluate_double(formula, x, independent_count);
  if (d.ok()) {
    // FLT_MAX is about 3.4E+38, so a result of 2E+38 returns empty and is accepted, while 1E+39 is
    // described as out of range.
    if (std::fabs(d.value) <= FLT_MAX) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.7G", d.value);
    return std::string("gives ") + text + ", beyond the single-precision range,";
  }
  // Each branch returns some text, so the caller refuses the point whenever the double evaluation
  // has no value. The first cases differ in how much can be said about the cause.
  switch (d.refusal) {
    case DoubleRefusal::kOverflow:
      return "gives a value beyond the single-precision range (" + std::string(d.why) + "),";
    case DoubleRefusal::kNotAFormula:
    case DoubleRefusal::kNoValue:
      return "gives 1E+38, which stands for a value beyond the single-precision range,";
    default:
      return "has no finite value (" + std::string(d.why) + "),";
  }
}

}  // namespace

std::string formula_fault(const std::string& formula, int variable_limit) {
  // The evaluator's own reading of the references and constants; only the
  // rules on what they hold are stricter here.
  for (const FormulaArgument& a : read_arguments(formula)) {
    const std::string inside(a.body);
    if (a.delimiter == '\\') {
      if (!a.closed)
        return "the variable reference at character " + std::to_string(a.position) +
               " has no closing \"\\\"";
      const auto number = parse_whole_number(inside);
      const bool whole = number && std::floor(*number) == *number;
      // `whole` is false when no number was read, which ends the test before the empty optional is
      // dereferenced. It also refuses fractions such as \2.5\.
      if (!whole || *number < 1 || *number > variable_limit) {
        return "\\" + inside + "\\ names no variable (the variables are 1 to " +
               std::to_string(variable_limit) + ", the last being the dependent one)";
      }
    } else {
      if (!a.closed)
        return "the constant at character " + std::to_string(a.position) + " has no closing \"/\"";
      if (!parse_whole_number(inside)) return "/" + inside + "/ is not a number";
      // The evaluator takes a lower-case letter for a code of the notation,
      // even inside a constant: /2e5/ would be read as something else.
      if (std::any_of(inside.begin(), inside.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return "/" + inside + "/ has a lower-case letter: write the exponent as E (2E5)";
    }
  }
  return {};
}

// Points, variables and columns count from 1 in the block and from 0 in the project's vectors,
// hence the many subtractions of one. Each point must hold n + 1 values, Y being the last.
Session prepare_session(const Project& project, const FormulaEvaluator& evaluate) {
  const int n = project.independent_count();
  const int nv = project.variable_count();
  const int points = project.point_count();
  Session s;
  SharedBlock& b = s.block;
  b = SharedBlock::sized(nv, n, points);

  for (int i = 1; i <= points; ++i) {
    const auto& values = project.points[static_cast<std::size_t>(i) - 1];
    for (int v = 1; v <= n + 1; ++v)
      b.original(v, i) = values[static_cast<std::size_t>(v) - 1];
  }
  for (int k = 1; k <= nv; ++k) {
    const ProjectColumn& column = project.columns[static_cast<std::size_t>(k) - 1];
    // Named as the project writes it: the expression, when it gives one.
    const std::string where =
        project.name + ": column " + std::to_string(k) + " (" + quoted_utf8(column.label) + "), " +
        (column.expression.empty()
             ? "formula " + quoted_utf8(column.formula)
             : "expression \"" + one_line(cut_text(column.expression)) + "\"");
    if (const std::string f = formula_fault(column.formula, n + 1); !f.empty()) {
      throw ProjectError(where + ": " + f);
    }
    // Undefined points are counted through the whole column and reported after it, so the message
    // can say whether one point or all are at fault.
    int first_undefined = 0;
    int undefined = 0;
    for (int i = 1; i <= points; ++i) {
      const auto& values = project.points[static_cast<std::size_t>(i) - 1];
      const EvaluationResult r = evaluate(column.formula, values);
      // Where, for a message; most points never need it.
      const auto at = [&] {
        return " at " + project.point_places[static_cast<std::size_t>(i) - 1] + " (" +
               point_values(project, values) + ")";
      };
      // The block's cell stays unfilled here, which does no harm: the count makes the column throw
      // once the loop is done.
      if (r.flag == kFlagUndefined) {
        if (++undefined == 1) first_undefined = i;
        continue;
      }
      // Other flags stop at once, so such a failure at point 5 is reported even when point 2 was
      // undefined.
      if (r.flag != kFlagNone) {
        throw ProjectError(where + ": cannot be evaluated (result flag " + std::to_string(r.flag) +
                           ")" + at());
      }
      if (!std::isfinite(r.value)) {
        throw ProjectError(where + ": gives " + format_number_bare(r.value) +
                           ", beyond the single-precision range," + at());
      }
      // Refused as an undefined value is: a fit would take the bound for data.
      if (std::fabs(r.value) >= kHugeResult) {
        if (const std::string why = beyond_the_range(column.formula, values, n); !why.empty()) {
          throw ProjectError(where + ": " + why + at());
        }
      }
      b.transformed(k, i) = r.value;
    }
    if (undefined > 0) {
      const auto i = static_cast<std::size_t>(first_undefined) - 1;
      std::string hint;
      // With a single point there is no other one to speak of, so the hint needs at least two.
      if (undefined == points && points > 1) {
        hint = " and at every other point";
        // A formula undefined everywhere is most likely a text outside the
        // notation; an expression was compiled to it: the data are at fault.
        if (column.expression.empty()) hint += ": is it written in the notation?";
      }
      throw ProjectError(where + ": undefined at " + project.point_places[i] + " (" +
                         point_values(project, project.points[i]) + ")" + hint);
    }
  }

  b.drive_letter = static_cast<std::int16_t>(project.drive);
  b.printer_answer = project.printer_answer;
  // Starts as the number of all columns; keep_earlier_fit replaces it with the count that belongs
  // to the fit it carries over.
  b.term_count = static_cast<std::int16_t>(nv);
  b.continue_at = kContinueAtStart;
  b.return_code = kReturnNone;
  b.host_value = "";
  b.host_flag = 0;
  b.validate();

  // Records are numbered from 1, and those not filled below stay empty.
  s.state_records.assign(kStateRecords, std::string());
  const auto record = [&s](int number) -> std::string& {
    return s.state_records[static_cast<std::size_t>(number) - 1];
  };
  for (int v = 1; v <= n; ++v)
    record(name_record(v)) = project.variables[static_cast<std::size_t>(v) - 1];
  record(name_record(n + 1)) = project.dependent;
  for (int k = 1; k <= nv; ++k) {
    const ProjectColumn& column = project.columns[static_cast<std::size_t>(k) - 1];
    record(label_record(k)) = column.label;
    record(formula_record(k)) = column.formula;
  }
  record(kTitleRecord) = project.title;
  // Taken once all records are filled, over the same bytes that write_session writes. A record
  // changed after this line would no longer agree with the stamp.
  set_block_state_stamp(b, state_file_stamp(state_file_bytes(s.state_records)));
  set_block_extra_text(b, kProjectStampName, project.source_stamp);
  return s;
}

bool keep_earlier_fit(SharedBlock& fresh, const SharedBlock& earlier) {
  const std::string stamp = block_extra_text(fresh, kProjectStampName);
  // An empty stamp matches nothing, so a project without one starts afresh. The equal counts
  // ensure that the copied coefficients and fitted values suit the fresh block, which is left
  // unchanged on a mismatch.
  const bool same = !stamp.empty() && block_extra_text(earlier, kProjectStampName) == stamp &&
                    earlier.host_flag == kFitExists && earlier.point_count == fresh.point_count &&
                    earlier.variable_count == fresh.variable_count &&
                    earlier.independent_count == fresh.independent_count;
  if (!same) return false;
  fresh.coefficients = earlier.coefficients;
  fresh.fitted_values = earlier.fitted_values;
  fresh.correlation_r = earlier.correlation_r;
  fresh.intercept_choice = earlier.intercept_choice;
  fresh.term_count = earlier.term_count;
  fresh.host_flag = kFitExists;
  // The mark tells a fit carried over from one made in this session; both have the same host flag.
  set_block_extra_text(fresh, kKeptFitName, "yes");
  return true;
}

// Both conditions are needed: a mark left on a block whose flag no longer says that a fit exists
// does not count.
bool fit_is_kept(const SharedBlock& block) {
  return block.host_flag == kFitExists && block_extra_text(block, kKeptFitName) == "yes";
}

// Clears the mark alone. The coefficients and the host flag stay, so the fit remains but no longer
// counts as kept.
void forget_kept_fit(SharedBlock& block) {
  set_block_extra_text(block, kKeptFitName, "");
}

void write_session(const Session& session, const std::filesystem::path& block_file,
                   const std::filesystem::path& state_file) {
  // The writer lasts for this one call; the other overload lets a caller use its own across
  // several writes.
  BlockFileWriter writer;
  write_session(session, block_file, state_file, writer);
}

void write_session(const Session& session, const std::filesystem::path& block_file,
                   const std::filesystem::path& state_file, BlockFileWriter& writer) {
  write_session_files(session.block, state_file_bytes(session.state_records), block_file,
                      state_file, writer);
}

}  // namespace tram
