#include "host/forward_evaluator.h"

#include <memory>
#include <optional>

#include "formula/formula.h"

namespace tram {

FormulaEvaluator forward_evaluator(int independent_count) {
  // A column's formula is compiled at its first point and replayed at the
  // others.
  auto last = std::make_shared<std::optional<CompiledFormula>>();
  return [last, independent_count](const std::string& formula, const std::vector<float>& values) {
    if (!*last || (*last)->text() != formula) last->emplace(formula, independent_count);
    return (*last)->evaluate(values);
  };
}

}  // namespace tram
