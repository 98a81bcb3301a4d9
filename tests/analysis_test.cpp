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

// The stream is tested once, after the copy: a file that could not be opened has left `in` failed
// since its constructor. An empty file sets the fail bit only on `out`, so it comes back as an
// empty string instead of throwing.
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

  // The first diagnosis with this code, or null when there is none. The pointer leads into
  // analysis.diagnoses, so it is good only while this object lives and that vector is left alone.
  const Diagnosis* find(const std::string& code) const {
    for (const Diagnosis& d : analysis.diagnoses)
      if (d.code == code) return &d;
    return nullptr;
  }
  // One line per diagnosis, streamed into failing assertions so that the log shows what was
  // diagnosed instead.
  std::string codes() const {
    std::string out;
    for (const Diagnosis& d : analysis.diagnoses)
      out += d.code + ": " + d.message + " | " + d.cure + "\n";
    return out;
  }
};

// The order of the steps matters: the session is prepared from the project, the suite's
// single-precision fit runs on the session's block, and the analysis then compares that fit with
// its own double-precision data. `zero_intercept` has to reach both the fit and the analysis, or
// their coefficients would not correspond.
std::unique_ptr<Fitted> fit_project(const Json& project, bool zero_intercept) {
  auto f = std::make_unique<Fitted>();
  // The callback looks a named data file up in the strd directory of the test data; read_file
  // throws when it is missing.
  f->project = parse_project(project.dump(), "test.json", [](const std::string& name) {
    return read_file(std::string(TRAM_TEST_DATA) + "/strd/" + name);
  });
  f->session = prepare_session(f->project, forward_evaluator(f->project.independent_count()));
  f->fit = fit_session(f->session, zero_intercept);
  f->data = analysis_data(f->project);
  const SharedBlock& b = f->session.block;
  // FitInput keeps a reference to transformed_data, not a copy, so the block must outlive it; here
  // it belongs to *f.
  const FitInput input{b.transformed_data, b.point_count, b.variable_count, zero_intercept};
  f->analysis = analyse_fit(f->data, input, f->fit.fit);
  return f;
}

// One variable x, Y y; `terms` the terms' expressions, `dependent` Y's.
Json project_of(const std::vector<std::string>& terms, const std::string& dependent) {
  // Y goes in last, as the fit expects its dependent column. With one term, columns[0] in the JSON
  // is x and columns[1] is Y, which is how tests below replace an expression. The result has no
  // data yet: the caller adds "data" or "data_file".
  Json columns = Json::array();
  for (const auto& t : terms)
    columns.push_back({{"label", t}, {"expression", t}});
  columns.push_back({{"label", dependent}, {"expression", dependent}});
  return {{"title", "TEST"}, {"variables", {"x"}}, {"dependent", "y"}, {"columns", columns}};
}

// The project is taken by value, so the caller's own stays without data. x sets the number of
// rows, and y must be at least as long.
Json with_data(Json project, const std::vector<double>& x, const std::vector<double>& y) {
  Json rows = Json::array();
  for (std::size_t i = 0; i < x.size(); ++i)
    rows.push_back({x[i], y[i]});
  project["data"] = rows;
  return project;
}

// Roughly the number of correct significant digits: a relative error of 1E-09 scores about 9, and
// a larger result means closer agreement.
[[maybe_unused]] double lre(double value, double reference) {
  return log_relative_error(value, reference, 15.0);
}

// A power of ten in a cure ("by 1E+03").
[[maybe_unused]] double factor_in(const std::string& text) {
  // Text without a factor gives 0.0, so a caller's check that the factor is above 1 fails and
  // prints the cure, where std::stod would have thrown. "by 1E+03" gives 1000.
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("by (1E[+-][0-9]+)"))) return 0.0;
  return std::stod(m[1]);
}

// Small deterministic noise, no larger than `size`.
[[maybe_unused]] double wobble(int i, double size) {
  // The sine stays within -1..1, which bounds the noise; size 0 gives an exact line. The value
  // depends on i and size alone, so each run sees the same data. For example, wobble(0, 0.1) is
  // about 0.03.
  return size * std::sin(1.7 * i + 0.3);
}

// ---- NIST's certified sets, and the quintics with exact data ----

struct ReferenceCase {
  // Also the parameter's name in the test list, so letters, digits and underscores only; for a
  // data-file case it is the key in certified.json and the stem of the CSV file as well.
  const char* name;
  std::vector<std::string> terms;
  bool zero_intercept;
  bool data_file;  // from tests/data/strd, else Wampler's generated data
  // In order of rising power. Generated cases use it both to make y and as the expected answer;
  // data-file cases leave it empty and take theirs from certified.json.
  std::vector<double> b;
};

class Reference : public ::testing::TestWithParam<ReferenceCase> {};

std::vector<double> wampler_coefficients(int which) {
  return which == 1 ? std::vector<double>{1, 1, 1, 1, 1, 1}
                    : std::vector<double>{1, 0.1, 0.01, 0.001, 1e-4, 1e-5};
}

// Two comparisons in turn: the double-precision solution against the reference values, then the
// digits reported for the suite's single-precision coefficients against the digits measured here
// from the same references.
TEST_P(Reference, DoubleSolutionMeetsTheCertifiedValuesAndDigitsAreMeasuredRight) {
  const ReferenceCase& c = GetParam();
  Json project = project_of(c.terms, "y");
  Json certified;
  std::vector<double> b = c.b;
  if (c.data_file) {
    certified =
        Json::parse(read_file(std::string(TRAM_TEST_DATA) + "/strd/certified.json"))[c.name];
    project["data_file"] = std::string(c.name) + ".csv";
    b = certified["b"].get<std::vector<double>>();
  } else {
    std::vector<double> x, y;
    // Horner's rule from the fifth power down. With six coefficients of 1 and i = 2 the sum runs
    // 1, 3, 7, 15, 31, 63. In that set the largest y, at i = 20, is 3368421, so the data are whole
    // numbers a double holds exactly.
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

  // Index 0 is the intercept, except in the zero-intercept cases, where it is the factor of x.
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
  // A fit that ended in kRAboveOne still has coefficients to measure, so the check above lets it
  // through. After kZeroPivot the coefficients are empty and the indexing below would run past
  // them.
  const Digits& d = a.coefficient_digits;
  ASSERT_EQ(d.each.size(), b.size());
  double measured_least = 15.0;
  for (std::size_t j = 0; j < b.size(); ++j) {
    const double measured = lre(static_cast<double>(f->fit.fit.coefficients[j]), b[j]);
    measured_least = std::min(measured_least, measured);
    // The reported digits take the double solution as reference, the measured ones the certified
    // values. Those two agree to at least 8 digits, more than single precision carries, so the two
    // counts should differ by only a fraction of a digit.
    EXPECT_NEAR(d.each[j], measured, 0.5) << c.name << " b" << j;
  }
  EXPECT_NEAR(d.least, measured_least, 0.5) << c.name;
  // The warning is required below 3 digits and forbidden from 5 up. In between, say at 4, either
  // answer passes, so the test does not pin the exact threshold.
  const bool warned = f->find("lost_digits") != nullptr;
  if (measured_least < 3.0) {
    EXPECT_TRUE(warned) << c.name << "\n" << f->codes();
  }
  if (measured_least >= 5.0) {
    EXPECT_FALSE(warned) << c.name << "\n" << f->codes();
  }
}

// The last flag tells certified files from generated data. The two sets fitted through the origin
// have a single coefficient, the other certified sets one more than they have terms.
INSTANTIATE_TEST_SUITE_P(
    Sets, Reference,
    ::testing::Values(
        ReferenceCase{"norris", {"x"}, false, true, {}},
        ReferenceCase{"pontius", {"x", "x^2"}, false, true, {}},
        ReferenceCase{"noint1", {"x"}, true, true, {}},
        ReferenceCase{"noint2", {"x"}, true, true, {}},
        ReferenceCase{
            "wampler1", {"x", "x^2", "x^3", "x^4", "x^5"}, false, false, wampler_coefficients(1)},
        ReferenceCase{
            "wampler2", {"x", "x^2", "x^3", "x^4", "x^5"}, false, false, wampler_coefficients(2)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- the diagnoses, each cure tried ----

// x = first, first + step, ... (n values); y = a + b (x - centre) + noise.
struct Line {
  // Cases fill this by position, so the order of the fields is part of each case below.
  int n;
  double first;
  double step;
  double a;
  double b;
  double centre;
  double noise;
};

// For {13, 1, 0.8, 0.9, 1.73, 0, 0} the third point has x = 1 + 0.8 * 2 = 2.6 and y = 0.9 + 1.73 *
// 2.6 = 5.398.
Json line_data(Json project, const Line& l) {
  std::vector<double> x, y;
  for (int i = 0; i < l.n; ++i) {
    // Computed from i rather than by adding the step repeatedly, so rounding does not build up
    // along the line.
    x.push_back(l.first + l.step * i);
    // `a` is the level of y at the centre, not at x = 0. With a centre of 1E+07 y stays small,
    // although the intercept of the fitted equation is near -2E+07 for a slope of 2.
    y.push_back(l.a + l.b * (x.back() - l.centre) + wobble(i, l.noise));
  }
  return with_data(std::move(project), x, y);
}

// The squared deviations of y sum to about 4E-12 * 82.5 = 3.3E-10, far below the 1E-07 that
// kTotalSumGuard adds to the divisor. R therefore comes out near sqrt(0.0033), about 0.057, on
// data that lie almost exactly on a line.
TEST(Diagnosis, SmallYDistortsTheModulesRAndTheFactorMendsIt) {
  const Line small{10, 1, 1, 1e-6, 2e-6, 0, 2e-9};
  const auto f = fit_project(line_data(project_of({"x"}, "y"), small), false);
  ASSERT_TRUE(f->fit.solved());
  const Diagnosis* d = f->find("r_distorted");
  ASSERT_NE(d, nullptr) << f->codes();
  EXPECT_LT(f->fit.fit.correlation_r, 0.1f);
  EXPECT_GT(f->analysis.fit.r, 0.99999);
  // The message has to quote the distorted R itself, here to three decimals.
  EXPECT_NE(d->message.find(std::to_string(f->fit.fit.correlation_r).substr(0, 5)),
            std::string::npos)
      << d->message;
  const double factor = factor_in(d->cure);
  ASSERT_GT(factor, 1.0) << d->cure;

  Json project = project_of({"x"}, "y");
  // Multiplying y by F multiplies both sums by F squared while the guard stays at 1E-07, so a
  // large enough factor makes the guard negligible. std::to_string writes plain decimals, as in
  // "1000.000000".
  project["columns"][1]["expression"] = "y * " + std::to_string(factor);
  const auto mended = fit_project(line_data(project, small), false);
  EXPECT_EQ(mended->find("r_distorted"), nullptr) << mended->codes();
  EXPECT_NEAR(mended->fit.fit.correlation_r, mended->analysis.fit.r, 1e-5);
}

// After the intercept's column is eliminated, the pivot left for x is its centred sum of squares,
// about 82.5 * 1E-12. That is far below kPivotThreshold, although x varies and the equations have
// a solution.
TEST(Diagnosis, SmallXRefusedAsAZeroPivotIsTheThresholdsAndTheFactorMendsIt) {
  const Line tiny{10, 1e-6, 1e-6, 2, 3e5, 0, 0.01};
  const auto f = fit_project(line_data(project_of({"x"}, "y"), tiny), false);
  ASSERT_EQ(f->fit.fit.status, FitStatus::kZeroPivot);
  // Full rank in double precision shows that the refusal comes from the scale of x and not from
  // dependent columns.
  ASSERT_TRUE(f->analysis.fit.full_rank());
  const Diagnosis* d = f->find("zero_pivot_scale");
  ASSERT_NE(d, nullptr) << f->codes();
  EXPECT_NE(d->cure.find("column 1 (\"x\")"), std::string::npos) << d->cure;
  const double factor = factor_in(d->cure);
  ASSERT_GT(factor, 1.0) << d->cure;

  Json project = project_of({"x"}, "y");
  // The pivot grows with the square of the factor, so it takes more than about 1100 to lift
  // 8.25E-11 above 0.0001.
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
  // kRAboveOne also covers an R that is not a number. This comparison would be false for one, so
  // it shows that R really passed 1.
  EXPECT_GT(f->fit.fit.correlation_r, 1.0f);
  EXPECT_LE(f->analysis.fit.r, 1.0);
  EXPECT_GE(f->analysis.coefficient_digits.least, 5.0);
  const Diagnosis* d = f->find("r_above_one_rounding");
  ASSERT_NE(d, nullptr) << f->codes();
  EXPECT_NE(d->message.find("the coefficients are usable"), std::string::npos) << d->message;
  // The rounding of R must be the sole finding: an added warning about lost digits would
  // contradict the message that the coefficients are usable.
  EXPECT_EQ(f->analysis.diagnoses.size(), 1u) << f->codes();
}

// x squared is near 1E+08, where neighbouring single-precision values lie 8 apart, while the
// centred sum of squares that determines the slope is only 82.5. The rounded products therefore
// damage the coefficients as well as R.
TEST(Diagnosis, RAboveOneWithLostDigitsDoesNotCallTheCoefficientsUsable) {
  const auto f =
      fit_project(line_data(project_of({"x"}, "y"), {10, 1e4 + 1, 1, 3, 2, 1e4, 1}), false);
  ASSERT_EQ(f->fit.fit.status, FitStatus::kRAboveOne);
  // Without this the test would prove nothing: the message may leave out "usable" only because
  // digits were lost.
  ASSERT_NE(f->find("lost_digits"), nullptr) << f->codes();
  const Diagnosis* d = f->find("r_above_one_rounding");
  ASSERT_NE(d, nullptr) << f->codes();
  EXPECT_EQ(d->message.find("usable"), std::string::npos) << d->message;
}

TEST(Diagnosis, IdenticalColumnsAreNamedAsDependent) {
  Json project = project_of({"x"}, "y");
  // The copy goes between x and Y, since the last column must stay the dependent one.
  project["columns"].insert(project["columns"].begin() + 1,
                            Json{{"label", "x again"}, {"expression", "x"}});
  const auto f = fit_project(line_data(project, {8, 1, 1, 3, 2, 0, 0.1}), false);
  // Equal columns give equal products, so two rows of the normal equations match exactly and the
  // fit stops at has_identical_rows, before any elimination.
  EXPECT_EQ(f->fit.fit.status, FitStatus::kZeroPivot);
  EXPECT_EQ(f->analysis.fit.rank, 2);
  // These are coefficient numbers, counted from 1 with the intercept first: coefficients 2 and 3
  // belong to columns 1 and 2, the numbers the message uses. The rank of 2 is out of three
  // coefficients.
  EXPECT_EQ(f->analysis.fit.dependent, (std::vector<int>{2, 3}));
  ASSERT_FALSE(f->analysis.diagnoses.empty());
  const Diagnosis& d = f->analysis.diagnoses.front();
  EXPECT_EQ(d.code, "rank_deficient");
  EXPECT_NE(d.message.find("column 1 (\"x\") and column 2 (\"x again\")"), std::string::npos)
      << d.message;
  // Scaling cannot separate equal columns, so the diagnosis that offers a factor must stay away.
  EXPECT_EQ(f->find("zero_pivot_scale"), nullptr);
  // Index 1 is coefficient 2, one of the dependent pair, which has no standard error of its own.
  EXPECT_TRUE(std::isnan(f->analysis.statistics.coefficients[1].standard_error));
}

// The line offset by 10^7: the digits lost, where they lie against the
// standard error, and the cure that gives them back.
struct OffsetCase {
  const char* name;
  Line line;
  const char* term;
  const char* cure;         // a part of the cure
  bool well_inside;         // the error well inside the standard error
  const char* mended_term;  // the cure applied (nullptr: the data's own cure)
};

class Offset : public ::testing::TestWithParam<OffsetCase> {};

// First the digits must be reported lost along with the expected cure; then that cure is applied
// to the same line and has to bring back at least 5 digits.
TEST_P(Offset, LostDigitsAreReportedWithTheirCure) {
  const OffsetCase& c = GetParam();
  const auto f = fit_project(line_data(project_of({c.term}, "y"), c.line), false);
  ASSERT_TRUE(f->analysis.fit.full_rank());
  const Diagnosis* d = f->find("lost_digits");
  ASSERT_NE(d, nullptr) << f->codes();
  EXPECT_LT(f->analysis.coefficient_digits.least, 3.0);
  EXPECT_NE(d->cure.find(c.cure), std::string::npos) << d->cure;
  // Comparing the two truth values checks the phrase both ways: present when the case expects it,
  // absent when it does not.
  EXPECT_EQ(d->message.find("well inside") != std::string::npos, c.well_inside) << d->message;

  // The cure applied: centring in the formula, or the offset taken out of the data.
  Line mended_line = c.line;
  const char* term = c.mended_term;
  // Here the formula already subtracts 1E+07, but too late. Single-precision values at that size
  // lie 1 apart, so 10000000.37 is held as 10000000 and the difference becomes 0 instead of 0.37.
  // Only smaller numbers in the data help.
  if (term == nullptr) {
    // First value and centre move together, so x - centre and with it y stay the same apart from
    // rounding in double precision. Moving only one would change the line being fitted.
    mended_line.first -= 1e7;
    mended_line.centre -= 1e7;
    term = "x";
  }
  const auto mended = fit_project(line_data(project_of({term}, "y"), mended_line), false);
  EXPECT_EQ(mended->find("lost_digits"), nullptr) << mended->codes();
  EXPECT_GE(mended->analysis.coefficient_digits.least, 5.0);
}

// In the plain case x squared is near 1E+14, where single-precision values lie 8388608 apart,
// against a centred sum of squares of 82.5. The noisy case loses fewer digits, and its noise of up
// to 100 makes the standard error large enough to cover the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, Offset,
    ::testing::Values(OffsetCase{"plain",
                                 {10, 1e7 + 1, 1, 3, 2, 1e7, 0.1},
                                 "x",
                                 "centre column 1 (\"x\") by subtracting 1E+07",
                                 false,
                                 "x - 10000000"},
                      OffsetCase{"offset_1e4_noisy",
                                 {10, 1e4 + 1, 1, 3, 2, 1e4, 100},
                                 "x",
                                 "centre column 1",
                                 true,
                                 "x - 10000"},
                      OffsetCase{"centred_in_the_formula",
                                 {10, 1e7 + 0.37, 0.37, 1, 2, 1e7, 0.01},
                                 "x - 10000000",
                                 "lost its digits as the data were read",
                                 false,
                                 nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- statistics, raw units and intervals against the textbook ----

// The simple regression of v on x, by the textbook's sums.
struct Textbook {
  double n = 0, mean_x = 0, sxx = 0, a = 0, b = 0, sse = 0, syy = 0, s = 0;
  std::vector<double> residuals;

  // Needs at least three points and x values that differ, because it divides by n - 2 and by sxx.
  Textbook(const std::vector<double>& x, const std::vector<double>& v) {
    n = static_cast<double>(x.size());
    double mean_v = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      mean_x += x[i] / n;
      mean_v += v[i] / n;
    }
    double sxy = 0;
    // A second pass, since the deviations need the finished means.
    for (std::size_t i = 0; i < x.size(); ++i) {
      sxx += (x[i] - mean_x) * (x[i] - mean_x);
      sxy += (x[i] - mean_x) * (v[i] - mean_v);
      syy += (v[i] - mean_v) * (v[i] - mean_v);
    }
    b = sxy / sxx;
    a = mean_v - b * mean_x;
    for (std::size_t i = 0; i < x.size(); ++i) {
      // Kept in data order: the tests compare them point by point and average over them for the
      // smeared mean.
      residuals.push_back(v[i] - a - b * x[i]);
      sse += residuals.back() * residuals.back();
    }
    // Two degrees of freedom go to the intercept and the slope.
    s = std::sqrt(sse / (n - 2));
  }
  double fitted(double x0) const { return a + b * x0; }
  // Smallest at mean_x, where it is s / sqrt(n). For x = 1..10 the mean is 5.5 and sxx 82.5, so at
  // x0 = 10 it is s * sqrt(0.1 + 20.25 / 82.5), about 0.588 s.
  double se_mean(double x0) const {
    return s * std::sqrt(1 / n + (x0 - mean_x) * (x0 - mean_x) / sxx);
  }
  // The added 1 is the scatter of the new observation itself, on top of the uncertainty of the
  // line: about 1.160 s at x0 = 10 in the same example.
  double se_new(double x0) const {
    return s * std::sqrt(1 + 1 / n + (x0 - mean_x) * (x0 - mean_x) / sxx);
  }
};

// Relative above 1 and absolute below it: an expected 200 allows 2E-07, an expected 0.001 still
// allows 1E-09.
void expect_close(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

// The two-sided 5% and 10% points of Student's t with 8 degrees of freedom
// (its density integrated by Simpson's rule, to 1E-13).
struct LevelCase {
  double level;
  double t;
};
// Good only for ten points and two coefficients. A test with another number of points needs other
// values of t.
constexpr LevelCase kLevels[] = {{0.95, 2.306004135204166}, {0.90, 1.859548037530898}};

// The three must describe one transformation: `forward` computes what the expression in
// `dependent` says, and `inverse` undoes it.
struct TransformCase {
  const char* name;
  const char* dependent;  // the expression of Y
  double (*forward)(double);
  double (*inverse)(double);
};

class Intervals : public ::testing::TestWithParam<TransformCase> {};

TEST_P(Intervals, AgreeWithTheTextbookInBothUnits) {
  const TransformCase& c = GetParam();
  std::vector<double> x, y, v;
  for (int i = 0; i < 10; ++i) {
    x.push_back(1 + i);
    v.push_back(1 + 0.2 * x.back() + wobble(i, 0.05));
    y.push_back(c.inverse(v.back()));
    // Taking the logarithm of an exponential can change the last bits. Since the analysis sees
    // only y, the textbook has to start from the same rounded values.
    v.back() = c.forward(y.back());  // the transformed value of Y as written
  }
  const Textbook tb(x, v);
  const auto f = fit_project(with_data(project_of({"x"}, c.dependent), x, y), false);
  const FitAnalysis& a = f->analysis;
  ASSERT_TRUE(a.has_second_opinion());

  // summary(lm) in the transformed units.
  const FitStatistics& st = a.statistics;
  expect_close(st.coefficients[0].estimate, tb.a, "a");
  expect_close(st.coefficients[1].estimate, tb.b, "b");
  expect_close(st.coefficients[1].standard_error, tb.s / std::sqrt(tb.sxx), "se b");
  expect_close(st.residual_standard_error, tb.s, "s");
  EXPECT_EQ(st.degrees_of_freedom, 8);
  const double r2 = 1 - tb.sse / tb.syy;
  expect_close(st.r_squared, r2, "R2");
  // The 9 / 8 is (n - 1) / (n - 2) for ten points.
  expect_close(st.adjusted_r_squared, 1 - (1 - r2) * 9 / 8, "adjusted R2");
  // With one term F is the slope's t squared, and their p values agree.
  expect_close(st.f_statistic, st.coefficients[1].t_value * st.coefficients[1].t_value, "F");
  EXPECT_EQ(st.f_numerator_df, 1);
  EXPECT_NEAR(st.f_p_value, st.coefficients[1].p_value, 1e-12);
  // Ties the table to the library: the tabulated t for the 95% level must leave 5% in the two
  // tails together.
  EXPECT_NEAR(two_sided_p(kLevels[0].t, 8), 0.05, 1e-12);

  // Raw units: every Y predicted as the inverse of its fitted value.
  double squares = 0, absolute = 0, largest = 0, mean_y = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double e = y[i] - c.inverse(tb.fitted(x[i]));
    squares += e * e;
    absolute += std::fabs(e);
    largest = std::max(largest, std::fabs(e));
    mean_y += y[i] / 10;
    ASSERT_TRUE(a.raw.points[i].predicted);
    expect_close(*a.raw.points[i].predicted, c.inverse(tb.fitted(x[i])), "predicted");
    expect_close(a.raw.points[i].transformed_residual, tb.residuals[i], "transformed residual");
  }
  // The spread waits for the loop above, because mean_y is complete only when that loop ends.
  double spread = 0;
  for (const double yi : y)
    spread += (yi - mean_y) * (yi - mean_y);
  // Divided by 8, the degrees of freedom of the fit, whereas the mean absolute error below divides
  // by the ten points.
  expect_close(a.raw.residual_standard_deviation, std::sqrt(squares / 8), "raw sd");
  expect_close(a.raw.mean_absolute_error, absolute / 10, "MAE");
  expect_close(a.raw.max_abs_error, largest, "max error");
  expect_close(a.raw.r_squared, 1 - squares / spread, "raw R2");
  EXPECT_TRUE(a.raw.unsolved.empty());

  const IntervalPredictor predict(f->data, a.columns, a.fit);
  for (const LevelCase& level : kLevels) {
    for (const double x0 : {4.5, 10.0, 12.0}) {
      const std::vector<double> row{x0};
      const PredictionIntervals p = predict(row, level.level);
      const std::string at = std::string(c.name) + " x0 " + std::to_string(x0);
      ASSERT_TRUE(p.terms.ok()) << at;
      expect_close(p.fitted, tb.fitted(x0), at);
      expect_close(p.standard_error_mean, tb.se_mean(x0), at);
      expect_close(p.standard_error_new, tb.se_new(x0), at);
      expect_close(p.confidence.low, tb.fitted(x0) - level.t * tb.se_mean(x0), at);
      expect_close(p.confidence.high, tb.fitted(x0) + level.t * tb.se_mean(x0), at);
      expect_close(p.prediction.low, tb.fitted(x0) - level.t * tb.se_new(x0), at);
      expect_close(p.prediction.high, tb.fitted(x0) + level.t * tb.se_new(x0), at);
      ASSERT_TRUE(p.y.ok());
      expect_close(p.y.value, c.inverse(tb.fitted(x0)), at);
      // Carried through the inversion: the inverse of each end.
      ASSERT_TRUE(p.raw_confidence.low.value && p.raw_confidence.high.value) << at;
      ASSERT_TRUE(p.raw_prediction.low.value && p.raw_prediction.high.value) << at;
      // Both inverses tried here are increasing, so the low end in transformed units gives the low
      // end in Y.
      expect_close(*p.raw_confidence.low.value, c.inverse(p.confidence.low), at);
      expect_close(*p.raw_confidence.high.value, c.inverse(p.confidence.high), at);
      expect_close(*p.raw_prediction.low.value, c.inverse(p.prediction.low), at);
      expect_close(*p.raw_prediction.high.value, c.inverse(p.prediction.high), at);
      // Duan's smearing: the mean of the inverse over the residuals.
      double smeared = 0;
      // For the plain line the residuals average to zero and the smeared mean equals the fitted
      // value. For the logarithm it lies above exp(fitted), because the exponential curves
      // upwards.
      for (const double e : tb.residuals)
        smeared += c.inverse(tb.fitted(x0) + e) / 10;
      ASSERT_TRUE(p.smeared_mean) << p.smearing_why;
      expect_close(*p.smeared_mean, smeared, at);
      // 10 is the data's edge, 12 beyond it.
      EXPECT_EQ(p.extrapolated, x0 > 10) << at;
      // Variables are numbered from 1, so {1} means x. At exactly 10 the list must be empty, as
      // the edge still counts as inside.
      EXPECT_EQ(p.outside_variables, x0 > 10 ? std::vector<int>{1} : std::vector<int>{}) << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, Intervals,
                         ::testing::Values(TransformCase{"line", "y", [](double w) { return w; },
                                                         [](double w) { return w; }},
                                           TransformCase{"log", "ln(y)",
                                                         [](double w) { return std::log(w); },
                                                         [](double w) { return std::exp(w); }}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Intervals, AnEndWithNoYAndAnInversionThatTurnGiveNoNumber) {
  // sqrt(y) fitted near 0: the prediction interval's low end is below 0,
  // where no Y has that root; the high end is still a number.
  std::vector<double> x, y;
  for (int i = 0; i < 10; ++i) {
    x.push_back(1 + i);
    // The root stays positive: its lowest line value is 0.3 and the noise is smaller than 0.3. The
    // square root of y therefore gives back this same value.
    const double root = 0.2 + 0.1 * x.back() + wobble(i, 0.3);
    y.push_back(root * root);
  }
  const auto f = fit_project(with_data(project_of({"x"}, "sqrt(y)"), x, y), false);
  const IntervalPredictor predict(f->data, f->analysis.columns, f->analysis.fit);
  const PredictionIntervals p = predict(std::vector<double>{0.5}, 0.95);
  // A precondition: with a low end at or above 0 there would be a Y for it, and the checks that
  // follow would not test the refusal.
  ASSERT_LT(p.prediction.low, 0.0);
  EXPECT_FALSE(p.raw_prediction.low.value);
  EXPECT_FALSE(p.raw_prediction.low.why.empty());
  ASSERT_TRUE(p.raw_prediction.high.value) << p.raw_prediction.high.why;
  expect_close(*p.raw_prediction.high.value, p.prediction.high * p.prediction.high, "high end");

  // 1/y through 0 in the middle of the data: the interval holds 0, where Y
  // leaps from minus to plus infinity.
  std::vector<double> x2, y2;
  for (int i = 0; i < 10; ++i) {
    x2.push_back(1 + i);
    // The noise cannot change a sign or cause a division by zero: nearest the middle, at x = 5 and
    // 6, the line is 0.01 away from 0 and the noise at most 0.004.
    y2.push_back(1 / (0.02 * (x2.back() - 5.5) + wobble(i, 0.004)));
  }
  const auto g = fit_project(with_data(project_of({"x"}, "1/y"), x2, y2), false);
  const IntervalPredictor predict2(g->data, g->analysis.columns, g->analysis.fit);
  const PredictionIntervals q = predict2(std::vector<double>{5.5}, 0.95);
  ASSERT_LT(q.confidence.low, 0.0);
  ASSERT_GT(q.confidence.high, 0.0);
  EXPECT_FALSE(q.raw_confidence.low.value);
  EXPECT_FALSE(q.raw_confidence.high.value);
  // Either end, not being 0, has a reciprocal of its own. Both are refused because the values of Y
  // between them do not form one unbroken interval.
  EXPECT_NE(q.raw_confidence.low.why.find("not monotone"), std::string::npos)
      << q.raw_confidence.low.why;
  EXPECT_TRUE(q.raw_confidence.broken);
  // A missing end alone does not make an interval broken; that is kept for an inversion that turns
  // within it.
  EXPECT_FALSE(p.raw_prediction.broken);

  // One result reused from row to row, as for many rows: each row as if
  // predicted alone, nothing left over from the row before it.
  PredictionIntervals reused;
  const IntervalLevel level = predict2.level(0.95);
  // The order is chosen to leave something behind: 5.5 gives a broken interval before the ordinary
  // 1.0, and 20.0 lies outside the data just before 3.0, which must come back with no outside
  // variable and no smeared mean.
  for (const double x0 : {5.5, 1.0, 5.5, 20.0, 3.0}) {
    const std::vector<double> row{x0};
    predict2.predict(row, level, x0 != 3.0, reused);
    const PredictionIntervals alone = predict2(row, 0.95);
    const std::string at = "x0 " + std::to_string(x0);
    // Exact equality on purpose: the reused result must hold the same numbers as a fresh one, not
    // merely close ones.
    EXPECT_EQ(reused.fitted, alone.fitted) << at;
    for (const auto& [a, b] : {std::pair(&reused.raw_confidence, &alone.raw_confidence),
                               std::pair(&reused.raw_prediction, &alone.raw_prediction)}) {
      EXPECT_EQ(a->low.value, b->low.value) << at;
      EXPECT_EQ(a->high.value, b->high.value) << at;
      EXPECT_EQ(a->low.why, b->low.why) << at;
      EXPECT_EQ(a->high.why, b->high.why) << at;
      EXPECT_EQ(a->broken, b->broken) << at;
    }
    EXPECT_EQ(reused.outside_variables, alone.outside_variables) << at;
    EXPECT_EQ(reused.extrapolated, alone.extrapolated) << at;
    // The smearing mean only where asked for.
    if (x0 == 3.0) {
      EXPECT_FALSE(reused.smeared_mean) << at;
      EXPECT_TRUE(reused.smearing_why.empty()) << at;
    } else {
      EXPECT_EQ(reused.smeared_mean, alone.smeared_mean) << at;
    }
  }
}

// The roots are 0 five times, then 1 to 5, which gives a slope of 47.5 / 82.5, about 0.576, and an
// intercept of about -1.09. The fit is thus negative at x = 0 and x = 1 and turns positive at x =
// 2.
TEST(RawGoodness, PointsWithNoYAreCountedAndNamed) {
  // sqrt(y) = a + b x fitted below 0 at x = 0.
  const std::vector<double> x{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<double> y{0, 0, 0, 0, 0, 1, 4, 9, 16, 25};
  const auto f = fit_project(with_data(project_of({"x"}, "sqrt(y)"), x, y), false);
  const RawGoodness& raw = f->analysis.raw;
  ASSERT_LT(f->analysis.fit.fitted[0], 0.0);
  EXPECT_FALSE(raw.points[0].predicted);
  ASSERT_FALSE(raw.unsolved.empty());
  // Searching backwards from position 0 can match only at the start, so this tests the prefix. The
  // first data row is called row 1.
  EXPECT_EQ(raw.unsolved[0].rfind("data row 1: ", 0), 0u) << raw.unsolved[0];
  // No point may drop out unseen: it is either counted as solved or named in `unsolved`.
  EXPECT_EQ(raw.solved + static_cast<int>(raw.unsolved.size()), 10);
}

TEST(DoubleColumns, TheProjectsOwnNumbersAndARefusalNamed) {
  // 0.1 as written, not as single precision holds it.
  const auto f = fit_project(with_data(project_of({"x"}, "y"), {0.1, 0.2, 0.3}, {1, 2, 4}), false);
  // Equality is exact because the value must be the double nearest 0.1. Widened from single
  // precision it would be about 0.1000000015, which the next check relies on.
  EXPECT_EQ(f->analysis.columns.columns[1][0], 0.1);
  EXPECT_NE(static_cast<double>(f->session.block.transformed(1, 1)), 0.1);

  DataSet d;
  d.independent_count = 1;
  // Each point is x, then y. The second has x = 0, for which ln(x) has no value.
  d.points = {{2, 1}, {0, 3}};
  d.places = {"data row 1", "data row 2"};
  const ExpressionNames names{{"x"}, "y"};
  // Formulas and labels run in the same order, the term first and Y last.
  d.formulas = {compile_expression("ln(x)", names, ExpressionRole::kTerm).formula,
                compile_expression("y", names, ExpressionRole::kDependent).formula};
  d.labels = {"LN X", "Y"};
  d.variables = {"x", "y"};
  const DoubleColumns c = transform_double(d);
  // Stops here when there is no refusal, as the checks below dereference it.
  ASSERT_FALSE(c.ok());
  // Column and point both count from 1, matching "data row 2" in the message.
  EXPECT_EQ(c.refusal->column, 1);
  EXPECT_EQ(c.refusal->point, 2);
  EXPECT_EQ(c.refusal->reason, DoubleRefusal::kLogOfNonPositive);
  EXPECT_NE(c.refusal->message.find("data row 2 (x = 0, y = 3)"), std::string::npos)
      << c.refusal->message;
}

}  // namespace
}  // namespace tram
