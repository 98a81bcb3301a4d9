#pragma once
// Inside the evaluator: the arithmetic of each code in single precision and
// the backward walk of the inversion. The reduction (evaluator.cpp) and the
// compiled form (replay.cpp, fast_replay.h) both use these, so that a code
// means the same in both, bit for bit.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "formula/evaluator.h"
#include "formula/notation.h"

namespace tram::formula_steps {

using namespace notation;

// The start of the group a reduction pass takes: the first J of the
// deepest nesting (J opens a level, K L N P close one); 0 when the text
// holds no J.
inline int deepest_group_start(std::string_view text) {
  int depth = 0;
  int greatest = 0;
  int group_start = 0;
  for (int i = 1; i <= length_of(text); ++i) {
    const char c = at(text, i);
    if (c == 'J') {
      ++depth;
      if (depth > greatest) {
        greatest = depth;
        group_start = i;
      }
    } else if (is_operator(c)) {
      --depth;
    }
  }
  return group_start;
}

// An arithmetic result as the evaluator passes it on: NaN is no value (the
// caller raises flag 3), and beyond the single-precision range counts as
// infinitely large.
inline std::optional<float> settle(float r) {
  if (std::isnan(r)) return std::nullopt;
  if (std::isinf(r)) return r > 0.0f ? kHugeResult : -kHugeResult;
  return r;
}

// e^x kept between 1E-38 and 1E+38 (F and G).
inline float bounded_exp(float x) {
  const float r = std::exp(x);
  if (r > kHugeResult) return kHugeResult;
  if (r < kTinyResult) return kTinyResult;
  return r;
}

// x^(1/d), the inverse of a power d; nothing for d = 0 (no inverse), for the
// guard x <= 0 with 1/d < 0, and for a negative x unless 1/d is an odd
// whole number: no real Y has Y^d = x then (Y^0.5 is never -1.5, though
// (-1.5)^2 has a value).
inline std::optional<float> root(float x, float d) {
  if (d == 0.0f) return std::nullopt;
  const std::optional<float> r = settle(1.0f / d);
  if (!r || (x <= 0.0f && *r < 0.0f)) return std::nullopt;
  if (x < 0.0f && std::fmod(*r, 2.0f) == 0.0f) return std::nullopt;  // an even whole 1/d
  return settle(std::pow(x, *r));
}

// log base `base` of x; nothing when either is below 1E-38 or base is 1.
inline std::optional<float> log_base(float x, float base) {
  if (x < kTinyResult || base < kTinyResult || base == 1.0f) return std::nullopt;
  return settle(std::log(x) / std::log(base));
}

// The forward arithmetic of each code on w with constant c, one function a
// code; nothing when the code ends in flag 3.
inline std::optional<float> times(float w, float c) {  // B
  return settle(w * c);
}
inline std::optional<float> minus(float w, float c) {  // C
  return settle(w - c);
}
inline std::optional<float> reciprocal(float w) {  // D
  if (w == 0.0f) return std::nullopt;
  return settle(1.0f / w);
}
inline std::optional<float> power(float w, float c) {  // E
  if (w <= 0.0f && c < 0.0f) return std::nullopt;
  return settle(std::pow(w, c));
}
inline std::optional<float> exponential(float w) {  // F
  return bounded_exp(w);
}
inline std::optional<float> exponential_negated(float w) {  // G
  return bounded_exp(-w);
}
inline std::optional<float> logarithm(float w) {  // H
  if (w <= 0.0f) return std::nullopt;
  return std::log(w);
}
inline std::optional<float> raise(float w, float c) {  // I: c^W, undone as log base c
  if (c <= 0.0f && w < 0.0f) return std::nullopt;
  return settle(std::pow(c, w));
}

inline std::optional<float> forward_code(char code, float w, float c) {
  switch (code) {
    case 'B':
      return times(w, c);
    case 'C':
      return minus(w, c);
    case 'D':
      return reciprocal(w);
    case 'E':
      return power(w, c);
    case 'F':
      return exponential(w);
    case 'G':
      return exponential_negated(w);
    case 'H':
      return logarithm(w);
    case 'I':
      return raise(w, c);
    default:
      return w;
  }
}

// left op right for K, L, N, P; nothing when it ends in flag 3.
inline std::optional<float> subtract(float left, float right) {  // K
  return settle(left - right);
}
inline std::optional<float> power_of(float left, float right) {  // L
  if (left <= 0.0f && right < 0.0f) return std::nullopt;
  return settle(std::pow(left, right));
}
inline std::optional<float> divide(float left, float right) {  // N
  if (right == 0.0f) {
    if (left == 0.0f) return std::nullopt;
    return left > 0.0f ? kHugeResult : -kHugeResult;
  }
  return settle(left / right);
}
inline std::optional<float> multiply(float left, float right) {  // P
  return settle(left * right);
}

inline std::optional<float> two_operand(char op, float left, float right) {
  switch (op) {
    case 'K':
      return subtract(left, right);
    case 'L':
      return power_of(left, right);
    case 'N':
      return divide(left, right);
    default:
      return multiply(left, right);
  }
}

// The inverses of the walk. Each gives nothing where the walk raises flag 3.

// Y was the right operand of `op`, a the left.
inline std::optional<float> undo_multiply_left(float w, float a) {  // P
  return a == 0.0f ? std::nullopt : settle(w / a);
}
inline std::optional<float> undo_divide_left(float w, float a) {  // N
  return w == 0.0f ? std::nullopt : settle(a / w);
}
inline std::optional<float> undo_subtract_left(float w, float a) {  // K
  return settle(a - w);
}

// Y was the left operand of `op`, b the right.
inline std::optional<float> undo_multiply_right(float w, float b) {  // P
  return b == 0.0f ? std::nullopt : settle(w / b);
}
inline std::optional<float> undo_divide_right(float w, float b) {  // N
  return settle(w * b);
}
inline std::optional<float> undo_subtract_right(float w, float b) {  // K
  return settle(w + b);
}

// A constant code undone with constant c.
inline std::optional<float> undo_times(float w, float c) {  // B
  return c == 0.0f ? std::nullopt : settle(w / c);
}
inline std::optional<float> undo_minus(float w, float c) {  // C
  return settle(w + c);
}

// D, F, G, H undone; D with w = 0, and F and G with w at or below 0 (e^Y
// is never there), have no value.
inline std::optional<float> undo_reciprocal(float w) {
  if (w == 0.0f) return std::nullopt;
  return settle(1.0f / w).value_or(w);
}
inline std::optional<float> undo_exponential(float w) {
  if (w <= 0.0f) return std::nullopt;
  return w < kTinyResult ? -kHugeResult : std::log(w);
}
inline std::optional<float> undo_exponential_negated(float w) {
  if (w <= 0.0f) return std::nullopt;
  return w < kTinyResult ? kHugeResult : -std::log(w);
}
inline float undo_logarithm(float w) {
  const float e = std::exp(w);
  if (e > kHugeResult) return kHugeResult;
  if (w < -kHugeResult) return 0.0f;
  return e;
}

// Left-placeholder inverse: Y was the right operand of `op`, a the left.
inline std::optional<float> undo_with_left(char op, float w, float a) {
  switch (op) {
    case 'P':
      return undo_multiply_left(w, a);
    case 'N':
      return undo_divide_left(w, a);
    case 'K':
      return undo_subtract_left(w, a);
    default:  // L
      return log_base(w, a);
  }
}

// Right-placeholder inverse: Y was the left operand of `op`, b the right.
inline std::optional<float> undo_with_right(char op, float w, float b) {
  switch (op) {
    case 'P':
      return undo_multiply_right(w, b);
    case 'N':
      return undo_divide_right(w, b);
    case 'K':
      return undo_subtract_right(w, b);
    default:  // L
      return root(w, b);
  }
}

// A constant code undone with constant c; code 0 is no pending code.
inline std::optional<float> undo_constant_code(char code, float w, float c) {
  switch (code) {
    case 'B':
      return undo_times(w, c);
    case 'C':
      return undo_minus(w, c);
    case 'E':
      return root(w, c);
    case 'I':
      return log_base(w, c);
    default:
      return std::nullopt;
  }
}

// D, F, G or H undone; nothing where the walk raises flag 3.
inline std::optional<float> undo_code(char code, float w) {
  switch (code) {
    case 'D':
      return undo_reciprocal(w);
    case 'F':
      return undo_exponential(w);
    case 'G':
      return undo_exponential_negated(w);
    default:  // H
      return undo_logarithm(w);
  }
}

// The registers of the module data that an evaluation reads and leaves.
struct Registers {
  float work_value = 0.0f;
  int result_flag = kFlagNone;
  int current_variable = 0;
  float current_constant = 0.0f;
};

// Where the prefix and suffix steps left the dependent text: its length m as
// counted by them, suffix_start and prefix_end.
struct WalkPositions {
  int m = 0;
  int suffix_start = 0;
  int prefix_end = 0;
};

// The backward walk of the inversion over dependent text d, from the target
// in r.work_value to Y, reading placeholder values from `slots`.
void walk_back(std::string_view d, const WalkPositions& positions, Registers& r,
               const float* slots);

}  // namespace tram::formula_steps
