#include "analysis/intervals.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/statistics.h"

namespace tram {

namespace {

// Values inside an interval at which the inversion is checked.
constexpr int kMonotoneSamples = 32;

Interval range_of(const std::vector<double>& values) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return low == values.end() ? Interval{} : Interval{*low, *high};
}

bool outside(double value, const Interval& range) {
  return value < range.low || value > range.high;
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
  for (int c = 1; c < columns.variable_count; ++c)
    term_ranges_.push_back(range_of(columns.columns[static_cast<std::size_t>(c)]));
}

RawInterval IntervalPredictor::carry(const Interval& interval, std::span<const double> x) const {
  // Y at both ends and at evenly spaced values between them.
  std::vector<DoubleResult> ys;
  for (int k = 0; k <= kMonotoneSamples + 1; ++k) {
    const double w = k == kMonotoneSamples + 1 ? interval.high
                                               : interval.low + (interval.high - interval.low) * k /
                                                                    (kMonotoneSamples + 1);
    ys.push_back(chain_.solve(w, x));
  }
  RawInterval out;
  const auto end = [](const DoubleResult& r) {
    return r.ok() ? RawEnd{r.value, ""} : RawEnd{std::nullopt, std::string(r.why)};
  };
  const auto broken = [&](const std::string& why) {
    out.low = out.high = RawEnd{std::nullopt, why};
    return out;
  };
  // An end with no Y may take its neighbours with it, but the values with a
  // Y must be one stretch, and their Ys must run one way.
  std::size_t first = 0;
  while (first < ys.size() && !ys[first].ok())
    ++first;
  std::size_t last = ys.size();
  while (last > first && !ys[last - 1].ok())
    --last;
  int direction = 0;
  for (std::size_t k = first; k < last; ++k) {
    if (!ys[k].ok()) return broken("no Y for part of the interval: " + std::string(ys[k].why));
    if (k == first || ys[k].value == ys[k - 1].value) continue;
    const int step = ys[k].value > ys[k - 1].value ? 1 : -1;
    if (direction != 0 && step != direction) return broken("Y is not monotone over the interval");
    direction = step;
  }
  out.low = end(ys.front());
  out.high = end(ys.back());
  // A decreasing inversion turns the interval round.
  if (direction < 0) std::swap(out.low, out.high);
  return out;
}

PredictionIntervals IntervalPredictor::operator()(std::span<const double> x, double level,
                                                  bool smearing) const {
  PredictionIntervals out;
  out.level = level;
  out.terms = chain_.terms(x);
  for (std::size_t v = 0; v < x.size() && v < variable_ranges_.size(); ++v)
    if (outside(x[v], variable_ranges_[v]))
      out.outside_variables.push_back(static_cast<int>(v) + 1);
  if (!out.terms.ok()) {
    out.extrapolated = !out.outside_variables.empty();
    return out;
  }
  const std::vector<double>& terms = out.terms.values;
  for (std::size_t c = 0; c < terms.size() && c < term_ranges_.size(); ++c)
    if (outside(terms[c], term_ranges_[c])) out.outside_terms.push_back(static_cast<int>(c) + 1);
  out.extrapolated = !out.outside_variables.empty() || !out.outside_terms.empty();

  // x0: the regressors of the row, as the coefficients are laid out.
  std::vector<double> x0;
  if (!fit_.zero_intercept) x0.push_back(1.0);
  x0.insert(x0.end(), terms.begin(), terms.end());
  out.fitted = chain_.linear_predictor(terms);
  double leverage = 0.0;
  for (int j = 1; j <= fit_.m; ++j)
    for (int k = 1; k <= fit_.m; ++k)
      leverage += x0[static_cast<std::size_t>(j) - 1] * fit_.covariance(j, k) *
                  x0[static_cast<std::size_t>(k) - 1];
  const int df = fit_.point_count - fit_.rank;
  const double s =
      df > 0 ? std::sqrt(fit_.residual_sum / df) : std::numeric_limits<double>::quiet_NaN();
  out.standard_error_mean = s * std::sqrt(std::max(leverage, 0.0));
  out.standard_error_new = s * std::sqrt(1.0 + std::max(leverage, 0.0));
  const double t = t_quantile(level, df);
  out.confidence = {out.fitted - t * out.standard_error_mean,
                    out.fitted + t * out.standard_error_mean};
  out.prediction = {out.fitted - t * out.standard_error_new,
                    out.fitted + t * out.standard_error_new};

  out.y = chain_.solve(out.fitted, x);
  if (std::isnan(t) || std::isnan(s)) {
    out.raw_confidence.low.why = out.raw_confidence.high.why = out.raw_prediction.low.why =
        out.raw_prediction.high.why = "no degrees of freedom for an interval";
  } else {
    out.raw_confidence = carry(out.confidence, x);
    out.raw_prediction = carry(out.prediction, x);
  }

  if (!smearing) return out;
  double sum = 0.0;
  for (const double e : fit_.residuals) {
    const DoubleResult r = chain_.solve(out.fitted + e, x);
    if (!r.ok()) {
      out.smearing_why = "no Y at a fitted value plus a residual: " + std::string(r.why);
      return out;
    }
    sum += r.value;
  }
  if (!fit_.residuals.empty()) out.smeared_mean = sum / static_cast<double>(fit_.residuals.size());
  return out;
}

}  // namespace tram
