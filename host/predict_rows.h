#pragma once
// What `tramblex predict` says of each row beside TRAMFORE's Y, from the
// fit's analysis in double on the project's own numbers: the confidence
// interval of the mean and the prediction interval of a new observation,
// both in Y's units, the smearing estimate of the mean, whether the row is
// an extrapolation, and a note for each thing the row cannot give.
//
// The Y itself stays the suite's (single precision, as TRAMFORE shows
// it); it is the median of Y under the model, not its mean.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/data_set.h"
#include "analysis/intervals.h"
#include "host/batch_fit.h"
#include "host/project.h"
#include "host/session.h"

namespace tram {

// A note on a row, or on the fit as predict uses it: {code, message}.
struct RowNote {
  const char* code;
  std::string message;
};

inline constexpr double kDefaultLevel = 0.95;

// A level as a person writes it: "95%" for 0.95.
std::string level_percent(double level);

// The notes' codes.
inline constexpr const char* kExtrapolatedCode = "extrapolated";
inline constexpr const char* kNoIntervalEndCode = "no_interval_end";
inline constexpr const char* kNoIntervalCode = "no_interval";
inline constexpr const char* kNoMeanCode = "no_mean";
inline constexpr const char* kNoIntervalsCode = "no_intervals";

// A warning on the fit as predict uses it: a diagnosis of the analysis
// with its cure, or why no row has intervals (no cure).
struct FitWarning {
  std::string code;
  std::string message;
  std::string cure;
};

struct FitAnalysis;

class RowIntervals {
 public:
  // `fit` the session's fit of `project`; all three must outlive this.
  // `level` in (0, 1); `mean`: the smearing mean of each row as well.
  RowIntervals(const Project& project, const Session& session, const SessionFit& fit, double level,
               bool mean);
  RowIntervals(const RowIntervals&) = delete;
  RowIntervals& operator=(const RowIntervals&) = delete;
  ~RowIntervals();

  // The diagnoses of the fit, the worst first, then no_intervals().
  std::vector<FitWarning> warnings() const;
  double level() const { return level_.level; }
  bool mean() const { return mean_; }

  // Whether the suite's coefficients can be predicted with (usable_fit:
  // solved, or "R above 1" by rounding only).
  bool usable() const { return usable_; }

  // Why no row has intervals (no second opinion, dependent columns, no
  // degrees of freedom): a note for the whole run, or nothing.
  const std::optional<RowNote>& no_intervals() const { return no_intervals_; }

  // The row at X(1)..X(n) = x, read in double (with no_intervals() its
  // ends all none); nullptr when the fit has no second opinion. Valid
  // until the next call: its storage is reused, so that a row allocates
  // nothing.
  const PredictionIntervals* operator()(std::span<const double> x);

  // The notes on the row at `x`, `row` its intervals: its place against
  // the data, ends with no Y (none with no_intervals()), its mean;
  // appended to `out`. `has_y`: the
  // suite gave the row a Y (when it did not, its word says why, and terms
  // with no value need no note of their own).
  void notes(std::span<const double> x, const PredictionIntervals& row, bool has_y,
             std::vector<RowNote>& out) const;

 private:
  DataSet data_;
  std::unique_ptr<FitAnalysis> analysis_;
  std::optional<IntervalPredictor> predictor_;
  IntervalLevel level_;
  std::string level_text_;  // "95%"
  bool mean_ = false;
  bool usable_ = false;
  std::optional<RowNote> no_intervals_;
  PredictionIntervals row_;
};

}  // namespace tram
