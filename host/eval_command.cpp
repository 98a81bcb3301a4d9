#include "host/eval_command.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "common/json_text.h"
#include "common/number_format.h"
#include "formula/formula.h"
#include "platform/program.h"

namespace tram {

namespace {

constexpr int kMaxIndependentCount = 32766;  // Y = N+1 must stay a 16-bit number

[[noreturn]] void bad(const std::string& message) {
  throw std::invalid_argument(message);
}

// A text of the command line in a message: cut, and on one line.
std::string shown(const std::string& text) {
  return one_line(cut_text(text));
}

// A value typed for a variable or a target (`given` is the option's whole
// value): the number format's reading, by the rule of every number that
// comes in, or one line that says what is wrong with it.
float real_value(const std::string& option, const std::string& given, const std::string& text) {
  const std::optional<double> value = parse_whole_number(text);
  if (!value) bad(option + " " + shown(given) + ": '" + shown(text) + "' is not a number");
  if (const char* why = single_input_fault(*value)) {
    bad(option + " " + shown(given) + ": " + shown(text) + " " + why);
  }
  return static_cast<float>(*value);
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
  // The options of the screen, the block and the drives have no use here.
  const CommonOptions options = parse_common_options(args, kOwn, OptionScope{"tramblex eval", {}});
  if (options.arguments.size() > 1) {
    bad("only one formula can be given, '" + shown(options.arguments[1]) + "' is a second");
  }
  std::optional<int> independent_count;
  std::optional<float> invert;
  std::optional<std::string> expression;
  std::vector<std::string> sets;
  for (const auto& [name, value] : options.given) {
    if (name == "--independent-count") {
      if (independent_count) bad("--independent-count is given twice");
      independent_count = read_whole_number(value, 0, kMaxIndependentCount);
      if (!independent_count) {
        bad("--independent-count needs a whole number from 0 to " +
            std::to_string(kMaxIndependentCount) + ", not '" + shown(value) + "'");
      }
    } else if (name == "--expression") {
      if (expression) bad("--expression is given twice");
      expression = value;
    } else if (name == "--invert") {
      if (invert) bad("--invert is given twice");
      if (!parse_whole_number(value)) bad("--invert needs a number, not '" + shown(value) + "'");
      invert = real_value("--invert", value, value);
    } else {
      sets.push_back(value);
    }
  }
  if (expression && !options.arguments.empty()) {
    bad("give a formula or --expression, not both ('" + shown(options.arguments[0]) +
        "' is a formula)");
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
    if (!v || !parse_whole_number(set.substr(eq + 1))) {
      bad("--set needs V=X with V a variable number from 1 to " + std::to_string(n + 1) +
          " and X a number, not '" + shown(set) + "'");
    }
    variables[static_cast<std::size_t>(*v - 1)] = real_value("--set", set, set.substr(eq + 1));
  }

  Evaluation out;
  std::string text = expression ? std::string() : options.arguments[0];
  if (expression) {
    // Solving for Y needs the shape the inversion undoes; a forward look
    // takes Y anywhere.
    const CompiledExpression compiled = compile_expression(
        *expression, numbered_names(n), invert ? ExpressionRole::kDependent : ExpressionRole::kAny);
    if (compiled.error) {
      bad("--expression: " + one_line(describe(*compiled.error)));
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
    err << "tramblex eval: " << one_line(fault.what()) << '\n';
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
