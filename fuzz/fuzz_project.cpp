// The project and CSV loader, and the preparation of a session: any project
// text (before the first NUL byte) with any CSV text (after it) is a session
// whose block can be saved and read back, or one line of ProjectError.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/protocol.h"
#include "common/shared_block.h"
#include "host/forward_evaluator.h"
#include "host/project.h"
#include "host/session.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.substr(0, 300).c_str());
  std::abort();
}

void check_message(const std::string& m, const std::string& input) {
  if (m.find('\n') != std::string::npos) finding("a message of more than one line", m);
  // The library's kind of fault, unless the text itself holds the words.
  if (m.find("[json.exception.") != std::string::npos &&
      input.find("json.exception") == std::string::npos) {
    finding("a library's message", m);
  }
  if (m.size() > 2000) finding("an overlong message", m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string json = input.substr(0, split);
  const std::string csv = split == std::string::npos ? std::string() : input.substr(split + 1);
  tram::Project project;
  tram::Session session;
  try {
    project = tram::parse_project(json, "p.json", [&](const std::string& name) {
      if (name != "d.csv") throw tram::ProjectError("p.json: no data file " + name);
      return csv;
    });
    session = tram::prepare_session(project, tram::forward_evaluator(project.independent_count()));
  } catch (const tram::ProjectError& e) {
    check_message(e.what(), input);
    return 0;
  }
  try {
    session.block.validate();
    const std::string saved = tram::block_file_text(session.block);
    if (tram::block_file_text(tram::parse_block(saved, "b")) != saved) {
      finding("the prepared block does not read back", saved);
    }
  } catch (const tram::BlockError& e) {
    finding("the prepared block was refused", e.what());
  }
  if (session.state_records.size() != static_cast<std::size_t>(tram::kStateRecords))
    finding("not every record of the state file", "");
  return 0;
}
