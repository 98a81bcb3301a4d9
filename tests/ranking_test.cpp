#include "ranking/ranking.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tram {
namespace {

// Data drawn from Y = f(X) at evenly spaced X, with a relative noise of
// `noise` (normal, fixed seed), read as a CSV file would give them: the
// single of each value, and the double of the same text.
RankingData generated(const std::function<double(double)>& f, double from, double to,
                      double noise = 0.002, int points = 60) {
  std::mt19937 random(20240611);
  std::normal_distribution<double> normal(0.0, 1.0);
  RankingData d;
  d.variables = {"X"};
  d.dependent = "Y";
  for (int i = 0; i < points; ++i) {
    const double x = from + (to - from) * i / (points - 1);
    const double y = f(x) * (1.0 + noise * normal(random));
    const auto xs = static_cast<float>(x);
    const auto ys = static_cast<float>(y);
    d.points.push_back({xs, ys});
    d.double_points.push_back({xs, ys});
  }
  return d;
}

const RankedCandidate* by_graph(const Ranking& r, int graph) {
  for (const RankedCandidate& c : r.candidates)
    if (c.form.graph == graph) return &c;
  return nullptr;
}

struct Case {
  const char* what;
  std::function<double(double)> f;
  double from, to;
  int graph;         // the directory's graph the data come from
  const char* name;  // or the form's name, for a form of no graph
  // The generating coefficients in the fit's own layout (intercept first).
  std::vector<double> coefficients;
};

// Each directory form, a power law, an exponential and a quadratic: the
// generating form ranks first, with its coefficients within 2% (or 0.002
// where they are near 0) of the generating ones. The search constants of
// graphs 11 and 14 are checked too.
TEST(Ranking, TheGeneratingFormRanksFirst) {
  const double ln11 = std::log(1.1);
  const std::vector<Case> cases = {
      {"graph 1", [](double x) { return 1.0 / (0.1 - 1.0 / x); }, 11, 180, 1, "", {0.1, -1.0}},
      {"graph 2", [](double x) { return 1.0 / (0.1 + 1.0 / x); }, 1, 180, 2, "", {0.1, 1.0}},
      {"graph 3",
       [](double x) { return 80 / std::exp(1.0) * std::exp(x / 120); },
       0,
       180,
       3,
       "",
       {std::log(80 / std::exp(1.0)), 1.0 / 120}},
      {"graph 4",
       [](double x) { return 54 * std::exp(1.0) * std::exp(-x / 60); },
       0,
       180,
       4,
       "",
       {std::log(54 * std::exp(1.0)), -1.0 / 60}},
      {"graph 5",
       [](double x) { return 54 * std::pow(x / 60, 1.6); },
       5,
       170,
       5,
       "",
       {std::log(54.0) - 1.6 * std::log(60.0), 1.6}},
      {"graph 6",
       [](double x) { return 54 * std::pow(x / 60, -1.5); },
       10,
       180,
       6,
       "",
       {std::log(54.0) + 1.5 * std::log(60.0), -1.5}},
      {"graph 7",
       [](double x) { return -49.27 + 23.69 * std::log(x); },
       8,
       180,
       7,
       "",
       {-49.27, 23.69}},
      {"graph 8",
       [](double x) { return 31.31 - 10.45 * std::log(x); },
       2,
       180,
       8,
       "",
       {31.31, -10.45}},
      {"graph 9",
       [](double x) { return 10 * std::exp(15 / x); },
       10,
       180,
       9,
       "",
       {std::log(10.0), 15}},
      {"graph 10",
       [](double x) { return 80 * std::exp(-15 / x); },
       1,
       180,
       10,
       "",
       {std::log(80.0), -15}},
      {"graph 11",
       [](double x) { return 1.0 / (0.0125 + 0.0875 * std::exp(-0.1 * x)); },
       -60,
       180,
       11,
       "",
       {0.0125, 0.0875}},
      {"graph 12",
       [](double x) { return 10 + 2 * x - 0.01 * x * x; },
       0,
       180,
       12,
       "",
       {10, 2, -0.01}},
      {"graph 13",
       [](double x) { return 2 * std::pow(x, 1.6) * std::exp(-0.05 * x); },
       1,
       180,
       13,
       "",
       {std::log(2.0), 1.6, -0.05}},
      {"graph 14",
       [&](double x) { return 1.0 / (1.0 / 150 + std::pow(1.1, -0.5 * (x + 80))); },
       -60,
       80,
       14,
       "",
       {-0.5 * ln11 * 80, -0.5 * ln11}},
      {"power law",
       [](double x) { return 3 * std::pow(x, 0.7); },
       0.5,
       40,
       5,
       "",
       {std::log(3.0), 0.7}},
      {"exponential",
       [](double x) { return 17.71 * std::exp(0.419 * x); },
       0,
       12,
       3,
       "",
       {std::log(17.71), 0.419}},
      {"quadratic",
       [](double x) { return 3 + 0.5 * x + 0.2 * x * x; },
       -10,
       10,
       12,
       "",
       {3, 0.5, 0.2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Ranking r = rank_forms(generated(k.f, k.from, k.to));
    ASSERT_FALSE(r.candidates.empty());
    const RankedCandidate& first = r.candidates.front();
    const RankedCandidate* c = by_graph(r, k.graph);
    ASSERT_NE(c, nullptr);
    if (k.graph == 14 && first.form.graph == 11) {
      // Graphs 11 and 14 are one family of curves, 1/Y = a + b*exp(k*X),
      // made linear two ways: on such data either may lead, the other
      // within the noise of it.
      EXPECT_LT(c->raw.residual_standard_deviation, 1.05 * first.raw.residual_standard_deviation);
    } else {
      EXPECT_EQ(first.form.graph, k.graph)
          << "first: " << first.form.name << ", " << first.equation.text;
    }
    ASSERT_EQ(c->fit.coefficients.size(), k.coefficients.size()) << c->form.name;
    for (std::size_t j = 0; j < k.coefficients.size(); ++j) {
      const double want = k.coefficients[j];
      EXPECT_NEAR(c->fit.coefficients[j], want, std::max(0.02 * std::fabs(want), 0.002))
          << "coefficient " << j + 1 << " of " << c->equation.text;
    }
    EXPECT_TRUE(c->equation.solved) << c->equation.text;
    EXPECT_GT(c->raw.r_squared, 0.99);
  }
}

TEST(Ranking, SearchedConstantsAreNearTheGeneratingOnes) {
  const Ranking r11 = rank_forms(
      generated([](double x) { return 1.0 / (0.0125 + 0.0875 * std::exp(-0.1 * x)); }, -60, 180));
  const RankedCandidate* c = by_graph(r11, 11);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->form.terms.size(), 1u);
  // exp(X/c) with c = -10 is written exp(-X/10.0x).
  EXPECT_EQ(c->form.terms[0].rfind("exp(-X/", 0), 0u) << c->form.terms[0];
  EXPECT_NEAR(std::stod(c->form.terms[0].substr(7)), 10.0, 0.2) << c->form.terms[0];
  EXPECT_EQ(c->parameter_count, 3);

  const Ranking r14 = rank_forms(generated(
      [](double x) { return 1.0 / (1.0 / 150 + std::pow(1.1, -0.5 * (x + 80))); }, -60, 80));
  c = by_graph(r14, 14);
  ASSERT_NE(c, nullptr);
  // ln(1/Y - a) with a = 1/150.
  EXPECT_EQ(c->form.dependent.rfind("ln(1/Y - ", 0), 0u) << c->form.dependent;
  EXPECT_NEAR(std::stod(c->form.dependent.substr(9)), 1.0 / 150, 0.0003) << c->form.dependent;
}

// Graph 15 cannot be made linear: it is listed as skipped, never ranked.
TEST(Ranking, TheNonlinearisableFormIsSkipped) {
  const Ranking r = rank_forms(generated(
      [](double x) { return -400 * (std::exp(-0.05 * x) - std::exp(-0.025 * x)); }, 1, 180));
  EXPECT_EQ(by_graph(r, 15), nullptr);
  bool listed = false;
  for (const SkippedCandidate& s : r.skipped)
    listed = listed || (s.form.rfind("graph 15: ", 0) == 0 &&
                        s.reason.find("nonlinearizable") != std::string::npos);
  EXPECT_TRUE(listed);
  EXPECT_FALSE(r.candidates.empty());
}

// X at 0 and below: every candidate with ln(X) or 1/X is skipped with its
// reason, the others are ranked, the straight line first.
TEST(Ranking, UndefinedCandidatesAreSkippedWithTheirReason) {
  RankingData d = generated([](double x) { return 50 + 3 * x; }, -5, 5, 0.001, 41);
  d.places.clear();
  for (int i = 1; i <= 41; ++i)
    d.places.push_back("data.csv line " + std::to_string(i + 1));
  const Ranking r = rank_forms(d);
  int logarithms = 0;
  int reciprocals = 0;
  for (const SkippedCandidate& s : r.skipped) {
    if (s.reason.rfind("ln(X) is undefined at data.csv line 2 (X = -5, Y = ", 0) == 0) {
      EXPECT_NE(s.reason.find(": the logarithm of a value at or below 0"), std::string::npos)
          << s.reason;
      ++logarithms;
    }
    if (s.reason.rfind("1/X is undefined at data.csv line 22 (X = 0, Y = ", 0) == 0) {
      EXPECT_NE(s.reason.find("division by 0"), std::string::npos) << s.reason;
      ++reciprocals;
    }
    if (s.reason.rfind("sqrt(X) is undefined", 0) == 0) ++reciprocals;
  }
  // ln(X) in graphs 5/6, 7/8, 13 and the grid's five rows (two of them
  // the directory's); 1/X in graphs 1/2, 9/10 and the grid's other three;
  // sqrt(X) in five cells.
  EXPECT_EQ(logarithms, 6);
  EXPECT_EQ(reciprocals, 5 + 5);
  for (const RankedCandidate& c : r.candidates) {
    for (const std::string& t : c.form.terms) {
      EXPECT_EQ(t.find("ln(X)"), std::string::npos) << c.form.name;
      EXPECT_EQ(t.find("1/X"), std::string::npos) << c.form.name;
    }
  }
  ASSERT_FALSE(r.candidates.empty());
  EXPECT_EQ(r.candidates.front().form.name, "Y = a + b*X") << r.candidates.front().equation.text;
  EXPECT_EQ(r.candidates.front().rank, 1);
}

TEST(Ranking, RowsCarryTheirEquationFiguresAndModel) {
  const Ranking r =
      rank_forms(generated([](double x) { return 17.71 * std::exp(0.419 * x); }, 0, 12, 0.002, 13));
  const RankedCandidate& first = r.candidates.front();
  EXPECT_EQ(first.form.name, "graph 3: ln(Y) = ln(a)+bX     b>0");
  EXPECT_EQ(first.equation.text.rfind("Y = 17.", 0), 0u) << first.equation.text;
  EXPECT_NE(first.equation.text.find(" * exp(0.41"), std::string::npos) << first.equation.text;
  EXPECT_GT(first.fit.correlation_r, 0.999f);
  ASSERT_TRUE(first.coefficient_digits.has_value());
  EXPECT_GT(*first.coefficient_digits, 4.0);
  // Deviations rise down the table, apart from runs within 1%.
  for (std::size_t i = 1; i < r.candidates.size(); ++i) {
    EXPECT_EQ(r.candidates[i].rank, static_cast<int>(i) + 1);
  }
  // The raw model at the starting values gives the prediction chain's Y.
  const RawModel model(first, 1);
  const std::vector<double> start = starting_values(first);
  const double x = 6.0;
  const DoubleResult y = model(start, std::span<const double>(&x, 1));
  ASSERT_TRUE(y.ok());
  EXPECT_NEAR(y.value, std::exp(start[0] + start[1] * x), 1e-9 * y.value);
}

// Several variables: every combination while few, one variable at a time
// beyond the bound; the generating form is found either way.
TEST(Ranking, SeveralVariables) {
  RankingData d;
  d.variables = {"GIRTH", "HEIGHT"};
  d.dependent = "VOLUME";
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 5; ++j) {
      const double g = 8 + 2 * i;
      const double h = 60 + 5 * j;
      const double v = 0.0015 * std::pow(g, 2.0) * h * (1 + 0.001 * ((i * 7 + j * 3) % 5 - 2));
      d.points.push_back({static_cast<float>(g), static_cast<float>(h), static_cast<float>(v)});
    }
  }
  const Ranking all = rank_forms(d);
  EXPECT_FALSE(all.greedy);
  EXPECT_EQ(all.fits, 5u * 36u);
  ASSERT_FALSE(all.candidates.empty());
  EXPECT_EQ(all.candidates.front().form.name, "ln(VOLUME) = a + b1*ln(GIRTH) + b2*ln(HEIGHT)");

  RankingOptions few;
  few.exhaustive_limit = 100;
  const Ranking greedy = rank_forms(d, few);
  EXPECT_TRUE(greedy.greedy);
  EXPECT_LT(greedy.fits, all.fits);
  EXPECT_EQ(greedy.candidates.front().form.name, all.candidates.front().form.name);
  EXPECT_EQ(greedy.candidates.front().equation.text.rfind("VOLUME = 0.001", 0), 0u)
      << greedy.candidates.front().equation.text;
}

TEST(Ranking, RefusesDataItCannotRank) {
  RankingData d;
  d.variables = {"X"};
  d.dependent = "Y";
  EXPECT_THROW(rank_forms(d), std::invalid_argument);
  d.points = {{1.0f}};
  EXPECT_THROW(rank_forms(d), std::invalid_argument);
}

}  // namespace
}  // namespace tram
