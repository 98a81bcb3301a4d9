// The normal equations of the fit formed and solved: the module's way, the
// same sums in a plain loop, the loop as it was before (through the checked
// index, storing every step), and OpenBLAS dsyrk with a Cholesky solve.

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <random>
#include <string>
#include <vector>

#include "regress/least_squares.h"

extern "C" {
// Times several ways of forming and solving one least-squares system, each a body that takes a
// number of points and of columns. A body builds its input with data before the timed loop, then
// forms the equations anew and solves them on each pass. project, plain_loop and before end in the
// same has_identical_rows and gauss_jordan calls and differ in how the sums are made, while dsyrk
// goes through BLAS and LAPACK. kRegistered hands the bodies to the benchmark library during
// static initialisation, before main runs.
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             double* b, const int* ldb, int* info);
}

namespace {

using Columns = std::vector<std::vector<float>>;

// Column 0 the constant, columns 1..nv-1 the regressors, nv the response.
Columns data(int points, int nv) {
  // The seed depends on the shape alone, so all bodies of one shape fit identical numbers and
  // their times can be compared.
  std::mt19937 rng(static_cast<std::uint32_t>(points * 31 + nv));
  std::uniform_real_distribution<float> u(-10.0f, 10.0f);
  Columns t(static_cast<std::size_t>(nv) + 1);
  t[0].assign(static_cast<std::size_t>(points), 1.0f);
  // The response adds half of column 1 to its noise, so column 1 must be complete before column nv
  // is reached; this needs nv of at least 2.
  for (int c = 1; c <= nv; ++c) {
    for (int i = 0; i < points; ++i)
      t[static_cast<std::size_t>(c)].push_back(u(rng) + (c == nv ? 0.5f * t[1][i] : 0.0f));
  }
  return t;
}

void project(benchmark::State& state, int points, int nv) {
  const Columns t = data(points, nv);
  const tram::FitInput input{t, points, nv, false};
  std::vector<int> pivots;
  for (auto _ : state) {
    // Built inside the loop, so that each pass pays for forming the equations as well as for
    // solving them.
    tram::NormalEquations eq = tram::form_normal_equations(input);
    benchmark::DoNotOptimize(tram::has_identical_rows(eq));
    benchmark::DoNotOptimize(tram::gauss_jordan(eq, pivots));
  }
}

// The method's sums, one entry at a time over the points, into a plain array.
void plain_loop(benchmark::State& state, int points, int nv) {
  const Columns t = data(points, nv);
  const int m = nv;
  std::vector<int> pivots;
  for (auto _ : state) {
    tram::NormalEquations eq(m);
    for (int j = 1; j <= m; ++j) {
      const float* xj = t[static_cast<std::size_t>(j) - 1].data();
      // Starting k at j computes the upper triangle and the right-hand side only. Column m + 1 of
      // eq stands for the response: with nv = 3, j = 2 and k = 4 multiply t[1] by t[3].
      for (int k = j; k <= m + 1; ++k) {
        const float* xk = t[static_cast<std::size_t>(k == m + 1 ? nv : k - 1)].data();
        double sum = 0.0;
        for (int i = 0; i < points; ++i)
          sum += static_cast<double>(xj[i] * xk[i]);
        eq.at(j, k) = sum;
      }
    }
    // Copies the upper triangle into the lower one, so (3,1) takes the sum already held at (1,3).
    for (int j = 2; j <= m; ++j)
      for (int k = 1; k < j; ++k)
        eq.at(j, k) = eq.at(k, j);
    benchmark::DoNotOptimize(tram::has_identical_rows(eq));
    benchmark::DoNotOptimize(tram::gauss_jordan(eq, pivots));
  }
}

// The loop before this work: every product through the checked index.
void before(benchmark::State& state, int points, int nv) {
  const Columns t = data(points, nv);
  const int m = nv;
  std::vector<int> pivots;
  // Points count from 1 here, hence the i - 1; columns still count from 0.
  auto value = [&](int column, int i) {
    return t[static_cast<std::size_t>(column)][static_cast<std::size_t>(i) - 1];
  };
  for (auto _ : state) {
    tram::NormalEquations eq(m);
    // The sums build up in eq itself, so they rely on a new NormalEquations holding zeros.
    for (int k = 1; k <= m; ++k)
      for (int j = 1; j <= k; ++j)
        for (int i = 1; i <= points; ++i)
          eq.at(j, k) += static_cast<double>(value(j - 1, i) * value(k - 1, i));
    for (int j = 1; j <= m; ++j)
      for (int i = 1; i <= points; ++i)
        eq.at(j, m + 1) += static_cast<double>(value(j - 1, i) * value(nv, i));
    for (int j = 2; j <= m; ++j)
      for (int k = 1; k < j; ++k)
        eq.at(j, k) = eq.at(k, j);
    benchmark::DoNotOptimize(tram::has_identical_rows(eq));
    benchmark::DoNotOptimize(tram::gauss_jordan(eq, pivots));
  }
}

// X'X by dsyrk, X'y by dgemv, solved by Cholesky; the conversion of the
// single-precision columns to a double matrix counts too.
void dsyrk(benchmark::State& state, int points, int nv) {
  const Columns t = data(points, nv);
  const int m = nv;
  std::vector<double> x(static_cast<std::size_t>(points) * static_cast<std::size_t>(m));
  std::vector<double> y(static_cast<std::size_t>(points));
  std::vector<double> a(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
  std::vector<double> b(static_cast<std::size_t>(m));
  for (auto _ : state) {
    // Column-major layout with points as the leading dimension: at 1000 points, row 5 of column 2
    // lands at 2 * 1000 + 5 = 2005.
    for (int c = 0; c < m; ++c)
      for (int i = 0; i < points; ++i)
        x[static_cast<std::size_t>(c) * static_cast<std::size_t>(points) +
          static_cast<std::size_t>(i)] =
            t[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
    for (int i = 0; i < points; ++i)
      y[static_cast<std::size_t>(i)] = t[static_cast<std::size_t>(nv)][static_cast<std::size_t>(i)];
    // The factor 0.0 makes the call overwrite a, which still holds the Cholesky factor of the
    // previous pass. Only the upper triangle is written, the one that "U" tells dpotrf_ to read.
    cblas_dsyrk(CblasColMajor, CblasUpper, CblasTrans, m, points, 1.0, x.data(), points, 0.0,
                a.data(), m);
    // b is likewise overwritten: it carries X'y into dpotrs_ and the solution out.
    cblas_dgemv(CblasColMajor, CblasTrans, points, m, 1.0, x.data(), points, y.data(), 1, 0.0,
                b.data(), 1);
    int info = 0;
    const int one = 1;
    dpotrf_("U", &m, a.data(), &m, &info);
    dpotrs_("U", &m, &one, a.data(), &m, b.data(), &m, &info);
    benchmark::DoNotOptimize(b.data());
    if (info != 0) state.SkipWithError("Cholesky failed");
  }
}

const int kRegistered = [] {
  using Body = void (*)(benchmark::State&, int, int);
  const std::pair<const char*, Body> forms[] = {
      {"project", project}, {"plain_loop", plain_loop}, {"before", before}, {"dsyrk", dsyrk}};
  const std::pair<int, int> shapes[] = {{1000, 3}, {10000, 10}, {32767, 20}};
  for (const auto& [form, body] : forms) {
    for (const auto& [points, nv] : shapes) {
      benchmark::RegisterBenchmark(
          ("fit/" + std::to_string(points) + "x" + std::to_string(nv) + "/" + form).c_str(), body,
          points, nv)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return 0;
}();

}  // namespace
