#include "host/tramblex.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "common/cp437.h"
#include "common/file_io.h"
#include "common/folder_lock.h"
#include "common/message_text.h"
#include "common/output_paths.h"
#include "common/session_files.h"
#include "host/batch_commands.h"
#include "host/demo_project.h"
#include "host/eval_command.h"
#include "host/forward_evaluator.h"
#include "host/menu.h"
#include "host/plot_command.h"
#include "host/project.h"
#include "host/rank_command.h"
#include "platform/file_printer.h"
#include "platform/program.h"
#include "ranking/ranking.h"

namespace tram {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  tramblex [PROJECT] [--work DIR] [options]  a session on PROJECT (without one, the demo)\n"
    "  tramblex prepare [PROJECT] [--work DIR]    prepare the session's files, run nothing\n"
    "  tramblex fit [PROJECT] ...                 the fit, printed (text, JSON or CSV)\n"
    "  tramblex predict [PROJECT] ...             predictions of Y, printed\n"
    "  tramblex rank [PROJECT] ...                every linearisable form, fitted and ranked\n"
    "  tramblex plot [PROJECT] --out FILE ...     a picture of the fit for a report (SVG, PDF, "
    "PNG)\n"
    "  tramblex eval FORMULA ...                  what a formula gives at chosen values\n"
    "  tramblex COMMAND --help                    the options of a command\n";
constexpr const char* kPrepareUsage =
    "usage: tramblex prepare [PROJECT] [--work DIR] [--drive L=DIR] [--block FILE]\n"
    "Writes the shared block and TRAMSTAT.DAT of a session on PROJECT (without one, the\n"
    "demo) and prints where they are.\n";
constexpr const char* kEvalUsage =
    "usage: tramblex eval FORMULA --independent-count N [--set V=X]... [--invert W]\n"
    "       tramblex eval --expression TEXT --independent-count N [--set V=X]... [--invert W]\n"
    "Evaluates FORMULA, written in the formula notation, with variable V set to X (1..N\n"
    "are X(1)..X(N), N+1 is Y); with --invert, solves it for the Y that gives W.\n"
    "An expression (such as \"ln(Y) - 2*X1\", its variables X1..XN and Y) is compiled\n"
    "to the notation first, which is printed as \"formula F\".\n"
    "Prints the value and the result flag (0 fine, 1 Y not once, 2 too complex, 3 undefined).\n";

const OptionHelp kWorkOption{"--work", "DIR",
                             "the work folder (default: beside the project, NAME.work)"};

// The options of a command as its --help lists them: --work, then those of
// the common options it takes (all of them, when `taken` is empty), and
// --help and --version.
std::vector<OptionHelp> command_options(const std::set<std::string>& taken = {}) {
  std::vector<OptionHelp> all{kWorkOption};
  for (const OptionHelp& o : common_options()) {
    if (taken.empty() || taken.count(o.name) || o.value.empty()) all.push_back(o);
  }
  return all;
}

// --help and --version, when asked for: true when one was answered.
bool answered_help(const CommonOptions& options, const std::string& usage,
                   const std::vector<OptionHelp>& listed, std::ostream& out) {
  if (options.help) {
    out << usage << "\noptions:\n" << describe_options(listed);
    return true;
  }
  if (options.version) {
    out << version_text("tramblex") << "\n";
    return true;
  }
  return false;
}

[[noreturn]] void bad(const std::string& message) {
  throw std::invalid_argument(message);
}

struct Prepared {
  Project project;
  Session session;
  SessionPlace place;
};

// Reads the project and transforms its data; nothing is written yet.
Prepared prepare(const CommonOptions& options) {
  if (options.arguments.size() > 1) bad("unexpected argument \"" + options.arguments[1] + "\"");
  const bool demo = options.arguments.empty();
  Prepared p;
  p.project = demo ? demo_project() : load_project(options.arguments[0]);
  p.session = prepare_session(p.project, forward_evaluator(p.project.independent_count()));

  SessionPlace& place = p.place;
  if (const auto it = options.extra.find("--work"); it != options.extra.end()) {
    if (it->second.empty()) bad("--work needs a folder");
    place.work = it->second;
  } else {
    place.work = demo ? fs::path(kDemoWorkFolder) : default_work_folder(options.arguments[0]);
  }
  place.drives = options.drives;
  if (!place.drives.maps(p.project.drive)) place.drives.map(p.project.drive, place.work);
  place.block_file = options.block ? *options.block : place.work / kBlockFileName;
  place.state_file = place.drives.real_path(p.project.drive, kStateFileName);
  return p;
}

// The fit the work folder holds from an earlier session of the same
// project, taken into this one. A block that cannot be read, or one of
// another project, is prepared afresh, as it always was.
void keep_earlier_fit(Prepared& p) {
  SharedBlock earlier;
  try {
    earlier = load_session_block(p.place.block_file, p.place.drives);
  } catch (const std::exception&) {
    return;
  }
  keep_earlier_fit(p.session.block, earlier);
}

// Every file the run reads and writes, checked before anything is written:
// the session's pair (and, when it runs, the printer file and the dumps)
// never over the project, its data, the key script or one another.
void check_files(const Prepared& p, const CommonOptions& options, bool runs) {
  std::vector<NamedFile> outputs = {
      {"the block", p.place.block_file},
      {"the pending block", pending_block_path(p.place.block_file)},
      {"the state file", p.place.state_file},
  };
  std::vector<NamedFile> inputs;
  if (!p.project.file.empty()) inputs.push_back({"the project file", p.project.file});
  if (!p.project.data_file.empty()) inputs.push_back({"its data file", p.project.data_file});
  if (runs && options.printer) outputs.push_back({"the printer file", *options.printer});
  if (runs && options.keys && *options.keys != "-")
    inputs.push_back({"the key script", *options.keys});
  check_output_files(outputs, inputs, runs ? options.dump : std::nullopt);
}

// The locks of the folders a session writes in: the block's and the state
// file's, in the order of their real names, each once.
std::vector<std::unique_ptr<FolderLock>> lock_folders(const SessionPlace& place) {
  std::set<fs::path> folders;
  for (const fs::path& file : {place.block_file, place.state_file}) {
    std::error_code ec;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const fs::path real = fs::weakly_canonical(folder, ec);
    // A folder that is not there holds nothing to keep apart: the write
    // into it fails and says so.
    if (fs::is_directory(folder, ec)) folders.insert(real.empty() ? folder : real);
  }
  std::vector<std::unique_ptr<FolderLock>> locks;
  for (const fs::path& folder : folders)
    locks.push_back(std::make_unique<FolderLock>(folder));
  return locks;
}

// Writes the session's pair, one writer at a time: the locks returned are
// held for as long as the run writes there. With `keep_fit`, the fit of an
// earlier session of the project, read under the locks, is taken along.
// The block's text is `writer`'s, which a session's hand-overs go on with.
std::vector<std::unique_ptr<FolderLock>> write(Prepared& p, bool keep_fit,
                                               BlockFileWriter& writer) {
  // The folders made here go again when the session cannot be written.
  std::vector<fs::path> made;
  for (fs::path f = p.place.work; !f.empty() && !fs::exists(f); f = f.parent_path()) {
    made.push_back(f);
    if (f == f.parent_path()) break;
  }
  const auto remove_made = [&] {
    std::error_code ignored;
    for (const fs::path& f : made)
      fs::remove(f, ignored);  // only while empty
  };
  std::error_code ec;
  fs::create_directories(p.place.work, ec);
  if (ec || !fs::is_directory(p.place.work)) {
    remove_made();
    throw PlatformError("cannot make the work folder " + p.place.work.string() +
                        (ec ? ": " + ec.message() : std::string()));
  }
  std::vector<std::unique_ptr<FolderLock>> locks;
  try {
    locks = lock_folders(p.place);
    // No other run writes there now: what a killed one left goes.
    remove_stale_temporaries(p.place.block_file, OtherWriters::kNone);
    remove_stale_temporaries(p.place.state_file, OtherWriters::kNone);
    if (keep_fit) keep_earlier_fit(p);
    write_session(p.session, p.place.block_file, p.place.state_file, writer);
  } catch (...) {
    locks.clear();
    remove_made();
    throw;
  }
  return locks;
}

int run_prepare(const std::vector<std::string>& args, std::ostream& out) {
  // It runs nothing: the options of a screen, keys and a printer have no use.
  const std::set<std::string> taken = {"--drive", "--block"};
  const CommonOptions options =
      parse_common_options(args, {"--work"}, OptionScope{"tramblex prepare", taken});
  if (answered_help(options, kPrepareUsage, command_options(taken), out)) return 0;
  // Afresh, whatever the work folder holds: no earlier fit is kept.
  Prepared p = prepare(options);
  check_files(p, options, false);
  BlockFileWriter writer;
  const auto locks = write(p, false, writer);
  const std::string drive(1, p.project.drive);
  out << "prepared " << (options.arguments.empty() ? "the demo project" : options.arguments[0])
      << " (" << p.project.point_count() << " points, " << p.project.variable_count()
      << " columns)\n"
      << "block:      " << p.place.block_file.string() << "\n"
      << "state file: " << p.place.state_file.string() << " (" << drive << ":" << kStateFileName
      << ")\n";
  return 0;
}

std::uintmax_t size_of(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

// The printer file of a session without --printer, in the work folder: at
// the end of a session that printed, its text beside it, and where both are.
class SessionPrinter {
 public:
  explicit SessionPrinter(const fs::path& work)
      : file_(work / kPrinterFileName), size_before_(size_of(file_)) {
    // What a session killed while it wrote the text left.
    remove_stale_temporaries(text_file());
  }
  const fs::path& file() const { return file_; }

  void finish(std::ostream& out) const {
    if (size_of(file_) == size_before_) return;
    const fs::path text = text_file();
    try {
      const FileText raw = read_regular_file(file_);
      if (!raw) throw std::runtime_error(raw.fault);
      write_file_atomically(text, printer_text(raw.text), Durability::kUnsynced);
    } catch (const std::runtime_error& e) {
      std::cerr << one_line("tramblex: cannot write " + text.string() + ": " + e.what()) << "\n";
      out << one_line("the printed predictions: " + file_.string()) << "\n";
      return;
    }
    out << one_line("the printed predictions: " + file_.string() + ", as text in " + text.string())
        << "\n";
  }

 private:
  fs::path text_file() const { return fs::path(file_).replace_extension(".txt"); }

  fs::path file_;
  std::uintmax_t size_before_;
};

// F on the menu: the forms ranked on the project's data; the one chosen
// is written beside the project and becomes the session's project, in the
// same work folder.
FormFinder form_finder(Prepared& p, DataSet& data, BlockFileWriter& writer) {
  auto ranking = std::make_shared<Ranking>();
  FormFinder finder;
  finder.forms = [&p, ranking] {
    *ranking = rank_forms(ranking_data(p.project));
    std::vector<FoundForm> out;
    for (const RankedCandidate& c : ranking->candidates) {
      out.push_back({c.rank, c.raw.residual_standard_deviation,
                     c.equation.text.empty() ? c.form.name : c.equation.text});
    }
    return out;
  };
  finder.choose = [&p, &data, &writer, ranking](int rank, SharedBlock& block) {
    const RankedCandidate& c = ranking->candidates.at(static_cast<std::size_t>(rank) - 1);
    const fs::path file = form_project_file(p.project, rank, p.place.work);
    write_ranked_project(p.project, c, file);
    // Read back and prepared as a session on it would be.
    Project next = load_project(file);
    Session session = prepare_session(next, forward_evaluator(next.independent_count()));
    write_session(session, p.place.block_file, p.place.state_file, writer);
    data = analysis_data(next);
    p.project = std::move(next);
    p.session.state_records = session.state_records;
    block = std::move(session.block);
    return file;
  };
  return finder;
}

int run_session(const std::vector<std::string>& args,
                const std::function<void(ModuleRegistry&)>& add_modules, std::ostream& out) {
  CommonOptions options = parse_common_options(args, {"--work"});
  if (answered_help(options, kUsage, command_options(), out)) return 0;
  Prepared p = prepare(options);
  // What the modules print is kept: in the work folder unless --printer
  // names a file.
  std::optional<SessionPrinter> printer;
  if (!options.printer) {
    printer.emplace(p.place.work);
    options.printer = printer->file();
  }
  check_files(p, options, true);
  // Held to the end: no other run writes the pair (or the printer file)
  // while this one runs.
  std::vector<std::unique_ptr<FolderLock>> locks;
  std::string last;
  try {
    // The front-end comes before any file is written, so that a bad key
    // script or a missing display leaves the work folder as it was; it is
    // gone before the last words, so that a terminal is itself again.
    Platform platform(options, "TRAMBLEX");
    BlockFileWriter writer;
    locks = write(p, true, writer);
    ModuleRegistry registry;
    add_modules(registry);
    // The project's numbers, for the menu's judgement of the fit; the
    // form chosen on F puts its own in their place.
    const auto data = std::make_shared<DataSet>(analysis_data(p.project));
    // W on the menu: the pictures of the fit in force, of this project, in
    // the work folder.
    register_menu(
        registry, data,
        [&p](const SharedBlock& block) {
          return PicturesWritten{
              p.place.work,
              write_fit_pictures(p.project, block.intercept_choice == "Z", p.place.work)};
        },
        form_finder(p, *data, writer));
    last = run_programs(platform.console(), p.session.block, p.place.drives, registry, kMainProgram,
                        p.place.block_file, writer);
  } catch (...) {
    if (printer) printer->finish(out);
    throw;
  }
  if (printer) printer->finish(out);
  if (!last.empty()) throw PlatformError("there is no program " + last + " to start");
  return 0;
}

}  // namespace

fs::path default_work_folder(const fs::path& project) {
  fs::path work = project;
  work.replace_extension(".work");
  if (work == project) work += ".work";
  return work;
}

int tramblex_main(const std::vector<std::string>& args,
                  const std::function<void(ModuleRegistry&)>& add_modules, std::ostream& out) {
  if (!args.empty() && args[0] == "eval") {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const auto given = [&](const char* flag) {
      return std::find(rest.begin(), rest.end(), flag) != rest.end();
    };
    if (given("--help") || given("-h")) {
      out << kEvalUsage << "\noptions:\n" << describe_options(eval_options());
      return 0;
    }
    if (given("--version")) {
      out << version_text("tramblex") << "\n";
      return 0;
    }
    return guarded("tramblex eval", [&] { return run_eval_command(rest, out, std::cerr); });
  }
  if (!args.empty() && (args[0] == "fit" || args[0] == "predict" || args[0] == "rank")) {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "rank")
      return guarded("tramblex rank", [&] { return run_rank_command(rest, out, std::cerr); });
    if (args[0] == "fit")
      return guarded("tramblex fit", [&] { return run_fit_command(rest, out, std::cerr); });
    return guarded("tramblex predict", [&] { return run_predict_command(rest, out, std::cerr); });
  }
  if (!args.empty() && args[0] == "plot") {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    return guarded("tramblex plot", [&] { return run_plot_command(rest, out, std::cerr); });
  }
  return guarded("tramblex", [&] {
    if (!args.empty() && args[0] == "prepare") {
      return run_prepare(std::vector<std::string>(args.begin() + 1, args.end()), out);
    }
    return run_session(args, add_modules, out);
  });
}

}  // namespace tram
