#pragma once
// The transformation of the data uses TRAMFORE's own evaluator, compiled,
// so that the columns the fit sees are the ones TRAMFORE computes back.

#include "host/session.h"

namespace tram {

FormulaEvaluator forward_evaluator(int independent_count);

}  // namespace tram
