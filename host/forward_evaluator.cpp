#include "host/forward_evaluator.h"

#include "forecast/evaluator.h"

namespace tram {

FormulaEvaluator forward_evaluator(int independent_count) {
  return [independent_count](const std::string& formula, const std::vector<float>& values) {
    const EvaluationResult r = evaluate_formula(formula, values, independent_count);
    return FormulaResult{r.value, r.flag};
  };
}

}  // namespace tram
