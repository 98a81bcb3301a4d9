// The refinement in Y's own units against an independent computation: the
// least squares of Y = a exp(bX) solved by Gauss-Newton steps written out
// here, with the model's own derivatives.
#include "ranking/refine.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace tram {
namespace {

// Y = 17.71 exp(0.419 X) with additive noise: the errors of ln Y are then
// large where Y is small, and the linearised fit weighs those points most.
RankingData exponential_with_additive_noise() {
  std::mt19937 random(7);
  std::normal_distribution<double> normal(0.0, 4.0);
  RankingData d;
  d.variables = {"HOURS"};
  d.dependent = "CELLS";
  for (int i = 0; i < 40; ++i) {
    const double x = 0.3 * i;
    const double y = 17.71 * std::exp(0.419 * x) + normal(random);
    const auto xs = static_cast<float>(x);
    const auto ys = static_cast<float>(y);  // above 0 at every point, for ln(Y)
    d.points.push_back({xs, ys});
    d.double_points.push_back({xs, ys});
  }
  return d;
}

struct GaussNewton {
  double a = 0.0, b = 0.0;
  double se_a = 0.0, se_b = 0.0;
  double sd = 0.0;
};

// Minimises sum (y - a e^(bx))^2 from (a, b): each step solves the normal
// equations of the Jacobian [e^(bx), a x e^(bx)] by Cramer's rule.
GaussNewton gauss_newton(const RankingData& d, double a, double b) {
  GaussNewton g;
  double s11 = 0, s12 = 0, s22 = 0, sse = 0;
  for (int step = 0; step <= 30; ++step) {
    s11 = s12 = s22 = sse = 0;
    double g1 = 0, g2 = 0;
    for (const auto& p : d.double_points) {
      const double e = std::exp(b * p[0]);
      const double r = p[1] - a * e;
      const double j1 = e;
      const double j2 = a * p[0] * e;
      s11 += j1 * j1;
      s12 += j1 * j2;
      s22 += j2 * j2;
      g1 += j1 * r;
      g2 += j2 * r;
      sse += r * r;
    }
    if (step == 30) break;
    const double det = s11 * s22 - s12 * s12;
    a += (s22 * g1 - s12 * g2) / det;
    b += (s11 * g2 - s12 * g1) / det;
  }
  const double k = static_cast<double>(d.double_points.size());
  const double variance = sse / (k - 2);
  const double det = s11 * s22 - s12 * s12;
  g.a = a;
  g.b = b;
  g.se_a = std::sqrt(variance * s22 / det);
  g.se_b = std::sqrt(variance * s11 / det);
  g.sd = std::sqrt(variance);
  return g;
}

TEST(Refinement, AgreesWithGaussNewtonAndLowersTheRawDeviation) {
  const RankingData d = exponential_with_additive_noise();
  const Ranking r = rank_forms(d);
  const RankedCandidate* exponential = nullptr;
  for (const RankedCandidate& c : r.candidates)
    if (c.form.graph == 3) exponential = &c;
  ASSERT_NE(exponential, nullptr);

  const Refinement refined = refine_candidate(*exponential, d);
  ASSERT_TRUE(refined.ok()) << refined.failure;
  EXPECT_TRUE(refined.converged);
  EXPECT_EQ(refined.points, 40);
  ASSERT_EQ(refined.coefficients.size(), 2u);
  // The coefficients are ln(a) and b.
  const std::vector<double> start = starting_values(*exponential);
  const GaussNewton g = gauss_newton(d, std::exp(start[0]), start[1]);
  EXPECT_NEAR(std::exp(refined.coefficients[0]), g.a, 1e-6 * g.a);
  EXPECT_NEAR(refined.coefficients[1], g.b, 1e-6 * g.b);
  // Standard errors: of ln(a), SE(a)/a to first order.
  EXPECT_NEAR(refined.standard_errors[0], g.se_a / g.a, 1e-4 * g.se_a / g.a);
  EXPECT_NEAR(refined.standard_errors[1], g.se_b, 1e-4 * g.se_b);
  EXPECT_NEAR(refined.residual_standard_deviation, g.sd, 1e-9 * g.sd);

  // The linearised fit was biased in Y's units: the refined deviation is
  // clearly lower, and the coefficients moved.
  EXPECT_LT(refined.residual_standard_deviation,
            0.95 * exponential->raw.residual_standard_deviation);
  EXPECT_GT(std::fabs(refined.coefficients[1] - start[1]), 1e-3 * g.b);
  EXPECT_EQ(refined.equation.text.rfind("CELLS = ", 0), 0u) << refined.equation.text;
  EXPECT_NE(refined.equation.text.find("exp("), std::string::npos) << refined.equation.text;
}

// A form with points it cannot predict refines on the others; one with
// fewer such points than coefficients is refused with the reason.
TEST(Refinement, TakesOnlyThePointsThatArePredicted) {
  RankingData d;
  d.variables = {"X"};
  d.dependent = "Y";
  for (const double x : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
    const auto y = static_cast<float>(2.0 + 3.0 * x + 0.1 * std::sin(5 * x));
    d.points.push_back({static_cast<float>(x), y});
  }
  const Ranking r = rank_forms(d);
  for (const RankedCandidate& c : r.candidates) {
    SCOPED_TRACE(c.form.name);
    const Refinement refined = refine_candidate(c, d);
    if (!refined.ok()) {
      EXPECT_LT(refined.points, static_cast<int>(c.term_formulas.size()) + 1);
      EXPECT_NE(refined.failure.find("too few"), std::string::npos) << refined.failure;
      continue;
    }
    EXPECT_EQ(refined.points, c.raw.predicted);
    // Never worse than where it started (the solver refuses a step up).
    if (std::isfinite(c.raw.residual_standard_deviation)) {
      EXPECT_LE(refined.residual_standard_deviation,
                c.raw.residual_standard_deviation * (1 + 1e-9));
    }
  }
}

}  // namespace
}  // namespace tram
