/*
 * Predicts Y for a row of X values with confidence and prediction intervals, working on the
 * transformed scale and carrying the results back through the inverse of the Y formula. The
 * constructor records the ranges of the data, against which predict marks a row as extrapolated.
 * predict computes the fitted value and its standard errors, then uses carry to bring the wider
 * interval back to Y and, where it can, the cheaper carry_inside for the narrower one. A caller
 * with many rows can get the t value once from level and reuse the output object.
 */
#include "analysis/intervals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "analysis/statistics.h"

namespace tram {

namespace {

// Values inside an interval at which the inversion is checked.
constexpr int kMonotoneSamples = 32;

// No values give a default interval, since there is no element to read.
Interval range_of(const std::vector<double>& values) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return low == values.end() ? Interval{} : Interval{*low, *high};
}

// The ends belong to the range: a value equal to the smallest or largest seen is not extrapolated.
bool outside(double value, const Interval& range) {
  return value < range.low || value > range.high;
}

// An end from the Y solved there.
void set_end(RawEnd& end, const DoubleResult& y) {
  // Sets one of the two and clears the other, so an end holds either a value or a reason, even in
  // a reused object.
  if (y.ok()) {
    end.value = y.value;
    end.why.clear();
  } else {
    end.value.reset();
    end.why.assign(y.why);
  }
}

}  // namespace

IntervalPredictor::IntervalPredictor(const DataSet& data, const DoubleColumns& columns,
                                     const DoubleFit& fit)
    : fit_(fit), chain_(data, fit.coefficients, fit.zero_intercept) {
  for (int v = 0; v < data.independent_count; ++v) {
    std::vector<double> values;
    for (const auto& point : data.points)
      values.push_back(point[static_cast<std::size_t>(v)]);
    variable_ranges_.push_back(range_of(values));
  }
  // Stops before the last column, which is the dependent one. Entry 0 therefore belongs to column
  // 1, the first term.
  for (int c = 1; c < columns.variable_count; ++c)
    term_ranges_.push_back(range_of(columns.columns[static_cast<std::size_t>(c)]));
}

// Brings an interval on the fitted scale back to raw Y. The returned direction is 1 for rising, -1
// for falling and 0 for flat; the second field tells whether Y exists all the way with one
// direction, which lets predict treat an interval inside this one more simply.
IntervalPredictor::Course IntervalPredictor::carry(const Interval& interval,
                                                   std::span<const double> x,
                                                   RawInterval& out) const {
  // Where the formula solves one way, two ends with a Y are the whole
  // answer.
  if (chain_.solves_one_way()) {
    const DoubleResult low = chain_.solve(interval.low, x);
    const DoubleResult high = chain_.solve(interval.high, x);
    if (low.ok() && high.ok()) {
      const int direction = high.value > low.value ? 1 : high.value < low.value ? -1 : 0;
      out.broken = false;
      set_end(out.low, direction < 0 ? high : low);
      set_end(out.high, direction < 0 ? low : high);
      return {direction, true};
    }
  }
  // Y at both ends and at evenly spaced values between them.
  std::array<DoubleResult, kMonotoneSamples + 2> ys;
  // 34 values in all, both ends included. The last is taken as interval.high itself, because the
  // computed step could miss it by rounding.
  for (int k = 0; k <= kMonotoneSamples + 1; ++k) {
    const double w = k == kMonotoneSamples + 1 ? interval.high
                                               : interval.low + (interval.high - interval.low) * k /
                                                                    (kMonotoneSamples + 1);
    ys[static_cast<std::size_t>(k)] = chain_.solve(w, x);
  }
  out.broken = false;
  // Clears both ends and gives them the same reason: once the middle fails, neither end bounds the
  // interval.
  const auto broken = [&](std::string_view why, std::string_view more) {
    out.broken = true;
    out.low.value.reset();
    out.low.why.assign(why).append(more);
    out.high.value.reset();
    out.high.why = out.low.why;
    return Course{};
  };
  // An end with no Y may take its neighbours with it, but the values with a
  // Y must be one stretch, and their Ys must run one way.
  std::size_t first = 0;
  // Trims the values without a Y from both ends. If none has a Y, the stretch is empty, the loop
  // below does nothing, and each end receives its own reason.
  while (first < ys.size() && !ys[first].ok())
    ++first;
  std::size_t last = ys.size();
  while (last > first && !ys[last - 1].ok())
    --last;
  int direction = 0;
  for (std::size_t k = first; k < last; ++k) {
    if (!ys[k].ok()) return broken("no Y for part of the interval: ", ys[k].why);
    // Equal neighbours set no direction, so 1, 2, 2, 3 counts as rising, while 1, 2, 1 is broken.
    if (k == first || ys[k].value == ys[k - 1].value) continue;
    const int step = ys[k].value > ys[k - 1].value ? 1 : -1;
    if (direction != 0 && step != direction)
      return broken("Y is not monotone over the interval", "");
    direction = step;
  }
  set_end(out.low, ys.front());
  set_end(out.high, ys.back());
  // A decreasing inversion turns the interval round.
  if (direction < 0) std::swap(out.low, out.high);
  return {direction, first == 0 && last == ys.size()};
}

// For an interval inside one that carry found whole: the direction is known, so two solutions
// replace the sampling. On failure it returns before touching `out`, and the caller can still use
// carry.
bool IntervalPredictor::carry_inside(const Interval& interval, std::span<const double> x,
                                     int direction, RawInterval& out) const {
  const DoubleResult low = chain_.solve(interval.low, x);
  const DoubleResult high = chain_.solve(interval.high, x);
  if (!low.ok() || !high.ok()) return false;
  out.broken = false;
  set_end(out.low, direction < 0 ? high : low);
  set_end(out.high, direction < 0 ? low : high);
  return true;
}

IntervalLevel IntervalPredictor::level(double level) const {
  // Degrees of freedom are the points less the rank, the same count that predict uses for the
  // residual deviation.
  return {level, t_quantile(level, fit_.point_count - fit_.rank)};
}

PredictionIntervals IntervalPredictor::operator()(std::span<const double> x, double level,
                                                  bool smearing) const {
  PredictionIntervals out;
  predict(x, this->level(level), smearing, out);
  return out;
}

void IntervalPredictor::predict(std::span<const double> x, const IntervalLevel& level, bool smear,
                                PredictionIntervals& out) const {
  // `out` may come from an earlier row, so every result is reset first; otherwise an early return
  // would leave old figures standing.
  out.level = level.level;
  out.fitted = out.standard_error_mean = out.standard_error_new = 0.0;
  out.confidence = out.prediction = Interval{};
  out.y = DoubleResult{};
  for (RawInterval* r : {&out.raw_confidence, &out.raw_prediction}) {
    for (RawEnd* end : {&r->low, &r->high}) {
      end->value.reset();
      end->why.clear();
    }
    r->broken = false;
  }
  out.smeared_mean.reset();
  out.smearing_why.clear();
  out.outside_variables.clear();
  out.outside_terms.clear();

  chain_.terms(x, out.terms);
  for (std::size_t v = 0; v < x.size() && v < variable_ranges_.size(); ++v)
    if (outside(x[v], variable_ranges_[v]))
      out.outside_variables.push_back(static_cast<int>(v) + 1);
  // Without terms there is no fitted value, and the intervals stay at their defaults.
  // Extrapolation is then judged by the raw variables alone.
  if (!out.terms.ok()) {
    out.extrapolated = !out.outside_variables.empty();
    return;
  }
  const std::vector<double>& terms = out.terms.values;
  for (std::size_t c = 0; c < terms.size() && c < term_ranges_.size(); ++c)
    if (outside(terms[c], term_ranges_[c])) out.outside_terms.push_back(static_cast<int>(c) + 1);
  out.extrapolated = !out.outside_variables.empty() || !out.outside_terms.empty();

  // x0' (X'X)^-1 x0, x0 the regressors of the row as the coefficients are
  // laid out (1 first for the intercept).
  const std::size_t first_term = fit_.zero_intercept ? 1 : 2;
  // With an intercept, j = 1 gives 1.0 and j = 2 the first term; without one, j = 1 is already the
  // first term.
  const auto x0 = [&](int j) {
    return static_cast<std::size_t>(j) < first_term
               ? 1.0
               : terms[static_cast<std::size_t>(j) - first_term];
  };
  out.fitted = chain_.linear_predictor(terms);
  double leverage = 0.0;
  for (int j = 1; j <= fit_.m; ++j) {
    double row = 0.0;
    for (int k = 1; k <= fit_.m; ++k)
      row += fit_.covariance(j, k) * x0(k);
    leverage += x0(j) * row;
  }
  const int df = fit_.point_count - fit_.rank;
  // No degrees of freedom make this not a number, which passes on into the standard errors and is
  // caught below before any interval is carried back.
  const double s =
      df > 0 ? std::sqrt(fit_.residual_sum / df) : std::numeric_limits<double>::quiet_NaN();
  // Rounding can push a leverage near 0 slightly below it, and its root would not be a number.
  // With s = 2 and a leverage of 0.25 the mean's error is 1 and a new point's about 2.24, the
  // extra 1 being the new point's own scatter.
  out.standard_error_mean = s * std::sqrt(std::max(leverage, 0.0));
  out.standard_error_new = s * std::sqrt(1.0 + std::max(leverage, 0.0));
  const double t = level.t;
  out.confidence = {out.fitted - t * out.standard_error_mean,
                    out.fitted + t * out.standard_error_mean};
  out.prediction = {out.fitted - t * out.standard_error_new,
                    out.fitted + t * out.standard_error_new};

  // Y itself needs no degrees of freedom, so it is solved before that test.
  out.y = chain_.solve(out.fitted, x);
  if (std::isnan(t) || std::isnan(s)) {
    for (RawEnd* end : {&out.raw_confidence.low, &out.raw_confidence.high, &out.raw_prediction.low,
                        &out.raw_prediction.high})
      end->why.assign("no degrees of freedom for an interval");
  } else {
    // The prediction interval goes first because it contains the confidence interval: if it
    // carries back whole, the inner one needs just its ends. Otherwise the inner one is sampled on
    // its own and may still succeed.
    const Course course = carry(out.prediction, x, out.raw_prediction);
    if (!course.whole || !carry_inside(out.confidence, x, course.direction, out.raw_confidence))
      carry(out.confidence, x, out.raw_confidence);
  }
  if (!smear) return;

  // Averages Y over the fitted value plus each residual, since inverting the fitted value alone
  // misses the mean when the formula is curved. For a natural log with fitted value 0 and
  // residuals 1 and -1, the mean is about 1.54 where the plain inverse gives 1.
  double sum = 0.0;
  for (const double e : fit_.residuals) {
    const DoubleResult r = chain_.solve(out.fitted + e, x);
    // One residual without a Y gives up the whole mean; averaging the rest would tilt it towards
    // those that can be solved.
    if (!r.ok()) {
      out.smearing_why.assign("no Y at a fitted value plus a residual: ").append(r.why);
      return;
    }
    sum += r.value;
  }
  if (!fit_.residuals.empty()) out.smeared_mean = sum / static_cast<double>(fit_.residuals.size());
}

}  // namespace tram
