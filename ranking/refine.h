#pragma once
// A ranked candidate refined in Y's own units: the same equation fitted by
// nonlinear least squares to the observed Y, starting from its linearised
// fit. The linearised fit minimises the errors of the transformed Y, which
// weighs the points unevenly in Y's units (a logarithm shrinks the large
// values' errors) and so biases the coefficients for the person's units;
// the refinement minimises sum (Y - f(X; b))^2 itself.
//
// The solver is Eigen's Levenberg-Marquardt (unsupported/Eigen/
// LevenbergMarquardt, the MINPACK method): the problems are dense and
// small (two to four coefficients, at most 32,767 points), Eigen is
// already the analysis library's dependency, and the start is close, so
// a trust-region method with automatic scaling of the coefficients
// converges in a few steps. A general solver framework (sparse
// problems, robust losses, automatic differentiation) would add a large
// install and nothing these problems use.
//
// The model is the candidate's raw form: Y = g^-1(a + sum b_k t_k(X)),
// g the dependent formula solved for Y (formula/double_reading.h), t_k
// the terms. The terms do not depend on the coefficients: they are read
// once at each point, in double; the Jacobian is the derivative of the
// inverse at the linear predictor (a central difference in one variable)
// times each term. Graph 11's c and graph 14's a stay as the ranking
// wrote them into the expressions.
//
// Only the points that the linearised fit predicts take part; a trial step
// that leaves a point without a value is refused (the solver takes a
// shorter one). The residual standard deviation is sqrt(SSE / (k - p)),
// k those points and p the coefficients, as the ranking's own.

#include <string>
#include <vector>

#include "formula/raw_equation.h"
#include "ranking/ranking.h"

namespace tram {

struct Refinement {
  // Empty when the refinement ran; else why it could not (too few points,
  // a column with no value in double).
  std::string failure;
  bool converged = false;  // the solver stopped on its tolerances
  int evaluations = 0;     // of the residuals (the Jacobians aside)
  int points = 0;          // k
  // As the fit lays them (intercept first); their standard errors from
  // the Jacobian at the solution, s^2 (J'J)^-1 (NaN where J'J is
  // singular).
  std::vector<double> coefficients;
  std::vector<double> standard_errors;
  double residual_standard_deviation = 0.0;  // NaN when k <= p
  RawEquation equation;                      // with the refined coefficients

  bool ok() const { return failure.empty(); }
};

// `data` must be the data the candidate was ranked on.
Refinement refine_candidate(const RankedCandidate& candidate, const RankingData& data);

}  // namespace tram
