#include "host/eval_command.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "common/number_format.h"
#include "forecast/compiled_formula.h"
#include "host/expression.h"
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

// What eval found: the notation (compiled from an expression, or as given)
// and what it gives.
struct Evaluation {
  std::string compiled;  // the notation an expression compiled to; empty for a formula
  EvaluationResult result;
};

// The expression's variables as X1..Xn and Y, the names it may use.
ExpressionNames numbered_names(int independent_count) {
  ExpressionNames names;
  for (int v = 1; v <= independent_count; ++v)
    names.variables.push_back("X" + std::to_string(v));
  names.dependent = "Y";
  return names;
}

Evaluation evaluate(const std::vector<std::string>& args) {
  static const std::set<std::string> kOwn = {"--independent-count", "--set", "--invert",
                                             "--expression"};
  const CommonOptions options = parse_common_options(args, kOwn);
  if (options.arguments.size() > 1) {
    bad("only one formula can be given, '" + options.arguments[1] + "' is a second");
  }
  std::optional<int> independent_count;
  std::optional<float> invert;
  std::optional<std::string> expression;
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
    } else if (name == "--expression") {
      if (expression) bad("--expression is given twice");
      expression = value;
    } else if (name == "--invert") {
      if (invert) bad("--invert is given twice");
      invert = real_number(value);
      if (!invert) bad("--invert needs a number, not '" + value + "'");
    } else {
      sets.push_back(value);
    }
  }
  if (expression && !options.arguments.empty()) {
    bad("give a formula or --expression, not both ('" + options.arguments[0] + "' is a formula)");
  }
  if (!expression && options.arguments.empty()) bad("a formula or --expression TEXT is needed");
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

  Evaluation out;
  std::string text = expression ? std::string() : options.arguments[0];
  if (expression) {
    // Solving for Y needs the shape the inversion undoes; a forward look
    // takes Y anywhere.
    const CompiledExpression compiled = compile_expression(
        *expression, numbered_names(n), invert ? ExpressionRole::kDependent : ExpressionRole::kAny);
    if (compiled.error) {
      std::string why = describe(*compiled.error);
      for (char& c : why) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';  // one line
      }
      bad("--expression: " + why);
    }
    text = out.compiled = compiled.formula;
  }
  const CompiledFormula formula(text, n);
  out.result = invert ? formula.solve(*invert, variables) : formula.evaluate(variables);
  return out;
}

}  // namespace

std::vector<OptionHelp> eval_options() {
  return {
      {"--independent-count", "N", "the number of independent variables; Y is variable N+1"},
      {"--set", "V=X", "variable V (1 to N+1) is X; the others are 0 (repeatable)"},
      {"--invert", "W", "solve the formula for the Y that gives W"},
      {"--expression", "TEXT", "an expression, compiled to the notation first"},
      {"--help", "", "show this help and exit"},
      {"--version", "", "show the version and exit"},
  };
}

int run_eval_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Evaluation e;
  try {
    e = evaluate(args);
  } catch (const std::invalid_argument& fault) {
    err << "tramblex eval: " << fault.what() << '\n';
    return 2;
  }
  if (!e.compiled.empty()) out << "formula " << e.compiled << '\n';
  // An undefined value has no number: the one the evaluator left means nothing.
  const std::string value = e.result.flag == kFlagUndefined ? std::string("undefined")
                                                             : format_number_bare(e.result.value);
  out << "value " << value << '\n' << "flag " << e.result.flag << '\n';
  return 0;
}

}  // namespace tram
