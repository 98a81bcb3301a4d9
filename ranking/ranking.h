#pragma once
// Finding the form: every linearisable equation fitted to the person's data
// and ranked in Y's own units.
//
// The candidates, for one independent variable X:
// - the forms of the equation directory that their caption makes linear,
//   each with its graph number and caption: 1/Y on 1/X (graphs 1, 2),
//   ln(Y) on X (3, 4), ln(Y) on ln(X) (5, 6), Y on ln(X) (7, 8), ln(Y) on
//   1/X (9, 10), 1/Y on exp(X/c) (11), Y on X and X^2 (12), ln(Y) on ln(X)
//   and X (13), ln(1/Y - a) on X (14); of a pair the graph whose sign of b
//   the fit has. Graph 11's c and graph 14's a are not coefficients of a
//   linear fit: each is found by a search in one dimension (the raw-unit
//   sum of squares of the fit for each trial value, in double), and then
//   written into the expression as a constant, counted as a parameter.
//   Graph 15 cannot be made linear and is listed as skipped;
// - the grid of Y transforms {Y, ln Y, 1/Y, sqrt Y, Y^2} by X transforms
//   {X, ln X, 1/X, sqrt X, X^2, exp X} (a cell that is a directory form is
//   that form, fitted once);
// - the polynomial of degree 3 (degree 2 is graph 12).
// For several independent variables: the Y transforms by one transform
// per variable from the same list, every combination while their count
// (5 * 6^n) is at most RankingOptions::exhaustive_limit (20,000: up to
// four variables), else greedily: for each Y transform, from every
// variable untransformed, one variable at a time takes the transform that
// fits best, the others held, in rounds until none changes (at most
// three).
//
// Each candidate is a pair of expressions in the variables' names,
// compiled to the notation as a project's columns are, its columns
// computed by the prediction module's single-precision evaluator at every
// point and fitted by the suite's own least squares (regress/), exactly
// as a project with those expressions is prepared and fitted: written as a
// project (tramblex rank --write), it fits to the same coefficients. A
// candidate whose columns are undefined at a point (a logarithm of a value
// at or below 0, a division by 0, beyond the single-precision range), or
// whose fit fails, is skipped with the reason. The others are judged by
// the analysis library (analysis/fit_analysis.h) from the numbers as read
// in double: every Y predicted through the prediction chain, the residual
// standard deviation and R^2 in Y's units, the digits of the suite's
// coefficients, the diagnoses (no per-point lists). Each column is
// computed once, in single and in double, for every candidate that has
// it (one variable: 11 columns for the 30 cells of the grid).
//
// The order, best first: candidates that predict Y at every point before
// those that do not; then by the raw residual standard deviation, where
// deviations within the noise of the best of a run count as equal and the
// raw AICc decides among them. The noise is the relative standard error
// of an estimated standard deviation, 1/sqrt(2(k - p)) (9% for 60 points
// and two coefficients, 0.4% for 32,767), and at least
// RankingOptions::tie_tolerance (1%). The AICc: k points, SSE the raw sum
// of squares, p the coefficients plus the searched constant plus one for
// the variance, k ln(SSE/k) + 2p + 2p(p+1)/(k-p-1). So a transformation
// does not win by its own residuals, nor a coefficient more by a hair.
//
// No console here.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/diagnosis.h"
#include "formula/double_reading.h"
#include "formula/raw_equation.h"
#include "regress/least_squares.h"

namespace tram {

// What is ranked: the person's data as the modules hold it and as read.
struct RankingData {
  std::vector<std::string> variables;  // X(1)..X(n), UTF-8
  std::string dependent;               // Y
  // Point i (from 0): X(1)..X(n), then Y, as single-precision reals (what
  // the fit sees) and as read in double (what judges it; empty: the
  // singles, widened).
  std::vector<std::vector<float>> points;
  std::vector<std::vector<double>> double_points;
  // Where each point stands ("data.csv line 5"), for the reasons; may be
  // empty.
  std::vector<std::string> places;

  int independent_count() const { return static_cast<int>(variables.size()); }
};

// A form to fit: its columns as expressions in the variables' names.
struct CandidateForm {
  // "graph 3: ln(Y) = ln(a)+bX     b>0" for a directory form (the caption
  // as the directory shows it), else the transformed equation with
  // letters for the coefficients: "sqrt(Y) = a + b*X^2".
  std::string name;
  int graph = 0;  // the directory's graph, 0 for none
  std::vector<std::string> terms;
  std::string dependent;
  // Constants found by a search and written into the expressions (graph
  // 11's c, graph 14's a): parameters of the equation all the same.
  int searched_constants = 0;
};

struct RawUnitFigures {
  double residual_standard_deviation = 0.0;  // NaN when no degrees of freedom are left
  double r_squared = 0.0;
  double aicc = 0.0;  // NaN when too few points; -Infinity for an exact fit
  int predicted = 0;  // points whose Y was predicted
};

struct RankedCandidate {
  int rank = 0;  // 1 the best
  CandidateForm form;
  // The columns in the notation, as a project with the form's expressions
  // holds them.
  std::vector<std::string> term_formulas;
  std::string dependent_formula;
  FitResult fit;  // the suite's fit: coefficients as fit_least_squares lays them
  RawEquation equation;
  RawUnitFigures raw;
  int parameter_count = 0;  // coefficients plus searched constants
  // The least digits of the suite's coefficients against the double
  // solution; none when the double solution is rank deficient.
  std::optional<double> coefficient_digits;
  std::vector<Diagnosis> warnings;  // the analysis's diagnoses, then the ranking's own
};

struct SkippedCandidate {
  std::string form;
  std::string reason;
};

struct RankingOptions {
  std::size_t exhaustive_limit = 20000;
  double tie_tolerance = 0.01;
};

struct Ranking {
  std::vector<RankedCandidate> candidates;  // best first
  std::vector<SkippedCandidate> skipped;
  bool greedy = false;   // several variables searched one at a time
  std::size_t fits = 0;  // least-squares fits made (searches aside)
};

// Throws std::invalid_argument when the data hold no point or a point has
// not one value for each variable and Y.
Ranking rank_forms(const RankingData& data, const RankingOptions& options = {});

// The candidate's equation in Y's own units as a function of its
// coefficients (laid out as the fit lays them, with the intercept first):
// what a refinement by nonlinear least squares fits, starting from the
// ranking's coefficients. The searched constants stay as written.
class RawModel {
 public:
  RawModel(const RankedCandidate& candidate, int independent_count);

  std::size_t parameter_count() const { return terms_.size() + 1; }
  // Y at X(1)..X(n) = x, or why there is none.
  DoubleResult operator()(std::span<const double> parameters, std::span<const double> x) const;

 private:
  int independent_count_;
  std::vector<DoubleFormula> terms_;
  DoubleFormula dependent_;
};

// The coefficients of a candidate widened to double, its starting values.
std::vector<double> starting_values(const RankedCandidate& candidate);

}  // namespace tram
