#pragma once
// Formula texts for the randomized evaluator tests: arbitrary texts over the
// formula alphabet, expressions of the language with their value computed on
// the tree, and dependent formulas of the shape the inversion solves.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "formula/evaluator.h"

namespace tram {

// Arbitrary texts over the formula alphabet, structural codes weighted up.
inline std::string random_text(std::mt19937& rng) {
  static const std::string alphabet =
      "\\\\\\\\//////0123456789.-+EeMMMBCDEFGHIJJJJKKLNNPPabcdy z Q";
  std::uniform_int_distribution<int> length(0, 126);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text;
  const int n = length(rng);
  for (int i = 0; i < n; ++i)
    text += alphabet[pick(rng)];
  return text;
}

// A random expression of the language, and its value and flag computed on
// the tree; the reduction must give the same, bit for bit.
struct Expression {
  std::string text;
  float value = 0.0f;
  bool flag = false;
  bool group = false;  // the left operand of a group is then held in a placeholder
};

inline std::optional<float> settled(float r) {
  if (std::isnan(r)) return std::nullopt;
  if (std::isinf(r)) return r > 0 ? kHugeResult : -kHugeResult;
  return r;
}

inline std::optional<float> tree_code(char code, float w, float c) {
  switch (code) {
    case 'B':
      return settled(w * c);
    case 'C':
      return settled(w - c);
    case 'D':
      return w == 0.0f ? std::nullopt : settled(1.0f / w);
    case 'E':
      return (w <= 0.0f && c < 0.0f) ? std::nullopt : settled(std::pow(w, c));
    case 'F':
      return std::clamp(std::exp(w), kTinyResult, kHugeResult);
    case 'G':
      return std::clamp(std::exp(-w), kTinyResult, kHugeResult);
    case 'H':
      return w <= 0.0f ? std::nullopt : std::optional<float>(std::log(w));
    default:  // I
      return (c <= 0.0f && w < 0.0f) ? std::nullopt : settled(std::pow(c, w));
  }
}

inline std::optional<float> tree_operator(char op, float l, float r) {
  switch (op) {
    case 'K':
      return settled(l - r);
    case 'L':
      return (l <= 0.0f && r < 0.0f) ? std::nullopt : settled(std::pow(l, r));
    case 'N':
      if (r == 0.0f) return l == 0.0f ? std::nullopt : std::optional<float>(l > 0 ? 1e38f : -1e38f);
      return settled(l / r);
    default:
      return settled(l * r);
  }
}

class Generator {
 public:
  Generator(std::mt19937& rng, std::vector<float> x) : rng_(rng), x_(std::move(x)) {}

  // Codes after an operand: each constant code right after its constant.
  void add_codes(Expression& e, int most) {
    const int n = uniform(0, most);
    static const char codes[] = "BCDEFGHI";
    static const float constants[] = {2.0f, -3.0f, 0.5f, 10.0f, 0.0f, 1.0f, -0.25f};
    for (int i = 0; i < n; ++i) {
      const char code = codes[uniform(0, 7)];
      float c = 0.0f;
      if (code == 'B' || code == 'C' || code == 'E' || code == 'I') {
        c = constants[uniform(0, 6)];
        e.text += "/" + format_number_bare(c) + "/";
      }
      e.text += code;
      if (const std::optional<float> r = tree_code(code, e.value, c)) {
        e.value = *r;
      } else {
        e.flag = true;
      }
    }
  }

  Expression operand(int depth, int most_codes = 2) {
    Expression e;
    if (depth <= 0 || uniform(0, 2) == 0) {
      const int v = uniform(1, static_cast<int>(x_.size()));
      e.text = "\\" + std::to_string(v) + "\\M";
      e.value = x_[static_cast<std::size_t>(v - 1)];
    } else {
      const Expression left = operand(depth - 1);
      const Expression right = operand(depth - 1);
      e = combine(left, right);
    }
    add_codes(e, most_codes);
    return e;
  }

  Expression combine(const Expression& left, const Expression& right) {
    static const char ops[] = "KLNP";
    const char op = ops[uniform(0, 3)];
    Expression e;
    e.group = true;
    e.text = left.text + "J" + right.text + op;
    e.flag = left.flag || right.flag;
    if (const std::optional<float> r = tree_operator(op, left.value, right.value)) {
      e.value = *r;
    } else {
      e.flag = true;
      e.value = left.group ? right.value : left.value;
    }
    return e;
  }

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::mt19937& rng_;
  std::vector<float> x_;
};

// A dependent formula of the shape: [A J] Y codes [J B op] [op], with B a
// chain that nests to the right (two groups at one level are too complex).
// The generator's variables are X1 and X2; Y is variable 3.
struct ShapeFormula {
  std::string formula;
  std::string a;
  std::string y;
  std::string b;
};

inline ShapeFormula shape_formula(Generator& gen) {
  static const char ops[] = "KLNP";
  ShapeFormula f;
  const bool with_a = gen.uniform(0, 1) == 1;
  const bool with_b = gen.uniform(0, 1) == 1;
  if (with_a) f.a = gen.operand(2, 1).text;
  Expression y;
  y.text = "\\3\\M";
  gen.add_codes(y, 2);
  f.y = y.text;
  if (with_b) {
    const int links = gen.uniform(0, 3);
    std::string closing;
    for (int k = 0; k < links; ++k) {
      f.b += gen.operand(0, 1).text + "J";
      closing += ops[gen.uniform(0, 3)];
    }
    f.b += gen.operand(0, 1).text + closing;
  }
  f.formula = with_a ? f.a + "J" : "";
  f.formula += f.y;
  if (with_b) f.formula += "J" + f.b + ops[gen.uniform(0, 3)];
  if (with_a) f.formula += ops[gen.uniform(0, 3)];
  return f;
}

// Characters of no effect put between the codes (never inside a reference
// or constant).
inline std::string with_blanks(const std::string& text, Generator& gen) {
  std::vector<std::size_t> spots;
  char open = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (open == 0) spots.push_back(i);
    if (i == text.size()) break;
    if (open != 0) {
      if (text[i] == open) open = 0;
    } else if (text[i] == '\\' || text[i] == '/') {
      open = text[i];
    }
  }
  std::string out = text;
  std::vector<std::size_t> chosen;
  const int n = gen.uniform(1, 2);
  for (int k = 0; k < n; ++k) {
    chosen.push_back(
        spots[static_cast<std::size_t>(gen.uniform(0, static_cast<int>(spots.size()) - 1))]);
  }
  std::sort(chosen.rbegin(), chosen.rend());  // from the back, so the spots stay valid
  for (std::size_t k = 0; k < chosen.size(); ++k)
    out.insert(chosen[k], 1, k == 0 ? ' ' : 'z');
  return out;
}

}  // namespace tram
