#pragma once
// The main program's menu: the module "TRAMBLEX.EXE" that every module
// hands back to. It shows the session, the fit and what the last module
// reported, and starts the next module by one key.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/data_set.h"
#include "common/machine.h"

namespace tram {

inline constexpr int kKeepContinueAt = -1;

// One choice of the menu.
struct MenuChoice {
  char key;
  const char* description;
  const char* program;  // nullptr: quit
  int continue_at;      // set before the start; kKeepContinueAt leaves it
  bool needs_fit;
};
const std::vector<MenuChoice>& menu_choices();

// What the last module reported, in words (one or two lines of at most 38
// characters), and whether it was a failure (shown in the warning colour).
struct Outcome {
  std::vector<std::string> lines;
  bool failure = false;
};
Outcome last_outcome(const SharedBlock& block);

// The program the menu started last, from the block ("" before the first).
std::string last_program(const SharedBlock& block);

// Takes note of the last module's report in the main program's fields:
// after TRAMREGR, host_flag says whether its fit exists or why it failed.
void note_report(SharedBlock& block);

// The menu's W: writes the pictures of the fit in force (the block after
// TRAMREGR) and says into which folder, and which files. Throws
// std::exception with one line when they cannot be drawn or written.
inline constexpr char kPicturesKey = 'W';
struct PicturesWritten {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> files;
};
using PictureWriter = std::function<PicturesWritten(const SharedBlock& block)>;

// The menu's F: the forms that a transformation makes linear, ranked on
// the session's data in Y's own units, a page at a time; the one chosen is
// written as a project beside the current one and becomes the session's
// (its block and state file prepared afresh), so that TRAMREGR fits it.
inline constexpr char kFormsKey = 'F';
struct FoundForm {
  int rank = 0;
  double deviation = 0.0;  // the raw-unit residual standard deviation
  std::string equation;    // in plain raw form, UTF-8
};
struct FormFinder {
  // The forms, best first. Throws std::exception with one line.
  std::function<std::vector<FoundForm>()> forms;
  // Writes the form of `rank` (of the last forms()) as a project and makes
  // it the session's: `block` becomes its prepared block, the session's
  // files are written. Returns the project file. Throws std::exception
  // with one line, and then nothing has changed.
  std::function<std::filesystem::path(int rank, SharedBlock& block)> choose;

  explicit operator bool() const { return forms && choose; }
};

// The menu module. It shows the session, the fitted equation while a fit
// exists (E shows all of it on pages of its own), how far the fit can be
// trusted (R², its accuracy and the worst warning; S shows the whole
// summary on pages) and what the last module reported, and asks for a
// choice as the modules ask: the key echoed, an invalid one answered in
// red. It offers the programs found in `registry` and shows the others as
// not available; `registry` must outlive the module. It returns the
// program to start, or "" when the person quits (Q, or Y when asked after
// TRAMREGR's "stop" whether to end the session). The fit is judged on
// `data`, the project's own numbers; without them on the block's data. W
// writes the fit's pictures through `pictures`; without it, W says that
// this session writes none. F lists and chooses the forms through `forms`;
// without it, F says that this session finds none.
Module menu_module(const ModuleRegistry& registry, std::shared_ptr<const DataSet> data = nullptr,
                   PictureWriter pictures = {}, FormFinder forms = {});

// Adds the menu to `registry` as "TRAMBLEX.EXE".
void register_menu(ModuleRegistry& registry, std::shared_ptr<const DataSet> data = nullptr,
                   PictureWriter pictures = {}, FormFinder forms = {});

}  // namespace tram
