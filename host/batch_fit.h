#pragma once
// The fit and the predictions of a prepared session with no console: what
// `tramblex fit` and `tramblex predict` report. The fit is TRAMREGR's core,
// stored into the block as TRAMREGR stores it; the predictions are
// TRAMFORE's core on that block, so a value here is the value the screens
// show for the same data and answers.

#include <span>
#include <string>
#include <vector>

#include "common/shared_block.h"
#include "forecast/forecast_state.h"
#include "forecast/prediction.h"
#include "formula/formula.h"
#include "host/session.h"
#include "regress/least_squares.h"

namespace tram {

struct SessionFit {
  bool zero_intercept = false;
  FitResult fit;
  // The session's block after the fit, as TRAMREGR hands it over (its
  // intercept answer "Z" or "N").
  SharedBlock block;

  bool solved() const { return fit.status == FitStatus::kSolved; }
};

// Fits the session's transformed columns, with or without the intercept.
SessionFit fit_session(const Session& session, bool zero_intercept);

// The outcome in words: "solved", "zero pivot", "R above 1", "no points",
// "no terms".
const char* outcome_word(FitStatus status);

// Why Y was not found, as a word for a result_flag that is not 0:
// "not determinable" (Y not once in the dependent formula), "too complex",
// "undefined".
const char* flag_word(int result_flag);

// Why a prediction gives no Y to report, or nullptr when it gives one: the
// word of its result_flag, or "beyond the range" for a Y that the
// evaluator could only give as its bound 1E+38 (or -1E+38), which stands for
// a value beyond the single-precision range.
const char* missing_word(const Prediction& y);

// The note on a Y solved with the root above 0 of an even power (Y^2,
// (Y - 3)^2, Y^X with X even) when points of the project's own data lie on
// the other root: the inversion cannot give their side, the person should
// know that it took the positive one.
class PositiveRootNote {
 public:
  explicit PositiveRootNote(const Session& session);

  // The note for a row's Y at X(1)..X(n) = x, or an empty text.
  std::string operator()(std::span<const float> x, float y) const;

 private:
  DoubleFormula dependent_;
  int independent_count_ = 0;
  int points_ = 0;
  int other_side_ = 0;  // data points that the inversion does not give back
};

inline constexpr const char* kPositiveRootCode = "positive_root";

// Y for values of X(1)..X(n), through TRAMFORE's chain on the fitted block
// and the session's formulas (compiled once, as TRAMFORE compiles them at
// its start): each call as one prediction typed in its dialog.
class Predictor {
 public:
  // `fit` must be solved; both must outlive the predictor.
  Predictor(const Session& session, const SessionFit& fit);

  // x[i-1] is X(i); there must be one value for each variable.
  Prediction operator()(std::span<const float> x);

 private:
  const SharedBlock& block_;
  ForecastState state_;
};

}  // namespace tram
