#include "host/menu.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "common/dialog.h"
#include "common/state_file.h"
#include "host/fit_report.h"
#include "host/menu_forms.h"
#include "host/session.h"

namespace tram {

namespace {

constexpr const char* kChoicePrompt = "YOUR CHOICE ?";
constexpr const char* kStartAnyway = "START IT ANYWAY ? (Y/N)";
constexpr const char* kEndSession = "END THE SESSION ? (Y/N)";
constexpr const char* kBackToMenu = "PRESS ANY KEY FOR THE MENU";
// The lowest row of the menu's prompt, so that the menu waits with all of
// it in sight (a line end on row 24 scrolls).
constexpr int kLastPromptRow = 23;
// The pages of the equation: its rows from row 6 to row 23.
constexpr int kPageFirstRow = 6;
constexpr int kPageRows = 18;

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

// A UTF-8 text in the console's characters (the names were checked to be
// among them when the project was read).
std::string shown_text(const std::string& utf8) {
  return utf8_to_cp437(utf8).value_or(utf8);
}

// One row of the menu in its colour; a spacer is an empty row that goes
// when the screen is short of rows.
struct Row {
  PrintItems items;
  int colour = kNormalColour;
  bool spacer = false;
};

int colour_of(SummaryKind kind) {
  switch (kind) {
    case SummaryKind::kHeading:
      return kBrown;
    case SummaryKind::kWarning:
      return kRed;
    case SummaryKind::kText:
      break;
  }
  return kNormalColour;
}

class Menu {
 public:
  Menu(Machine& machine, const ModuleRegistry& registry, const DataSet* data,
       const PictureWriter& pictures, const FormFinder& forms)
      : console_(machine.console),
        block_(machine.block),
        drives_(machine.drives),
        registry_(registry),
        data_(data),
        pictures_(pictures),
        forms_(forms) {}

  std::string run() {
    note_report(block_);
    console_.standard_setup();
    read_texts();
    // "Stop" after a failed fit: the session may end here and now.
    bool stopped =
        last_program(block_) == kRegressProgram && block_.return_code == kReturnFailedStop;
    for (;;) {
      draw();
      if (stopped) {
        stopped = false;
        if (ask(kEndSession, "YN").upper() == 'Y') return "";
        console_.print_line();
      }
      if (const std::optional<std::string> next = choose()) return *next;
    }
  }

 private:
  void read_texts() {
    StateFile state(drives_, block_.drive_letter);
    // Without the project's own numbers, the data as the session holds them.
    const DataSet data =
        data_ != nullptr || block_.host_flag == kFitNone
            ? DataSet{}
            : block_data(block_, [&state](int record) { return state.read(record); });
    title_ = state.read(kTitleRecord);
    state.close();
    if (block_.host_flag == kFitNone) return;
    const ColumnTexts labels = load_labels(drives_, block_.drive_letter, block_.variable_count);
    if (block_.host_flag == kFitExists) equation_ = equation_lines(block_, labels);
    // Worked out here, from the block TRAMREGR left: the fit itself is the
    // one the modules use, unchanged.
    const DataSet& judged_data = data_ != nullptr ? *data_ : data;
    const std::optional<BlockJudgement> judged = judge_block_fit(block_, judged_data);
    if (!judged) return;
    if (block_.host_flag == kFitExists) {
      accuracy_ = accuracy_line(*judged);
      plain_ = plain_equation(judged_data, judged->fit, judged->zero_intercept);
    }
    warning_ = warning_line(*judged);
    summary_ = summary_pages(summary_blocks(*judged, judged_data, labels), kPageRows);
  }

  // The one-key question of every dialog: the prompt in brown, the key
  // echoed below it, an invalid key answered and the question asked again.
  Key ask(const char* prompt, std::string_view keys) {
    return ask_one_key(console_, keys,
                       [&] { print_in_colour(console_, kBrown, {{std::string(prompt)}}); });
  }

  // A message in red between empty lines, as the invalid-answer message.
  void warn(const std::string& message) { print_in_colour(console_, kRed, {{}, {message}, {}}); }

  // Asks for a choice until one starts a module (its name), quits ("") or
  // needs the menu drawn again (nothing).
  std::optional<std::string> choose() {
    for (;;) {
      const char key = ask(kChoicePrompt, accepted_keys()).upper();
      if (key == kEquationKey) {
        show_equation();
        return std::nullopt;
      }
      if (key == kSummaryKey) {
        show_summary();
        return std::nullopt;
      }
      if (key == kPicturesKey) {
        write_pictures();
        continue;
      }
      if (key == kFormsKey) {
        if (!forms_) {
          warn("THIS SESSION FINDS NO FORMS.");
          continue;
        }
        // A form chosen is a new session's block and state file: the menu
        // starts again on them.
        if (choose_form(console_, forms_, block_)) return std::string(kMainProgram);
        return std::nullopt;
      }
      const MenuChoice& choice = *find(key);
      if (!choice.program) return std::string();
      if (!registry_.find(choice.program)) {
        warn(ModuleRegistry::shown_name(choice.program) + " IS NOT AVAILABLE.");
        continue;
      }
      if (choice.needs_fit && block_.host_flag != kFitExists) {
        warn("NO FIT EXISTS; " + ModuleRegistry::shown_name(choice.program) + " NEEDS ONE.");
        if (ask(kStartAnyway, "YN").upper() != 'Y') {
          console_.print_line();
          continue;
        }
      }
      return start(choice);
    }
  }

  std::string accepted_keys() const {
    std::string keys;
    for (const MenuChoice& c : menu_choices())
      keys += c.key;
    if (block_.host_flag == kFitExists) keys += kEquationKey;
    if (!summary_.empty()) keys += kSummaryKey;
    return keys;
  }

  static const MenuChoice* find(char key) {
    for (const MenuChoice& c : menu_choices()) {
      if (c.key == key) return &c;
    }
    return nullptr;
  }

  std::string start(const MenuChoice& choice) {
    const std::string program = ModuleRegistry::normalise(choice.program);
    if (choice.continue_at != kKeepContinueAt)
      block_.continue_at = static_cast<std::int16_t>(choice.continue_at);
    // The count of coefficients starts from a fit with an intercept each time.
    if (program == kRegressProgram) block_.term_count = block_.variable_count;
    block_.host_value = program;
    return program;
  }

  void draw() {
    std::vector<Row> top = {{{}}, {{std::string(" TRAMBLEX  -  MAIN MENU")}, kBrown}, {{}}};
    if (!title_.empty()) {
      for (const std::string& l : title_lines(title_))
        top.push_back({{" " + l}});
      top.push_back({{}, kNormalColour, true});
    }
    top.push_back({{std::string(" POINTS:"), static_cast<int>(block_.point_count), Tab{20},
                    std::string("X VARIABLES:"), static_cast<int>(block_.independent_count)}});
    const FitLine fit = fit_line(block_);
    top.push_back({{fit.text}, fit.failure ? kRed : kNormalColour});
    if (!fit.kept.empty()) top.push_back({{fit.kept}});
    if (accuracy_) top.push_back({{accuracy_->text}, accuracy_->failure ? kRed : kNormalColour});
    if (warning_) top.push_back({{warning_->text}, kRed});

    std::vector<Row> bottom = {{{}, kNormalColour, true}};
    const Outcome outcome = last_outcome(block_);
    for (const std::string& l : outcome.lines)
      bottom.push_back({{" " + l}, outcome.failure ? kRed : kNormalColour});
    bottom.push_back({{}, kNormalColour, true});
    for (const MenuChoice& c : menu_choices()) {
      const std::string key = " " + std::string(1, c.key);
      // The summary, while there is one, before the last choice (quit).
      if (&c == &menu_choices().back() && !summary_.empty()) {
        bottom.push_back(
            {{" " + std::string(1, kSummaryKey), Tab{5}, std::string("SUMMARY OF THE FIT")}});
      }
      if (!c.program) {
        bottom.push_back({{key, Tab{5}, std::string(c.description)}});
        continue;
      }
      const std::string status = registry_.find(c.program) ? ModuleRegistry::shown_name(c.program)
                                                           : std::string("NOT AVAILABLE");
      bottom.push_back({{key, Tab{5}, std::string(c.description), Tab{27}, status}});
    }
    bottom.push_back({{}});

    // The equation gets the rows the rest leaves above the prompt. While
    // it does not fit whole, the empty rows between the parts give theirs,
    // the title's first, then those around the outcome: the fit's own
    // lines and the choices stay, and the note of what is left out says E.
    const auto room = [&] {
      return kLastPromptRow - 1 - static_cast<int>(top.size() + bottom.size());
    };
    int needed = 0;
    for (const ScreenRows& line : equation_)
      needed += static_cast<int>(line.size());
    // The equation in Y's own units in one row above it, where a row is
    // left after the whole of it (E shows it in any case).
    if (!plain_.empty() && room() > needed)
      top.push_back({{" " + cut_row(shown_text(plain_), 38)}});
    for (std::vector<Row>* part : {&top, &bottom}) {
      for (auto r = part->begin(); r != part->end() && room() < needed;) {
        r = r->spacer ? part->erase(r) : r + 1;
      }
    }
    for (const std::string& row : equation_excerpt(equation_, room()))
      top.push_back({{row}});

    console_.clear_screen();
    for (const std::vector<Row>* part : {&top, &bottom}) {
      for (const Row& row : *part)
        print_in_colour(console_, row.colour, {row.items});
    }
  }

  // W: the pictures of the fit into the work folder, and where they are,
  // below the menu as the warnings stand.
  void write_pictures() {
    if (block_.host_flag != kFitExists) {
      warn("NO FIT EXISTS; THE PICTURES NEED ONE.");
      return;
    }
    if (!pictures_) {
      warn("THIS SESSION WRITES NO PICTURES.");
      return;
    }
    PicturesWritten written;
    try {
      written = pictures_(block_);
    } catch (const std::exception& e) {
      std::vector<PrintItems> lines = {{}, {std::string("THE PICTURES CANNOT BE WRITTEN:")}};
      for (const std::string& piece : pieces(e.what(), 3))
        lines.push_back({piece});
      lines.push_back({});
      print_in_colour(console_, kRed, lines);
      return;
    }
    std::vector<PrintItems> lines = {{},
                                     {std::string(" THE PICTURES OF THE FIT (CURVES, FIT,")},
                                     {std::string(" RESIDUALS, DATA) ARE IN THE FOLDER")}};
    for (const std::string& piece : pieces(written.folder.string(), 3))
      lines.push_back({" " + piece});
    lines.push_back({" AS " + file_pattern(written.files) + "."});
    lines.push_back({});
    print_in_colour(console_, kNormalColour, lines);
    console_.notice("WROTE " + std::to_string(written.files.size()) + " PICTURES IN " +
                    written.folder.string());
  }

  // "picture-*.png AND picture-*.svg": the files by the start of their
  // names that they share, one pattern for each extension.
  static std::string file_pattern(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return "NO FILES";
    std::string start = files[0].stem().string();
    std::vector<std::string> extensions;
    for (const std::filesystem::path& f : files) {
      const std::string stem = f.stem().string();
      std::size_t n = 0;
      while (n < start.size() && n < stem.size() && start[n] == stem[n])
        ++n;
      start.resize(n);
      const std::string extension = f.extension().string();
      if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
        extensions.push_back(extension);
    }
    std::string out;
    for (const std::string& e : extensions)
      out += (out.empty() ? "" : " AND ") + start + "*" + e;
    return out;
  }

  // A text in the console's characters, in rows of 38 (at most `rows`; a
  // longer one keeps its end, after "...").
  static std::vector<std::string> pieces(const std::string& utf8, std::size_t rows) {
    constexpr std::size_t kWidth = 38;
    std::string text = utf8_to_cp437(utf8).value_or("");
    if (text.empty()) {
      // Not in the console's set: the plain characters, the others as "?".
      for (const char c : utf8) {
        const auto ch = static_cast<unsigned char>(c);
        if (ch >= 0x80 && ch < 0xc0) continue;  // the rest of a character
        text += ch >= 0x20 && ch < 0x80 ? c : '?';
      }
    }
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    if (text.size() > rows * kWidth) text = "..." + text.substr(text.size() - (rows * kWidth - 3));
    std::vector<std::string> out;
    for (std::size_t p = 0; p < text.size(); p += kWidth)
      out.push_back(text.substr(p, kWidth));
    return out;
  }

  // The whole equation, a page at a time, each until a key; first in Y's
  // own units.
  void show_equation() {
    std::vector<ScreenRows> lines;
    if (!plain_.empty()) {
      ScreenRows plain = {" IN Y'S OWN UNITS:"};
      for (const std::string& row : wrapped_rows(shown_text(plain_), 36))
        plain.push_back("  " + row);
      plain.emplace_back();
      lines.push_back(std::move(plain));
    }
    lines.insert(lines.end(), equation_.begin(), equation_.end());
    show_pages(" THE FITTED EQUATION", equation_pages(lines, kPageRows),
               [&](const std::string& row) { console_.print_line({row}); });
  }

  // The fit's summary, likewise.
  void show_summary() {
    show_pages(" THE FIT'S SUMMARY", summary_, [&](const SummaryRow& row) {
      print_in_colour(console_, colour_of(row.kind), {{row.text}});
    });
  }

  // Pages under a heading in brown ("(1 OF 2)" when there are more) and the
  // fit line, from row 6, each until a key; the last says the menu follows.
  template <typename Page, typename PrintRow>
  void show_pages(const std::string& title, const std::vector<Page>& pages, PrintRow print_row) {
    const FitLine fit = fit_line(block_);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      console_.clear_screen();
      console_.print_line();
      std::string heading = title;
      if (pages.size() > 1)
        heading += " (" + std::to_string(p + 1) + " OF " + std::to_string(pages.size()) + ")";
      print_in_colour(console_, kBrown, {{heading}});
      console_.print_line();
      print_in_colour(console_, fit.failure ? kRed : kNormalColour, {{fit.text}});
      console_.locate(kPageFirstRow);
      for (const auto& row : pages[p])
        print_row(row);
      // On row 25 without a line end: one there would scroll the page.
      console_.locate(kRows, 1);
      console_.print({std::string(p + 1 < pages.size() ? kPressAnyKey : kBackToMenu)});
      console_.wait_key();
    }
  }

  Console& console_;
  SharedBlock& block_;
  const DriveMap& drives_;
  const ModuleRegistry& registry_;
  const DataSet* data_;  // the project's numbers, or nullptr
  const PictureWriter& pictures_;
  const FormFinder& forms_;
  std::string title_;
  std::vector<ScreenRows> equation_;              // empty while no fit exists
  std::optional<FitLine> accuracy_;               // while a fit exists
  std::string plain_;                             // its equation in raw form, UTF-8
  std::optional<FitLine> warning_;                // the worst warning of a fit tried
  std::vector<std::vector<SummaryRow>> summary_;  // the S pages of a fit tried
};

}  // namespace

const std::vector<MenuChoice>& menu_choices() {
  static const std::vector<MenuChoice> choices = {
      {'R', "FIT THE EQUATION", kRegressProgram, kKeepContinueAt, false},
      {'P', "PREDICTIONS", kForecastProgram, kContinueAtStart, true},
      {'G', "PLOT OF THE EQUATION", kForecastProgram, kContinueAtPlot, true},
      {'D', "EQUATION DIRECTORY", kAtlasProgram, kKeepContinueAt, false},
      {'V', "TRANSFORMED-DATA PLOT", kViewProgram, kKeepContinueAt, true},
      {kFormsKey, "FIND THE FORM", nullptr, kKeepContinueAt, false},
      {kPicturesKey, "WRITE THE FIT'S PICTURES", nullptr, kKeepContinueAt, true},
      {'Q', "QUIT", nullptr, kKeepContinueAt, false},
  };
  return choices;
}

std::string last_program(const SharedBlock& block) {
  if (!block.host_value->is_string()) return {};
  const std::string name = block.host_value->get<std::string>();
  return name.empty() ? name : ModuleRegistry::normalise(name);
}

void note_report(SharedBlock& block) {
  if (last_program(block) != kRegressProgram) return;
  // Whatever it did, the fit in force is no longer an earlier session's.
  forget_kept_fit(block);
  const int code = block.return_code;
  if (code == kReturnSolved) block.host_flag = kFitExists;
  if (code == kReturnFailedContinue || code == kReturnFailedStop) {
    // continue_at says which failure it was; it may change before the next
    // fit, so host_flag keeps it.
    block.host_flag =
        block.continue_at == kContinueAfterZeroPivot ? kFitFailedZeroPivot : kFitFailedRAboveOne;
  }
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

Module menu_module(const ModuleRegistry& registry, std::shared_ptr<const DataSet> data,
                   PictureWriter pictures, FormFinder forms) {
  return [&registry, data, pictures = std::move(pictures),
          forms = std::move(forms)](Machine& machine) {
    return Menu(machine, registry, data.get(), pictures, forms).run();
  };
}

void register_menu(ModuleRegistry& registry, std::shared_ptr<const DataSet> data,
                   PictureWriter pictures, FormFinder forms) {
  registry.add(kMainProgram,
               menu_module(registry, std::move(data), std::move(pictures), std::move(forms)));
}

}  // namespace tram
