/*
 * Scans a formula once, left to right, collecting its delimited references and constants.
 */
#include "formula/notation.h"

namespace tram {

using namespace notation;

std::vector<FormulaArgument> read_arguments(std::string_view formula) {
  std::vector<FormulaArgument> out;
  const int n = length_of(formula);
  for (int p = 1; p <= n; ++p) {
    const char c = at(formula, p);
    if (c != '\\' && c != '/') continue;
    const std::optional<Delimited> arg = read_delimited(formula, p, n);
    if (!arg) {
      out.push_back({c, p, {}, false});
      break;
    }
    out.push_back({c, p, arg->body, true});
    // Continues after the closing delimiter, which would otherwise open another argument: "/2/B"
    // resumes at position 4.
    p = arg->close;
  }
  return out;
}

}  // namespace tram
