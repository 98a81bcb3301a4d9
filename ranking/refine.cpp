/*
 * Refits a candidate by nonlinear least squares in Y's own units. refine_candidate reads the terms
 * at each point, drops the points its starting coefficients cannot predict and lays the others out
 * in a Problem. Residuals then serves the solver with residuals and a Jacobian, both through the
 * inverse of the dependent formula. The same functor is run once more at the solution, where the
 * deviation and standard errors are taken. Residuals holds references only, so the Problem must be
 * filled first and outlive it.
 */
#include "ranking/refine.h"

#include <cmath>
#include <limits>
#include <span>

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

namespace tram {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The points that take part, laid out for the solver: each point's
// variables (X(1)..X(n), then Y, which the inverse does not read), its
// terms and its observed Y.
struct Problem {
  int independent_count = 0;
  std::vector<std::vector<double>> variables;
  Eigen::MatrixXd terms;  // k x m: column 0 the intercept's 1, then the terms
  Eigen::VectorXd observed;
  DoubleFormula dependent{"", 0};
  // What an undefined prediction counts as: far above any residual the
  // data allow, so that the step that makes one is refused.
  double penalty = 0.0;
};

// The residuals Y - f(X; b) and their Jacobian, for Eigen's solver.
struct Residuals : Eigen::DenseFunctor<double> {
  // Inputs are the coefficients (columns of terms) and values are the points (rows); Eigen sizes
  // its work arrays from these two counts.
  Residuals(const Problem& problem, Eigen::VectorXd& w)
      : Eigen::DenseFunctor<double>(static_cast<int>(problem.terms.cols()),
                                    static_cast<int>(problem.terms.rows())),
        p(problem),
        linear(w) {}

  // Y at the linear predictor value w of point i, or NaN.
  double inverse(Eigen::Index i, double w) const {
    const DoubleResult r = p.dependent.solve(w, p.variables[static_cast<std::size_t>(i)]);
    return r.ok() ? r.value : kNaN;
  }

  int operator()(const InputType& b, ValueType& f) const {
    // Both callbacks are const yet write this shared vector through its reference, so one
    // Residuals cannot serve two threads at once.
    linear = p.terms * b;
    for (Eigen::Index i = 0; i < f.size(); ++i) {
      const double y = inverse(i, linear(i));
      f(i) = std::isfinite(y) ? p.observed(i) - y : p.penalty;
    }
    return 0;
  }

  // d(Y - f)/db_k = -(g^-1)'(w) t_k.
  int df(const InputType& b, JacobianType& jacobian) const {
    linear = p.terms * b;
    // The cube root of epsilon, about 6.1e-6, balances a central difference's truncation error
    // (growing as h^2) against its rounding error (growing as 1/h).
    static const double kStep = std::cbrt(std::numeric_limits<double>::epsilon());
    for (Eigen::Index i = 0; i < jacobian.rows(); ++i) {
      const double w = linear(i);
      // The step is relative for large w and absolute for small: w = 200 gives h of about 1.2e-3,
      // w = 0.01 gives 6.1e-6, so h never reaches 0.
      const double h = kStep * std::max(1.0, std::fabs(w));
      const double up = inverse(i, w + h);
      const double down = inverse(i, w - h);
      double slope = 0.0;
      if (std::isfinite(up) && std::isfinite(down)) {
        // With ln(Y) as the dependent the inverse is exp(w): at w = 0 the slope is 1 and the
        // point's row becomes minus its terms.
        slope = (up - down) / (2.0 * h);
      } else if (const double at = inverse(i, w); std::isfinite(at)) {
        // At the edge of the inverse's range only one side has a value, and a one-sided difference
        // replaces the central one. Where w itself has none the slope stays 0, so the point's row
        // is zero and does not steer the step.
        if (std::isfinite(up)) slope = (up - at) / h;
        if (std::isfinite(down)) slope = (at - down) / h;
      }
      jacobian.row(i) = -slope * p.terms.row(i);
    }
    return 0;
  }

  const Problem& p;
  Eigen::VectorXd& linear;  // the linear predictor at each point, reused
};

}  // namespace

Refinement refine_candidate(const RankedCandidate& candidate, const RankingData& data) {
  Refinement out;
  const int n = data.independent_count();
  const std::size_t m = candidate.term_formulas.size() + 1;
  const std::vector<double> start = starting_values(candidate);

  Problem problem;
  problem.independent_count = n;
  problem.dependent = DoubleFormula(candidate.dependent_formula, n);
  std::vector<DoubleFormula> terms;
  for (const std::string& t : candidate.term_formulas)
    terms.emplace_back(t, n);
  // Unless there is a double row for each single-precision one, all points are read from the
  // singles, so the two readings are never mixed.
  const bool wide = data.double_points.size() == data.points.size();
  std::vector<std::vector<double>> rows;
  std::vector<double> term_values;
  std::vector<double> ys;
  for (std::size_t i = 0; i < data.points.size(); ++i) {
    std::vector<double> point =
        wide ? data.double_points[i]
             : std::vector<double>(data.points[i].begin(), data.points[i].end());
    // The linearised fit's prediction decides whether the point takes part.
    double w = start[0];
    bool defined = true;
    // term_values is flat, m - 1 values for each kept point. A point that fails at a later term
    // has already pushed some, and the cut back to this mark keeps the following points aligned.
    const std::size_t first = term_values.size();
    for (std::size_t k = 0; k + 1 < m && defined; ++k) {
      const DoubleResult t = terms[k].evaluate(point);
      defined = t.ok();
      if (defined) {
        term_values.push_back(t.value);
        w += start[k + 1] * t.value;
      }
    }
    if (defined) defined = problem.dependent.solve(w, point).ok();
    if (!defined) {
      term_values.resize(first);
      continue;
    }
    ys.push_back(point.back());
    rows.push_back(std::move(point));
  }
  const auto k = static_cast<Eigen::Index>(ys.size());
  const auto columns = static_cast<Eigen::Index>(m);
  out.points = static_cast<int>(k);
  // As many points as coefficients is still accepted; the fit then runs, but leaves no degrees of
  // freedom for the deviation and the errors.
  if (k < columns) {
    out.failure = std::to_string(k) + " points with a prediction are too few for " +
                  std::to_string(m) + " coefficients";
    return out;
  }
  problem.variables = std::move(rows);
  problem.observed = Eigen::Map<const Eigen::VectorXd>(ys.data(), k);
  problem.terms.resize(k, columns);
  problem.terms.col(0).setOnes();
  // With m = 3, point 2 and column 1 read element 2 * 2 + 1 - 1 = 4, the first term of the third
  // kept point.
  for (Eigen::Index i = 0; i < k; ++i)
    for (Eigen::Index c = 1; c < columns; ++c)
      problem.terms(i, c) = term_values[static_cast<std::size_t>(i * (columns - 1) + c - 1)];
  // Starting from 1 keeps the penalty at 1e6 or more even when every Y is tiny or 0; a largest |Y|
  // of 250 makes it 2.5e8.
  double scale = 1.0;
  for (Eigen::Index i = 0; i < k; ++i)
    scale = std::max(scale, std::fabs(problem.observed(i)));
  problem.penalty = 1e6 * scale;

  Eigen::VectorXd linear(k);
  Residuals residuals(problem, linear);
  Eigen::LevenbergMarquardt<Residuals> solver(residuals);
  // Tight: the start is close and each evaluation is cheap.
  solver.setXtol(1e-12);
  solver.setFtol(1e-14);
  solver.setMaxfev(100 * static_cast<Eigen::Index>(m + 1));
  Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(start.data(), columns);
  const Eigen::LevenbergMarquardtSpace::Status status = solver.minimize(b);
  // Every status but these three counts as converged, so a stop because no further progress is
  // possible does too.
  out.converged = status != Eigen::LevenbergMarquardtSpace::TooManyFunctionEvaluation &&
                  status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters &&
                  status != Eigen::LevenbergMarquardtSpace::UserAsked;
  out.evaluations = static_cast<int>(solver.nfev());
  out.coefficients.assign(b.data(), b.data() + columns);

  Eigen::VectorXd f(k);
  // Evaluated afresh at the final coefficients, since the solver's last trial step may have been a
  // refused one.
  residuals(b, f);
  const double sse = f.squaredNorm();
  const double freedom = static_cast<double>(k - columns);
  out.residual_standard_deviation = freedom > 0.0 ? std::sqrt(sse / freedom) : kNaN;

  // (J'J)^-1 through the QR of J, its columns equilibrated.
  Eigen::MatrixXd jacobian(k, columns);
  residuals.df(b, jacobian);
  Eigen::VectorXd norms = jacobian.colwise().norm().transpose();
  // A zero column is divided by 1 instead of 0. It stays zero, the rank falls short and the
  // standard errors remain NaN.
  for (Eigen::Index c = 0; c < columns; ++c)
    if (!(norms(c) > 0.0)) norms(c) = 1.0;
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(jacobian *
                                                       norms.cwiseInverse().asDiagonal());
  out.standard_errors.assign(static_cast<std::size_t>(columns), kNaN);
  if (qr.rank() == columns && freedom > 0.0) {
    // With D the column norms and P the pivoting, J D^-1 P = QR, so the inverse of the scaled J'J
    // is P R^-1 R^-T P'. Dividing by norms(c) below undoes D: a lone column of norm 2 gives an
    // unscaled entry of 1 and an error of s / 2.
    const Eigen::MatrixXd r =
        qr.matrixR().topLeftCorner(columns, columns).triangularView<Eigen::Upper>();
    const Eigen::MatrixXd r_inverse =
        r.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(columns, columns));
    const Eigen::MatrixXd unscaled = qr.colsPermutation() * (r_inverse * r_inverse.transpose()) *
                                     qr.colsPermutation().transpose();
    const double variance = sse / freedom;
    for (Eigen::Index c = 0; c < columns; ++c)
      out.standard_errors[static_cast<std::size_t>(c)] =
          std::sqrt(variance * unscaled(c, c)) / norms(c);
  }

  RawEquationInput e;
  e.term_formulas = candidate.term_formulas;
  e.dependent_formula = candidate.dependent_formula;
  e.variables = data.variables;
  e.dependent = data.dependent;
  e.coefficients = out.coefficients;
  out.equation = raw_equation(e);
  return out;
}

}  // namespace tram
