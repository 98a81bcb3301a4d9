#pragma once
// Inside the compiled form: where a replay's loads find their values, and
// the replay of a reduction's steps one by one, with the registers of the
// module data as they stand. Every call that cannot take a fast form
// (fast_replay.h) comes here.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "formula/program.h"

namespace tram::compiled_form {

// Where a load finds its value: the module data of one case, or the
// variables of one call of evaluate or solve.
struct CaseValues {
  const std::vector<std::array<float, kCaseCount>>& rows;
  int case_index;
  bool load(int variable, float& x) const {
    if (variable < 0 || static_cast<std::size_t>(variable) >= rows.size() || case_index < 0 ||
        case_index >= kCaseCount) {
      return false;
    }
    x = rows[static_cast<std::size_t>(variable)][static_cast<std::size_t>(case_index)];
    return true;
  }
  // Whether load succeeds for every variable from least to greatest (none
  // when least > greatest), and then what it reads.
  bool covers(int least, int greatest) const {
    if (least > greatest) return true;
    return least >= 0 && static_cast<std::size_t>(greatest) < rows.size() && case_index >= 0 &&
           case_index < kCaseCount;
  }
  float at(int variable) const {
    return rows[static_cast<std::size_t>(variable)][static_cast<std::size_t>(case_index)];
  }
};

// As the fresh module data of evaluate_formula: rows 0..n+1 at least, one
// for each variable given, the unset ones 0.
struct SpanValues {
  std::span<const float> variables;
  int rows;
  SpanValues(std::span<const float> v, int independent_count)
      : variables(v),
        rows(std::max(std::max(independent_count, 0) + 2, static_cast<int>(v.size()) + 1)) {}
  bool load(int variable, float& x) const {
    if (variable < 0 || variable >= rows) return false;
    x = variable >= 1 && static_cast<std::size_t>(variable) <= variables.size()
            ? variables[static_cast<std::size_t>(variable - 1)]
            : 0.0f;
    return true;
  }
  // Whether every variable from least to greatest is one of those given.
  bool covers(int least, int greatest) const {
    if (least > greatest) return true;
    return least >= 1 && static_cast<std::size_t>(greatest) <= variables.size();
  }
  float at(int variable) const { return variables[static_cast<std::size_t>(variable - 1)]; }
};

// One reduce_text replayed; false where the text is outside the language.
// The registers live in locals while the steps run. q is the mark of the
// final pass, count the placeholder_count where the reduction stopped.
template <class Values>
bool reduce(const Reduction& reduction, Registers& regs, float* slots, const Values& values,
            int& mark, int& count);

extern template bool reduce<CaseValues>(const Reduction&, Registers&, float*, const CaseValues&,
                                        int&, int&);
extern template bool reduce<SpanValues>(const Reduction&, Registers&, float*, const SpanValues&,
                                        int&, int&);

}  // namespace tram::compiled_form
