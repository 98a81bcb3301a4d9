// The double-precision analysis of a fit: the second opinion against NIST's
// certified values, the diagnoses of each way the suite's own fit misleads
// (each cure tried), and predictions with intervals against the textbook
// formulas computed here.

#include <cmath>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "analysis/fit_analysis.h"
#include "host/batch_fit.h"
#include "host/forward_evaluator.h"
#include "host/project.h"
#include "host/session.h"

namespace tram {
namespace {

using Json = nlohmann::json;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + path);
  return out.str();
}

// A project's fit as the suite makes it, and the analysis beside it.
struct Fitted {
  Project project;
  Session session;
  SessionFit fit;
  DataSet data;
  FitAnalysis analysis;

  const Diagnosis* find(const std::string& code) const {
    for (const Diagnosis& d : analysis.diagnoses)
      if (d.code == code) return &d;
    return nullptr;
  }
  std::string codes() const {
    std::string out;
    for (const Diagnosis& d : analysis.diagnoses)
      out += d.code + ": " + d.message + " | " + d.cure + "\n";
    return out;
  }
};

std::unique_ptr<Fitted> fit_project(const Json& project, bool zero_intercept) {
  auto f = std::make_unique<Fitted>();
  f->project = parse_project(project.dump(), "test.json", [](const std::string& name) {
    return read_file(std::string(TRAM_TEST_DATA) + "/strd/" + name);
  });
  f->session = prepare_session(f->project, forward_evaluator(f->project.independent_count()));
  f->fit = fit_session(f->session, zero_intercept);
  f->data = analysis_data(f->project);
  const SharedBlock& b = f->session.block;
  const FitInput input{b.transformed_data, b.point_count, b.variable_count, zero_intercept};
  f->analysis = analyse_fit(f->data, input, f->fit.fit);
  return f;
}

// One variable x, Y y; `terms` the terms' expressions, `dependent` Y's.
Json project_of(const std::vector<std::string>& terms, const std::string& dependent) {
  Json columns = Json::array();
  for (const auto& t : terms)
    columns.push_back({{"label", t}, {"expression", t}});
  columns.push_back({{"label", dependent}, {"expression", dependent}});
  return {{"title", "TEST"}, {"variables", {"x"}}, {"dependent", "y"}, {"columns", columns}};
}

Json with_data(Json project, const std::vector<double>& x, const std::vector<double>& y) {
  Json rows = Json::array();
  for (std::size_t i = 0; i < x.size(); ++i)
    rows.push_back({x[i], y[i]});
  project["data"] = rows;
  return project;
}

[[maybe_unused]] double lre(double value, double reference) {
  return log_relative_error(value, reference, 15.0);
}

// A power of ten in a cure ("by 1E+03").
[[maybe_unused]] double factor_in(const std::string& text) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("by (1E[+-][0-9]+)"))) return 0.0;
  return std::stod(m[1]);
}

// Small deterministic noise, no larger than `size`.
[[maybe_unused]] double wobble(int i, double size) {
  return size * std::sin(1.7 * i + 0.3);
}

// ---- NIST's certified sets, and the quintics with exact data ----

struct ReferenceCase {
  const char* name;
  std::vector<std::string> terms;
  bool zero_intercept;
  bool data_file;  // from tests/data/strd, else Wampler's generated data
  std::vector<double> b;
};

class Reference : public ::testing::TestWithParam<ReferenceCase> {};

std::vector<double> wampler_coefficients(int which) {
  return which == 1 ? std::vector<double>{1, 1, 1, 1, 1, 1}
                    : std::vector<double>{1, 0.1, 0.01, 0.001, 1e-4, 1e-5};
}

TEST_P(Reference, DoubleSolutionMeetsTheCertifiedValuesAndDigitsAreMeasuredRight) {
  const ReferenceCase& c = GetParam();
  Json project = project_of(c.terms, "y");
  Json certified;
  std::vector<double> b = c.b;
  if (c.data_file) {
    certified = Json::parse(read_file(std::string(TRAM_TEST_DATA) + "/strd/certified.json"))[c.name];
    project["data_file"] = std::string(c.name) + ".csv";
    b = certified["b"].get<std::vector<double>>();
  } else {
    std::vector<double> x, y;
    for (int i = 0; i <= 20; ++i) {
      double sum = 0.0;
      for (int k = 5; k >= 0; --k)
        sum = sum * i + b[static_cast<std::size_t>(k)];
      x.push_back(i);
      y.push_back(sum);
    }
    project = with_data(project, x, y);
  }
  const auto f = fit_project(project, c.zero_intercept);
  const FitAnalysis& a = f->analysis;
  ASSERT_TRUE(a.has_second_opinion());
  ASSERT_TRUE(a.fit.full_rank());
  ASSERT_EQ(a.fit.coefficients.size(), b.size());

  for (std::size_t j = 0; j < b.size(); ++j) {
    // Wampler's exact data leave the double solution its condition's digits.
    EXPECT_GE(lre(a.fit.coefficients[j], b[j]), c.data_file ? 9.0 : 8.0) << c.name << " b" << j;
    if (c.data_file) {
      EXPECT_GE(lre(a.statistics.coefficients[j].standard_error, certified["sd"][j].get<double>()),
                9.0)
          << c.name << " sd" << j;
    }
  }
  if (c.data_file) {
    EXPECT_GE(lre(a.statistics.residual_standard_error, certified["rsd"].get<double>()), 9.0);
    EXPECT_GE(lre(a.statistics.r_squared, certified["r2"].get<double>()), 9.0);
  }

  // The suite's own coefficients: the digits reported against the double
  // solution are those measured against the certified values.
  ASSERT_TRUE(f->fit.solved() || f->fit.fit.status == FitStatus::kRAboveOne) << c.name;
  const Digits& d = a.coefficient_digits;
  ASSERT_EQ(d.each.size(), b.size());
  double measured_least = 15.0;
  for (std::size_t j = 0; j < b.size(); ++j) {
    const double measured = lre(static_cast<double>(f->fit.fit.coefficients[j]), b[j]);
    measured_least = std::min(measured_least, measured);
    EXPECT_NEAR(d.each[j], measured, 0.5) << c.name << " b" << j;
  }
  EXPECT_NEAR(d.least, measured_least, 0.5) << c.name;
  const bool warned = f->find("lost_digits") != nullptr;
  if (measured_least < 3.0) {
    EXPECT_TRUE(warned) << c.name << "\n" << f->codes();
  }
  if (measured_least >= 5.0) {
    EXPECT_FALSE(warned) << c.name << "\n" << f->codes();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, Reference,
    ::testing::Values(ReferenceCase{"norris", {"x"}, false, true, {}},
                      ReferenceCase{"pontius", {"x", "x^2"}, false, true, {}},
                      ReferenceCase{"noint1", {"x"}, true, true, {}},
                      ReferenceCase{"noint2", {"x"}, true, true, {}},
                      ReferenceCase{"wampler1",
                                    {"x", "x^2", "x^3", "x^4", "x^5"},
                                    false,
                                    false,
                                    wampler_coefficients(1)},
                      ReferenceCase{"wampler2",
                                    {"x", "x^2", "x^3", "x^4", "x^5"},
                                    false,
                                    false,
                                    wampler_coefficients(2)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- the diagnoses, each cure tried ----

// x = first, first + step, ... (n values); y = a + b (x - centre) + noise.
struct Line {
  int n;
  double first;
  double step;
  double a;
  double b;
  double centre;
  double noise;
};

Json line_data(Json project, const Line& l) {
  std::vector<double> x, y;
  for (int i = 0; i < l.n; ++i) {
    x.push_back(l.first + l.step * i);
    y.push_back(l.a + l.b * (x.back() - l.centre) + wobble(i, l.noise));
  }
  return with_data(std::move(project), x, y);
}

TEST(Diagnosis, SmallYDistortsTheModulesRAndTheFactorMendsIt) {
  const Line small{10, 1, 1, 1e-6, 2e-6, 0, 2e-9};
  const auto f = fit_project(line_data(project_of({"x"}, "y"), small), false);
  ASSERT_TRUE(f->fit.solved());
  const Diagnosis* d = f->find("r_distorted");
  ASSERT_NE(d, nullptr) << f->codes();
  EXPECT_LT(f->fit.fit.correlation_r, 0.1f);
  EXPECT_GT(f->analysis.fit.r, 0.99999);
  EXPECT_NE(d->message.find(std::to_string(f->fit.fit.correlation_r).substr(0, 5)), std::string::npos)
      << d->message;
  const double factor = factor_in(d->cure);
  ASSERT_GT(factor, 1.0) << d->cure;

  Json project = project_of({"x"}, "y");
  project["columns"][1]["expression"] = "y * " + std::to_string(factor);
  const auto mended = fit_project(line_data(project, small), false);
  EXPECT_EQ(mended->find("r_distorted"), nullptr) << mended->codes();
  EXPECT_NEAR(mended->fit.fit.correlation_r, mended->analysis.fit.r, 1e-5);
}

TEST(Diagnosis, SmallXRefusedAsAZeroPivotIsTheThresholdsAndTheFactorMendsIt) {
  const Line tiny{10, 1e-6, 1e-6, 2, 3e5, 0, 0.01};
  const auto f = fit_project(line_data(project_of({"x"}, "y"), tiny), false);
  ASSERT_EQ(f->fit.fit.status, FitStatus::kZeroPivot);
  ASSERT_TRUE(f->analysis.fit.full_rank());
  const Diagnosis* d = f->find("zero_pivot_scale");
  ASSERT_NE(d, nullptr) << f->codes();
  EXPECT_NE(d->cure.find("column 1 (\"x\")"), std::string::npos) << d->cure;
  const double factor = factor_in(d->cure);
  ASSERT_GT(factor, 1.0) << d->cure;

  Json project = project_of({"x"}, "y");
  project["columns"][0]["expression"] = "x * " + std::to_string(factor);
  const auto mended = fit_project(line_data(project, tiny), false);
  ASSERT_TRUE(mended->fit.solved()) << mended->codes();
  EXPECT_GE(mended->analysis.coefficient_digits.least, 4.0);
}

TEST(Diagnosis, RAboveOneFromRoundingLeavesTheCoefficientsUsable) {
  // An exact line: R rounds past 1 in single precision.
  const Line exact{13, 1, 0.8, 0.9, 1.73, 0, 0};
  const auto f = fit_project(line_data(project_of({"x"}, "y"), exact), false);
  ASSERT_EQ(f->fit.fit.status, FitStatus::kRAboveOne);
  EXPECT_GT(f->fit.fit.correlation_r, 1.0f);
  EXPECT_LE(f->analysis.fit.r, 1.0);
  EXPECT_GE(f->analysis.coefficient_digits.least, 5.0);
  const Diagnosis* d = f->find("r_above_one_rounding");
  ASSERT_NE(d, nullptr) << f->codes();
  EXPECT_NE(d->message.find("the coefficients are usable"), std::string::npos) << d->message;
  EXPECT_EQ(f->analysis.diagnoses.size(), 1u) << f->codes();
}

TEST(Diagnosis, RAboveOneWithLostDigitsDoesNotCallTheCoefficientsUsable) {
  const auto f =
      fit_project(line_data(project_of({"x"}, "y"), {10, 1e4 + 1, 1, 3, 2, 1e4, 1}), false);
  ASSERT_EQ(f->fit.fit.status, FitStatus::kRAboveOne);
  ASSERT_NE(f->find("lost_digits"), nullptr) << f->codes();
  const Diagnosis* d = f->find("r_above_one_rounding");
  ASSERT_NE(d, nullptr) << f->codes();
  EXPECT_EQ(d->message.find("usable"), std::string::npos) << d->message;
}

TEST(Diagnosis, IdenticalColumnsAreNamedAsDependent) {
  Json project = project_of({"x"}, "y");
  project["columns"].insert(project["columns"].begin() + 1, Json{{"label", "x again"}, {"expression", "x"}});
  const auto f = fit_project(line_data(project, {8, 1, 1, 3, 2, 0, 0.1}), false);
  EXPECT_EQ(f->fit.fit.status, FitStatus::kZeroPivot);
  EXPECT_EQ(f->analysis.fit.rank, 2);
  EXPECT_EQ(f->analysis.fit.dependent, (std::vector<int>{2, 3}));
  ASSERT_FALSE(f->analysis.diagnoses.empty());
  const Diagnosis& d = f->analysis.diagnoses.front();
  EXPECT_EQ(d.code, "rank_deficient");
  EXPECT_NE(d.message.find("column 1 (\"x\") and column 2 (\"x again\")"), std::string::npos)
      << d.message;
  EXPECT_EQ(f->find("zero_pivot_scale"), nullptr);
}

// The line offset by 10^7: the digits lost, where they lie against the
// standard error, and the cure that gives them back.
struct OffsetCase {
  const char* name;
  Line line;
  const char* term;
  const char* cure;   // a part of the cure
  bool well_inside;   // the error well inside the standard error
  const char* mended_term;  // the cure applied (nullptr: the data's own cure)
};

class Offset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(Offset, LostDigitsAreReportedWithTheirCure) {
  const OffsetCase& c = GetParam();
  const auto f = fit_project(line_data(project_of({c.term}, "y"), c.line), false);
  ASSERT_TRUE(f->analysis.fit.full_rank());
  const Diagnosis* d = f->find("lost_digits");
  ASSERT_NE(d, nullptr) << f->codes();
  EXPECT_LT(f->analysis.coefficient_digits.least, 3.0);
  EXPECT_NE(d->cure.find(c.cure), std::string::npos) << d->cure;
  EXPECT_EQ(d->message.find("well inside") != std::string::npos, c.well_inside) << d->message;

  // The cure applied: centring in the formula, or the offset taken out of the data.
  Line mended_line = c.line;
  const char* term = c.mended_term;
  if (term == nullptr) {
    mended_line.first -= 1e7;
    mended_line.centre -= 1e7;
    term = "x";
  }
  const auto mended = fit_project(line_data(project_of({term}, "y"), mended_line), false);
  EXPECT_EQ(mended->find("lost_digits"), nullptr) << mended->codes();
  EXPECT_GE(mended->analysis.coefficient_digits.least, 5.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Offset,
    ::testing::Values(
        OffsetCase{"plain", {10, 1e7 + 1, 1, 3, 2, 1e7, 0.1}, "x", "centre column 1 (\"x\") by subtracting 1E+07",
                   false, "x - 10000000"},
        OffsetCase{"offset_1e4_noisy", {10, 1e4 + 1, 1, 3, 2, 1e4, 100}, "x", "centre column 1", true,
                   "x - 10000"},
        OffsetCase{"centred_in_the_formula", {10, 1e7 + 0.37, 0.37, 1, 2, 1e7, 0.01}, "x - 10000000",
                   "lost its digits as the data were read", false, nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tram
