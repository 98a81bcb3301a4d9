#include "host/eval_command.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "common/number_format.h"
#include "forecast/evaluator.h"

namespace tram {

namespace {

constexpr int kMaxIndependentCount = 32766;  // Y = N+1 must stay a 16-bit number

std::optional<int> whole_number(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

std::optional<float> real_number(std::string_view text) {
  const std::optional<double> value = parse_whole_number(text);
  if (!value) return std::nullopt;
  return single_from_input(*value);
}

int fail(std::ostream& err, const std::string& line) {
  err << "tramblex eval: " << line << '\n';
  return 2;
}

}  // namespace

int run_eval_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<std::string> formula;
  std::optional<int> independent_count;
  std::optional<float> invert;
  std::vector<std::string> sets;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.rfind("--", 0) != 0) {
      if (formula) return fail(err, "only one formula can be given, '" + word + "' is a second");
      formula = word;
      continue;
    }
    if (word != "--independent-count" && word != "--set" && word != "--invert") {
      return fail(err, "unknown option '" + word + "'");
    }
    if (i + 1 >= args.size()) return fail(err, word + " needs a value");
    const std::string& value = args[++i];
    if (word == "--independent-count") {
      if (independent_count) return fail(err, "--independent-count is given twice");
      independent_count = whole_number(value, 0, kMaxIndependentCount);
      if (!independent_count) {
        return fail(err, "--independent-count needs a whole number from 0 to " +
                             std::to_string(kMaxIndependentCount) + ", not '" + value + "'");
      }
    } else if (word == "--invert") {
      if (invert) return fail(err, "--invert is given twice");
      invert = real_number(value);
      if (!invert) return fail(err, "--invert needs a number, not '" + value + "'");
    } else {
      sets.push_back(value);
    }
  }
  if (!formula) return fail(err, "a formula is needed");
  if (!independent_count) return fail(err, "--independent-count N is needed");

  // Variables 1..N+1; Y is the last.
  const int n = *independent_count;
  std::vector<float> variables(static_cast<std::size_t>(n) + 1, 0.0f);
  for (const std::string& set : sets) {
    const std::size_t eq = set.find('=');
    const std::optional<int> v = eq == std::string::npos
                                     ? std::nullopt
                                     : whole_number(std::string_view(set).substr(0, eq), 1, n + 1);
    const std::optional<float> x =
        eq == std::string::npos ? std::nullopt : real_number(std::string_view(set).substr(eq + 1));
    if (!v || !x) {
      return fail(err, "--set needs V=X with V a variable number from 1 to " +
                           std::to_string(n + 1) + " and X a number, not '" + set + "'");
    }
    variables[static_cast<std::size_t>(*v - 1)] = *x;
  }

  const EvaluationResult result = invert ? solve_formula(*formula, *invert, variables, n)
                                         : evaluate_formula(*formula, variables, n);
  out << "value " << format_number_bare(result.value) << '\n' << "flag " << result.flag << '\n';
  return 0;
}

}  // namespace tram
