/*
 * Computes confidence and prediction intervals for rows of x values from a project's fit, and
 * words the notes that explain what a row lacks. The constructor analyses the fit once and settles
 * whether intervals exist at all; a reason that holds for the whole fit is kept in `no_intervals_`
 * and reported through `warnings()`, not row by row. The call operator fills one shared row
 * result, which `notes()` then reads together with the same x values. A fit can lack intervals and
 * still have a predictor, so its rows keep their range check.
 */
#include "host/predict_rows.h"

#include <cstdio>

#include "analysis/fit_analysis.h"
#include "host/fit_summary.h"

namespace tram {

namespace {

// A number in a note: 7 significant digits.
std::string note_number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", x);
  return buf;
}

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace

std::string level_percent(double level) {
  char buf[32];
  // %g drops trailing zeros, so 0.95 gives "95%" and 0.999 gives "99.9%".
  std::snprintf(buf, sizeof buf, "%g%%", level * 100.0);
  return buf;
}

RowIntervals::RowIntervals(const Project& project, const Session& session, const SessionFit& fit,
                           double level, bool mean)
    : data_(analysis_data(project)), mean_(mean) {
  analysis_ = std::make_unique<FitAnalysis>(
      analyse_block_fit(data_, session.block, fit.fit, fit.zero_intercept));
  const FitAnalysis& a = *analysis_;
  usable_ = usable_fit(fit.fit, a);

  std::string none;
  // The first reason that applies wins. The last test is reached only at full rank, so there the
  // rank equals the number of coefficients: 3 points with 3 coefficients stop here, 4 points pass.
  if (!a.columns.ok()) {
    none = "no intervals: the columns have no value in double: " + a.columns.refusal->message;
  } else if (a.fit.m == 0) {
    none = "no intervals: nothing is fitted";
  } else if (!a.fit.full_rank()) {
    none = "no intervals: the columns are dependent (rank " + std::to_string(a.fit.rank) + " of " +
           std::to_string(a.fit.m) + ")";
  } else if (a.fit.point_count <= a.fit.rank) {
    none = "no intervals: as many coefficients as data points leave no degrees of freedom";
  }
  if (!none.empty()) no_intervals_ = RowNote{kNoIntervalsCode, none};
  // Without intervals a row is still held against the data's range.
  if (!a.has_second_opinion()) return;
  predictor_.emplace(data_, a.columns, a.fit);
  level_ = predictor_->level(level);
  level_text_ = level_percent(level);
}

// Defined here because destroying the owned FitAnalysis needs its complete type.
RowIntervals::~RowIntervals() = default;

std::vector<FitWarning> RowIntervals::warnings() const {
  std::vector<FitWarning> out;
  for (const Diagnosis& d : analysis_->diagnoses)
    out.push_back({d.code, d.message, d.cure});
  if (no_intervals_) out.push_back({no_intervals_->code, no_intervals_->message, ""});
  return out;
}

// Returns null when there is no predictor. Otherwise the pointer is to `row_`, which the next call
// overwrites, so a caller must finish with one row before asking for another.
const PredictionIntervals* RowIntervals::operator()(std::span<const double> x) {
  if (!predictor_) return nullptr;
  predictor_->predict(x, level_, mean_, row_);
  if (no_intervals_) {
    // The predictor has run for its range check, but its ends must not be shown: each is emptied
    // and given the fit-wide reason.
    for (RawEnd* end : {&row_.raw_confidence.low, &row_.raw_confidence.high,
                        &row_.raw_prediction.low, &row_.raw_prediction.high}) {
      end->value.reset();
      end->why = no_intervals_->message;
    }
    row_.raw_confidence.broken = row_.raw_prediction.broken = false;
  }
  return &row_;
}

// Needs a row from the call operator, since the ranges are read through `predictor_` without a
// test. Notes are appended to `out`, leaving what it already holds.
void RowIntervals::notes(std::span<const double> x, const PredictionIntervals& row, bool has_y,
                         std::vector<RowNote>& out) const {
  if (row.extrapolated) {
    std::string where;
    const auto add = [&where](const std::string& name, double value, const Interval& range) {
      where += (where.empty() ? "" : "; ") + name + " = " + note_number(value) +
               " lies outside the data's " + note_number(range.low) + " to " +
               note_number(range.high);
    };
    // Variable and column numbers count from 1, hence the subtraction for each index. An x of 12
    // against data from 1 to 10 reads "12 lies outside the data's 1 to 10"; further ones follow
    // after a semicolon.
    for (const int v : row.outside_variables)
      add(data_.variables[static_cast<std::size_t>(v) - 1], x[static_cast<std::size_t>(v) - 1],
          predictor_->variable_range(v));
    // A term outside its range with every variable inside: a combination
    // of values the data do not hold.
    if (row.outside_variables.empty()) {
      for (const int c : row.outside_terms) {
        add("column " + std::to_string(c) + " (" +
                quoted(data_.labels[static_cast<std::size_t>(c) - 1]) + ")",
            row.terms.values[static_cast<std::size_t>(c) - 1], predictor_->term_range(c));
      }
    }
    out.push_back({kExtrapolatedCode, "an extrapolation: " + where});
  }
  if (no_intervals_) return;  // said once for every row
  if (!row.terms.ok()) {
    if (has_y) {
      out.push_back({kNoIntervalCode,
                     "no interval: column " + std::to_string(row.terms.column) + " (" +
                         quoted(data_.labels[static_cast<std::size_t>(row.terms.column) - 1]) +
                         ") has no value in double here: " + row.terms.why});
    }
    return;
  }
  const std::string& level = level_text_;
  const auto interval = [&](const RawInterval& r, const char* name) {
    if (r.broken) {
      out.push_back({kNoIntervalCode, "the " + level + " " + name +
                                          " interval has no ends in Y's units: " + r.low.why});
      return;
    }
    // With both ends missing one note covers the pair, and a shared reason is given once. The loop
    // below therefore meets at most one missing end.
    if (!r.low.value && !r.high.value) {
      out.push_back(
          {kNoIntervalEndCode,
           "neither end of the " + level + " " + name + " interval has a Y: " +
               (r.low.why == r.high.why ? r.low.why
                                        : "low, " + r.low.why + "; high, " + r.high.why)});
      return;
    }
    for (const auto& [end, side] : {std::pair(&r.low, "low"), std::pair(&r.high, "high")}) {
      if (!end->value) {
        out.push_back({kNoIntervalEndCode, std::string("the ") + side + " end of the " + level +
                                               " " + name + " interval has no Y: " + end->why});
      }
    }
  };
  interval(row.raw_confidence, "confidence");
  interval(row.raw_prediction, "prediction");
  if (mean_ && !row.smeared_mean)
    out.push_back({kNoMeanCode, "no smearing mean: " + row.smearing_why});
}

}  // namespace tram
