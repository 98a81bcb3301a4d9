#include "host/tramblex.h"

#include <iostream>
#include <stdexcept>

#include "common/cp437.h"
#include "host/demo_project.h"
#include "host/eval_command.h"
#include "host/forward_evaluator.h"
#include "host/menu.h"
#include "host/project.h"
#include "platform/program.h"

namespace tram {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: tramblex [PROJECT] [--work DIR] [options], tramblex prepare [PROJECT] [--work DIR], "
    "tramblex eval ...";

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

void write(const Prepared& p) {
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
  try {
    write_session(p.session, p.place.block_file, p.place.state_file);
  } catch (...) {
    remove_made();
    throw;
  }
}

int run_prepare(const std::vector<std::string>& args, std::ostream& out) {
  const CommonOptions options = parse_common_options(args, {"--work"});
  const Prepared p = prepare(options);
  write(p);
  const std::string drive(1, p.project.drive);
  out << "prepared " << (options.arguments.empty() ? "the demo project" : options.arguments[0])
      << " (" << p.project.point_count() << " points, " << p.project.variable_count()
      << " columns)\n"
      << "block:      " << p.place.block_file.string() << "\n"
      << "state file: " << p.place.state_file.string() << " (" << drive << ":" << kStateFileName
      << ")\n";
  return 0;
}

int run_session(const std::vector<std::string>& args,
                const std::function<void(ModuleRegistry&)>& add_modules) {
  const CommonOptions options = parse_common_options(args, {"--work"});
  Prepared p = prepare(options);
  // The front-end comes before any file is written, so that a bad key
  // script or a missing display leaves the work folder as it was.
  Platform platform(options, "TRAMBLEX");
  write(p);
  ModuleRegistry registry;
  add_modules(registry);
  register_menu(registry);
  const std::string last = run_programs(platform.console(), p.session.block, p.place.drives,
                                        registry, kMainProgram, p.place.block_file);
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
    return guarded("tramblex eval", [&] {
      return run_eval_command(std::vector<std::string>(args.begin() + 1, args.end()), out,
                              std::cerr);
    });
  }
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage << "\n";
    return 0;
  }
  return guarded("tramblex", [&] {
    if (!args.empty() && args[0] == "prepare") {
      return run_prepare(std::vector<std::string>(args.begin() + 1, args.end()), out);
    }
    return run_session(args, add_modules);
  });
}

}  // namespace tram
