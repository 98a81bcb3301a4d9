#include "host/eval_command.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "common/number_format.h"
#include "forecast/compiled_formula.h"
#include "platform/program.h"

namespace tram {

namespace {

constexpr int kMaxIndependentCount = 32766;  // Y = N+1 must stay a 16-bit number

[[noreturn]] void bad(const std::string& message) {
  throw std::invalid_argument(message);
}

// A value typed for a variable or a target: the number format's reading,
// rounded to single precision.
std::optional<float> real_number(std::string_view text) {
  const std::optional<double> value = parse_whole_number(text);
  if (!value) return std::nullopt;
  return single_from_input(*value);
}

EvaluationResult evaluate(const std::vector<std::string>& args) {
  static const std::set<std::string> kOwn = {"--independent-count", "--set", "--invert"};
  const CommonOptions options = parse_common_options(args, kOwn);
  if (options.arguments.size() > 1) {
    bad("only one formula can be given, '" + options.arguments[1] + "' is a second");
  }
  std::optional<int> independent_count;
  std::optional<float> invert;
  std::vector<std::string> sets;
  for (const auto& [name, value] : options.given) {
    // The options of the screen, the block and the drives have no use here.
    if (!kOwn.count(name)) bad("unknown option " + name);
    if (name == "--independent-count") {
      if (independent_count) bad("--independent-count is given twice");
      independent_count = read_whole_number(value, 0, kMaxIndependentCount);
      if (!independent_count) {
        bad("--independent-count needs a whole number from 0 to " +
            std::to_string(kMaxIndependentCount) + ", not '" + value + "'");
      }
    } else if (name == "--invert") {
      if (invert) bad("--invert is given twice");
      invert = real_number(value);
      if (!invert) bad("--invert needs a number, not '" + value + "'");
    } else {
      sets.push_back(value);
    }
  }
  if (options.arguments.empty()) bad("a formula is needed");
  if (!independent_count) bad("--independent-count N is needed");

  // Variables 1..N+1; Y is the last.
  const int n = *independent_count;
  std::vector<float> variables(static_cast<std::size_t>(n) + 1, 0.0f);
  for (const std::string& set : sets) {
    const std::size_t eq = set.find('=');
    const std::optional<int> v =
        eq == std::string::npos ? std::nullopt : read_whole_number(set.substr(0, eq), 1, n + 1);
    const std::optional<float> x =
        eq == std::string::npos ? std::nullopt : real_number(std::string_view(set).substr(eq + 1));
    if (!v || !x) {
      bad("--set needs V=X with V a variable number from 1 to " + std::to_string(n + 1) +
          " and X a number, not '" + set + "'");
    }
    variables[static_cast<std::size_t>(*v - 1)] = *x;
  }

  const CompiledFormula formula(options.arguments[0], n);
  return invert ? formula.solve(*invert, variables) : formula.evaluate(variables);
}

}  // namespace

int run_eval_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  EvaluationResult result;
  try {
    result = evaluate(args);
  } catch (const std::invalid_argument& e) {
    err << "tramblex eval: " << e.what() << '\n';
    return 2;
  }
  out << "value " << format_number_bare(result.value) << '\n' << "flag " << result.flag << '\n';
  return 0;
}

}  // namespace tram
