#include "host/menu.h"

#include <sstream>

#include "common/state_file.h"
#include "host/session.h"

namespace tram {

namespace {

constexpr int kNormal = 10;
constexpr int kHeading = 6;
constexpr int kWarning = 4;
constexpr const char* kInvalid = "INVALID ANSWER ... TRY AGAIN!";

// The title in lines of at most 38 characters, broken at blanks; a title
// that would need more than four lines so is cut into plain pieces of 38
// (four at most: a record holds 126 characters).
std::vector<std::string> title_lines(const std::string& title) {
  constexpr std::size_t kWidth = 38;
  constexpr std::size_t kMaxLines = 4;
  std::vector<std::string> lines;
  std::string current;
  bool fits = true;
  std::istringstream words(title);
  std::string word;
  while (fits && words >> word) {
    if (word.size() > kWidth) {
      fits = false;
    } else if (current.empty()) {
      current = word;
    } else if (current.size() + 1 + word.size() <= kWidth) {
      current += " " + word;
    } else {
      lines.push_back(current);
      current = word;
    }
  }
  if (!current.empty()) lines.push_back(current);
  if (fits && lines.size() <= kMaxLines) return lines;
  lines.clear();
  for (std::size_t p = 0; p < title.size(); p += kWidth)
    lines.push_back(title.substr(p, kWidth));
  return lines;
}

class Menu {
 public:
  Menu(Machine& machine, const ModuleRegistry& registry)
      : console_(machine.console),
        block_(machine.block),
        drives_(machine.drives),
        registry_(registry) {}

  std::string run() {
    note_report(block_);
    console_.standard_setup();
    title_ = read_title();
    std::vector<std::string> message;
    const MenuChoice* confirming = nullptr;
    // Every pass waits for one key: the menu never spins on its own.
    for (;;) {
      draw(message, confirming != nullptr);
      const Key key = console_.wait_key();
      const char answer = key.upper();
      if (confirming) {
        if (answer == 'Y') return start(*confirming, key);
        if (answer == 'N') {
          confirming = nullptr;
          message.clear();
        } else {
          message = {needs_fit_warning(*confirming), kInvalid};
        }
        continue;
      }
      const MenuChoice* choice = find(answer);
      if (!choice) {
        message = {kInvalid};
      } else if (!choice->program) {
        echo(key);
        return "";
      } else if (!registry_.find(choice->program)) {
        message = {ModuleRegistry::shown_name(choice->program) + " IS NOT AVAILABLE."};
      } else if (choice->needs_fit && block_.host_flag != kFitExists) {
        confirming = choice;
        message = {needs_fit_warning(*choice)};
      } else {
        return start(*choice, key);
      }
    }
  }

 private:
  std::string read_title() {
    StateFile state(drives_, block_.drive_letter);
    std::string title = state.read(kTitleRecord);
    state.close();
    return title;
  }

  static const MenuChoice* find(char key) {
    for (const MenuChoice& c : menu_choices()) {
      if (c.key == key) return &c;
    }
    return nullptr;
  }

  static std::string needs_fit_warning(const MenuChoice& choice) {
    return "NO FIT EXISTS; " + ModuleRegistry::shown_name(choice.program) + " NEEDS ONE.";
  }

  void echo(Key key) {
    console_.colour(kHeading, 0, 0);
    console_.print({Tab{15}, key.text()});
    console_.colour(kNormal, 0, 0);
  }

  std::string start(const MenuChoice& choice, Key key) {
    echo(key);
    const std::string program = ModuleRegistry::normalise(choice.program);
    if (choice.continue_at != kKeepContinueAt)
      block_.continue_at = static_cast<std::int16_t>(choice.continue_at);
    // The count of coefficients starts from a fit with an intercept each time.
    if (program == kRegressProgram) block_.term_count = block_.variable_count;
    block_.host_value = program;
    return program;
  }

  void line(const PrintItems& items, int colour = kNormal) {
    console_.colour(colour, 0, 0);
    console_.print_line(items);
    console_.colour(kNormal, 0, 0);
  }

  void draw(const std::vector<std::string>& message, bool confirming) {
    console_.clear_screen();
    console_.print_line();
    line({std::string(" TRAMBLEX  -  MAIN MENU")}, kHeading);
    console_.print_line();
    if (!title_.empty()) {
      for (const std::string& l : title_lines(title_))
        line({" " + l});
      console_.print_line();
    }
    line({std::string(" POINTS:"), static_cast<int>(block_.point_count), Tab{20},
          std::string("X VARIABLES:"), static_cast<int>(block_.independent_count)});
    if (block_.host_flag == kFitExists) {
      const bool origin = block_.intercept_choice == "Z";
      line({std::string(" FIT: R ="), block_.correlation_r,
            std::string(origin ? "(ZERO INTERCEPT)" : "(WITH INTERCEPT)")});
    } else {
      line({std::string(" FIT: NONE YET")});
    }
    console_.print_line();
    const Outcome outcome = last_outcome(block_);
    for (const std::string& l : outcome.lines) {
      line({" " + l}, outcome.failure ? kWarning : kNormal);
    }
    console_.print_line();
    for (const MenuChoice& c : menu_choices()) {
      const std::string key = " " + std::string(1, c.key);
      if (!c.program) {
        line({key, Tab{5}, std::string(c.description)});
        continue;
      }
      const std::string status = registry_.find(c.program) ? ModuleRegistry::shown_name(c.program)
                                                           : std::string("NOT AVAILABLE");
      line({key, Tab{5}, std::string(c.description), Tab{27}, status});
    }
    console_.print_line();
    for (const std::string& m : message)
      line({" " + m}, kWarning);
    line({std::string(confirming ? " START IT ANYWAY ? (Y/N)" : " YOUR CHOICE ?")}, kHeading);
  }

  Console& console_;
  SharedBlock& block_;
  const DriveMap& drives_;
  const ModuleRegistry& registry_;
  std::string title_;
};

}  // namespace

const std::vector<MenuChoice>& menu_choices() {
  static const std::vector<MenuChoice> choices = {
      {'R', "FIT THE EQUATION", kRegressProgram, kKeepContinueAt, false},
      {'P', "PREDICTIONS", kForecastProgram, kContinueAtStart, true},
      {'G', "PLOT OF THE EQUATION", kForecastProgram, kContinueAtPlot, true},
      {'D', "EQUATION DIRECTORY", kAtlasProgram, kKeepContinueAt, false},
      {'V', "TRANSFORMED-DATA PLOT", kViewProgram, kKeepContinueAt, true},
      {'Q', "QUIT", nullptr, kKeepContinueAt, false},
  };
  return choices;
}

std::string last_program(const SharedBlock& block) {
  if (!block.host_value.is_string()) return {};
  const std::string name = block.host_value.get<std::string>();
  return name.empty() ? name : ModuleRegistry::normalise(name);
}

void note_report(SharedBlock& block) {
  if (last_program(block) != kRegressProgram) return;
  const int code = block.return_code;
  if (code == kReturnSolved) block.host_flag = kFitExists;
  if (code == kReturnFailedContinue || code == kReturnFailedStop) block.host_flag = 0;
}

Outcome last_outcome(const SharedBlock& block) {
  const std::string last = last_program(block);
  const int code = block.return_code;
  const bool zero_pivot = block.continue_at == kContinueAfterZeroPivot;
  if (last.empty()) return {{"NO MODULE HAS RUN YET."}, false};
  // TRAMATLS leaves return_code as it found it: only the menu knows it ran.
  if (last == kAtlasProgram) return {{"TRAMATLS: EQUATION DIRECTORY CLOSED."}, false};
  if (last == kRegressProgram) {
    const std::string failed =
        zero_pivot ? "TRAMREGR: FAILED, ZERO PIVOT." : "TRAMREGR: FAILED, R ABOVE 1.";
    if (code == kReturnSolved) return {{"TRAMREGR: SOLVED."}, false};
    if (code == kReturnFailedContinue) return {{failed, "YOU CHOSE TO CONTINUE."}, true};
    if (code == kReturnFailedStop) return {{failed, "YOU CHOSE TO STOP."}, true};
  }
  if (last == kForecastProgram && code == kReturnForecastEnded)
    return {{"TRAMFORE: PREDICTION AND PLOT ENDED."}, false};
  if (last == kViewProgram && code == kReturnViewSeen)
    return {{"TRAMVIEW: TRANSFORMED-DATA PLOT SEEN."}, false};
  return {
      {ModuleRegistry::shown_name(last) + ": UNKNOWN RETURN CODE " + std::to_string(code) + "."},
      true};
}

Module menu_module(const ModuleRegistry& registry) {
  return [&registry](Machine& machine) { return Menu(machine, registry).run(); };
}

void register_menu(ModuleRegistry& registry) {
  registry.add(kMainProgram, menu_module(registry));
}

}  // namespace tram
