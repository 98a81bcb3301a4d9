/*
 * Compares a single-precision fit with its double-precision counterpart and turns each
 * disagreement into a finding with a message and a cure. diagnose runs the checks in a fixed order
 * and returns early where the later ones would have nothing valid to compare. Lost digits go on to
 * digits_cure, which tries three remedies from the most specific to the most general. A zero pivot
 * goes to pivot_scale_factors, which repeats the single-precision elimination on a scaled copy
 * until it passes. The small helpers above them build the text and share no state.
 */
#include "analysis/diagnosis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "formula/notation.h"

namespace tram {

namespace {

// Rounds to `digits` significant digits, not decimals: 1234.5 with 3 digits gives "1.23E+03".
// digits_cure reads such text back as a number, so the output must stay parseable.
std::string number(double value, int digits = 3) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*G", digits, value);
  return text;
}

// log10 of a power of 10 can land just beside the whole number, and a plain cast would then cut it
// to the exponent below; rounding first gives "1E+03" for 1000.
std::string power_of_ten(double factor) {
  char text[16];
  std::snprintf(text, sizeof text, "1E%+03d", static_cast<int>(std::lround(std::log10(factor))));
  return text;
}

// `c` counts from 1. A column without a label still gets its number, followed by empty quotes.
std::string column_name(const DataSet& data, int c) {
  const auto k = static_cast<std::size_t>(c);
  const std::string label = k >= 1 && k <= data.labels.size() ? data.labels[k - 1] : "";
  return "column " + std::to_string(c) + " (\"" + label + "\")";
}

// `j` is the position among the regressors, from 1, which is not the column number when there is
// an intercept; regressor_column translates, and 0 stands for the intercept.
std::string coefficient_name(const DataSet& data, const DoubleFit& fit, int j) {
  const int c = fit.regressor_column(j);
  return c == 0 ? "the intercept" : "the coefficient of " + column_name(data, c);
}

// Three parts come out as "a, b and c", two as "a and b", one as it is, none as an empty string.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += k + 1 == parts.size() ? " and " : ", ";
    out += parts[k];
  }
  return out;
}

// The smallest power of 10 at or above `value`.
double ten_above(double value) {
  // 500 has a log10 of about 2.7, which rounds up to 3 and gives 1000. `value` must be above 0, as
  // its logarithm is taken.
  return std::pow(10.0, std::ceil(std::log10(value)));
}

double mean_of(const std::vector<double>& v) {
  double sum = 0.0;
  for (const double x : v)
    sum += x;
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

// Sample deviation, with n - 1 as divisor. Fewer than two values give 0, which the callers read as
// no spread to measure against.
double deviation_of(const std::vector<double>& v, double mean) {
  double sum = 0.0;
  for (const double x : v)
    sum += (x - mean) * (x - mean);
  return v.size() > 1 ? std::sqrt(sum / static_cast<double>(v.size() - 1)) : 0.0;
}

// The raw variables (1-based) that a formula reads.
std::set<int> variables_read(const std::string& formula, int independent_count) {
  // A set, so a variable used twice in a formula is named once and the numbers come out ascending.
  std::set<int> out;
  for (const FormulaArgument& a : read_arguments(formula)) {
    if (a.delimiter != '\\') continue;
    // Joins the digits of the argument and skips its other characters, so X(12) gives 12. A body
    // without digits leaves 0, which the range check below drops.
    int v = 0;
    for (const char ch : a.body)
      if (ch >= '0' && ch <= '9') v = v * 10 + (ch - '0');
    if (v >= 1 && v <= independent_count) out.insert(v);
  }
  return out;
}

// "(x - 1E+07) / 3.2" for each variable: centred, and scaled when `scaled`.
std::string centred_variables(const DataSet& data, const std::set<int>& read, bool scaled) {
  std::vector<std::string> variables;
  for (const int v : read) {
    std::vector<double> values;
    for (const auto& point : data.points)
      values.push_back(point[static_cast<std::size_t>(v) - 1]);
    const double mean = mean_of(values);
    const double deviation = deviation_of(values, mean);
    // The mean is rounded to 3 digits to give an offset that is easy to write: 10012345 becomes
    // 1E+07. Removing nearly all of the offset is enough, it need not be exact. A variable with no
    // spread gets no divisor, since that would be 0.
    variables.push_back("(" + data.variables[static_cast<std::size_t>(v) - 1] + " - " +
                        number(mean, 3) + ")" +
                        (scaled && deviation > 0.0 ? " / " + number(deviation, 2) : std::string()));
  }
  return joined(variables);
}

std::set<int> variables_of_column(const DataSet& data, int c) {
  return variables_read(data.formulas[static_cast<std::size_t>(c) - 1], data.independent_count);
}

// The cure of lost digits. First the data: a column whose single-precision
// values differ from the double ones by much of its spread lost its digits
// as the numbers were read (values with a large offset); then centring the
// off-centre columns where that lowers the condition (with the intercept
// the fit stays the same); else terms built from centred variables.
std::string digits_cure(const DataSet& data, const FitInput& module_input,
                        const DoubleColumns& columns, const DoubleFit& fit) {
  // Comes first because digits lost on reading cannot be brought back by centring the stored
  // column afterwards. The first column found decides the answer.
  for (int j = 1; j <= fit.m; ++j) {
    const int c = fit.regressor_column(j);
    if (c == 0) continue;
    const std::vector<double>& exact = columns.columns[static_cast<std::size_t>(c)];
    const std::vector<float>& single = module_input.transformed_data[static_cast<std::size_t>(c)];
    const double deviation = deviation_of(exact, mean_of(exact));
    double off = 0.0;
    for (std::size_t i = 0; i < exact.size() && i < single.size(); ++i)
      off = std::max(off, std::fabs(static_cast<double>(single[i]) - exact[i]));
    // The error is judged against the spread, not the size of the values. For 100000001, 100000002
    // and 100000003 the spread is 1, but floats there lie 8 apart, so all three become 100000000
    // and the error reaches 3, far above the limit of 0.001. A constant column has no spread and
    // is passed over.
    if (deviation > 0.0 && off > 1e-3 * deviation) {
      return column_name(data, c) +
             " lost its digits as the data were read in single precision "
             "(off by up to " +
             number(off, 2) + " against a spread of " + number(deviation, 2) +
             "): write the data with the offset removed, as " +
             centred_variables(data, variables_of_column(data, c), false);
    }
  }
  // Only an intercept can absorb a shift: a + b*x equals (a + b*s) + b*(x - s). Without one,
  // centring would change the fitted model, so this cure is left out.
  if (!fit.zero_intercept) {
    DoubleColumns centred = columns;
    std::vector<std::string> moves;
    // Starts at 2 because regressor 1 is the intercept's column of ones, which must not be
    // shifted.
    for (int j = 2; j <= fit.m; ++j) {
      std::vector<double>& column =
          centred.columns[static_cast<std::size_t>(fit.regressor_column(j))];
      const double mean = mean_of(column);
      // A column is off-centre when its mean is further from 0 than one deviation: mean 50 with
      // deviation 5 is moved, mean 3 with deviation 4 stays.
      if (std::fabs(mean) <= deviation_of(column, mean)) continue;
      // Shifts by the rounded mean, read back from its own text, so that the condition number
      // tested below belongs to the very shift the message tells the person to make. A mean of
      // 1234.5 shifts by 1230.
      const double shift = std::stod(number(mean, 3));
      for (double& x : column)
        x -= shift;
      moves.push_back(column_name(data, fit.regressor_column(j)) + " by subtracting " +
                      number(shift, 3));
    }
    const DoubleFit after = fit_double(centred, false);
    // Centring is advised only if it lowers the condition number at least tenfold: from 1E+06 to
    // 1E+05 is enough, to 2E+05 is not.
    if (!moves.empty() && after.full_rank() && after.condition * 10.0 <= fit.condition) {
      return "centre " + joined(moves) + " (condition number " + number(fit.condition) + " -> " +
             number(after.condition) + "); the fit is the same with the intercept";
    }
  }
  // The last resort gathers the raw variables behind all the regressors, so that one used by
  // several terms is centred and scaled once, the same way for each.
  std::set<int> read;
  for (int j = 1; j <= fit.m; ++j) {
    const int c = fit.regressor_column(j);
    if (c == 0) continue;
    const auto found = variables_of_column(data, c);
    read.insert(found.begin(), found.end());
  }
  std::string cure =
      "the columns are nearly dependent (condition number " + number(fit.condition) + "): ";
  // Formulas that read no raw variable leave nothing to centre, and the advice shrinks to fitting
  // fewer terms.
  if (!read.empty())
    cure += "build the terms from " + centred_variables(data, read, true) + ", or ";
  return cure + "fit fewer terms";
}

}  // namespace

// Each round runs the elimination, finds the column whose pivot stopped it, and scales that column
// up before trying again. The scaling is done on a copy, so the caller's columns stay as they
// were.
std::vector<std::pair<int, double>> pivot_scale_factors(const FitInput& module_input) {
  const int m = coefficient_count(module_input.variable_count, module_input.zero_intercept);
  std::vector<std::vector<float>> data = module_input.transformed_data;
  // Indexed by column number, with place 0 for the intercept; a factor of exactly 1.0 marks a
  // column that was not scaled.
  std::vector<double> factors(static_cast<std::size_t>(module_input.variable_count) + 1, 1.0);
  const FitInput scaled{data, module_input.point_count, module_input.variable_count,
                        module_input.zero_intercept};
  // Curing one pivot can expose the next, and a column may need a second factor, hence several
  // rounds per coefficient. The limit makes the loop end, and running out of rounds counts as no
  // cure.
  for (int attempt = 0; attempt < 4 * m; ++attempt) {
    NormalEquations equations = form_normal_equations(scaled);
    if (has_identical_rows(equations)) return {};
    std::vector<int> pivot_row;
    if (gauss_jordan(equations, pivot_row) == FitStatus::kSolved) {
      std::vector<std::pair<int, double>> out;
      for (std::size_t c = 0; c < factors.size(); ++c)
        if (factors[c] != 1.0) out.emplace_back(static_cast<int>(c), factors[c]);
      return out;
    }
    // Walks back over the columns that were given no pivot row, to the last one that has an entry:
    // that is where the elimination stopped. With m = 3 and pivot rows 2, 1, 0 it is column 2.
    int failed = m;
    while (failed > 1 && pivot_row[static_cast<std::size_t>(failed) - 1] == 0)
      --failed;
    const double pivot =
        std::fabs(equations.at(pivot_row[static_cast<std::size_t>(failed) - 1], failed));
    // With an intercept, regressor j is column j - 1. Column 0 is the ones, which no change of
    // units can scale. The negated test below also turns away a pivot that is not a number.
    const int column = module_input.zero_intercept ? failed : failed - 1;
    if (column == 0 || !(pivot > 0.0) || !std::isfinite(pivot)) return {};
    // The pivot grows with the square of its column's factor; ten times
    // more than just passing, so that rounding does not undo it.
    const double factor = ten_above(10.0 * std::sqrt(kPivotThreshold / pivot));
    // With a threshold of 0.0001 and a pivot of 4E-08, the root is 50, ten times that is 500, and
    // the factor becomes 1000; the pivot then grows by 1E+06 to 0.04. Factors multiply because a
    // column may be scaled in more than one round.
    factors[static_cast<std::size_t>(column)] *= factor;
    for (float& x : data[static_cast<std::size_t>(column)])
      x = static_cast<float>(static_cast<double>(x) * factor);
  }
  return {};
}

// The order of the checks is the order of the list, and the later ones rely on the early returns:
// past them the columns exist and the double fit has full rank.
std::vector<Diagnosis> diagnose(const DataSet& data, const FitInput& module_input,
                                const FitResult& module_fit, const DoubleColumns& columns,
                                const DoubleFit& fit, const FitStatistics& statistics,
                                const Digits& digits) {
  std::vector<Diagnosis> out;
  if (!columns.ok()) {
    out.push_back({"no_second_opinion", "no check in double: " + columns.refusal->message,
                   "see whether the formula is meant to reach that point; the module's evaluator "
                   "gives a number there that the formula does not mean"});
    return out;
  }
  // With no coefficients fitted there is nothing to compare.
  if (fit.m == 0) return out;
  // An R above 1 still comes with coefficients, so that status counts here along with a solved
  // fit.
  const bool has_coefficients =
      module_fit.status == FitStatus::kSolved || module_fit.status == FitStatus::kRAboveOne;

  // Dependent columns leave the double coefficients without a unique value, so counting correct
  // digits against them would mean nothing; the function ends here.
  if (!fit.full_rank()) {
    std::vector<std::string> names;
    for (const int j : fit.dependent)
      names.push_back(fit.regressor_column(j) == 0 ? "the intercept's column of ones"
                                                   : column_name(data, fit.regressor_column(j)));
    out.push_back({"rank_deficient",
                   "the columns are dependent: " + joined(names) + " (rank " +
                       std::to_string(fit.rank) + " of " + std::to_string(fit.m) +
                       "); no unique solution",
                   "drop one of " + joined(names) + ", or give them values that differ"});
    return out;
  }

  if (has_coefficients && digits.worst > 0 && digits.least < kFewDigits) {
    std::vector<std::string> lost;
    bool inside = true;
    double worst_error = 0.0;
    double worst_se = 0.0;
    for (int j = 1; j <= fit.m; ++j) {
      const auto sj = static_cast<std::size_t>(j) - 1;
      if (digits.each[sj] >= kFewDigits) continue;
      lost.push_back(coefficient_name(data, fit, j) + " (" + number(digits.each[sj], 2) +
                     " digits)");
      const double error =
          std::fabs(static_cast<double>(module_fit.coefficients[sj]) - fit.coefficients[sj]);
      const double se = statistics.coefficients[sj].standard_error;
      // Written as a negation so that a standard error that is not a number also counts as not
      // inside. With a standard error of 0.5, an error of 0.04 is inside and 0.06 is not; one
      // coefficient outside is enough to withhold the reassurance.
      if (!(error < 0.1 * se)) inside = false;
      // Keeps the standard error of the same coefficient as the largest error, so the two figures
      // in the message belong together.
      if (error >= worst_error) {
        worst_error = error;
        worst_se = se;
      }
    }
    std::string message =
        "fewer than 3 correct digits in " + joined(lost) + ": single precision lost them";
    if (inside) {
      message += "; the errors lie well inside the standard errors (largest " +
                 number(worst_error, 2) + " against " + number(worst_se, 2) +
                 "): they matter for reproducing the numbers, not for what the fit means";
    }
    out.push_back({"lost_digits", message, digits_cure(data, module_input, columns, fit)});
  }

  // Full rank was settled above, so the failure comes from the size of the values. When no factors
  // are found, the cure falls back to general advice.
  if (module_fit.status == FitStatus::kZeroPivot) {
    const auto factors = pivot_scale_factors(module_input);
    std::vector<std::string> moves;
    for (const auto& [c, factor] : factors)
      moves.push_back(column_name(data, c) + " by " + power_of_ten(factor));
    out.push_back({"zero_pivot_scale",
                   "the zero pivot is the threshold's, not the data's: in double the columns have "
                   "full rank (condition number " +
                       number(fit.condition) + "); a pivot must exceed 0.0001 whatever the units",
                   moves.empty() ? "scale the columns so that their values are near 1"
                                 : "multiply " + joined(moves)});
  }

  if (has_coefficients && module_fit.total_sum > 0.0f) {
    // Added in double, so that the sum itself does not round the small guard away.
    const double guarded =
        static_cast<double>(module_fit.total_sum) + static_cast<double>(kTotalSumGuard);
    // The guard shrinks R by the root of total / (total + guard). With a guard of 1E-07, a total
    // of 4E-05 gives a shift of about 0.00125 and is reported; a total of 0.001 gives about
    // 0.00005 and is not.
    const double shift = 1.0 - std::sqrt(static_cast<double>(module_fit.total_sum) / guarded);
    if (shift > 1e-3 && fit.total_sum > 0.0) {
      // Chosen to make the total about a million times the guard or more. For a total of 4E-05 the
      // root is 50, the factor 100, and the new total 0.4, since sums of squares grow with the
      // square of the factor.
      const double factor =
          ten_above(std::sqrt(static_cast<double>(kTotalSumGuard) * 1e6 / fit.total_sum));
      out.push_back(
          {"r_distorted",
           "R is " + number(module_fit.correlation_r, 7) + " in the fit but " + number(fit.r, 10) +
               " in double: the fit adds 1E-07 to the total sum of squares, which is " +
               number(fit.total_sum, 2) + " here",
           "multiply " + column_name(data, fit.variable_count) + " by " + power_of_ten(factor)});
    }
  }

  // An R that is no number is the sums overflowing, not rounding.
  if (module_fit.status == FitStatus::kRAboveOne && std::isfinite(module_fit.correlation_r) &&
      fit.r <= 1.0) {
    // The opposite of the lost_digits condition, so this finding never calls coefficients usable
    // that the earlier one has reported.
    const bool usable = digits.worst > 0 && digits.least >= kFewDigits;
    out.push_back({"r_above_one_rounding",
                   "R came out as " + number(module_fit.correlation_r, 8) +
                       ", above 1, by rounding in single precision; in double R is " +
                       number(fit.r, 10) +
                       (usable ? ": the coefficients are usable"
                               : ", but the coefficients lost their digits (lost_digits)"),
                   usable ? "none needed: the data lie near the fitted line"
                          : "the cure of the lost digits"});
  }
  return out;
}

}  // namespace tram
