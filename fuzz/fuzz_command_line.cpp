// The command lines of `tramblex fit`, `predict` and `eval`, run in the
// process as the program runs them: any words and any standard input give
// status 0 with a report and on standard error at most its warnings (lines
// of the program's own), status 1 with a report (and its warnings) or one
// line, or status 2 with one line and no report.
//
// An input is the words of the command line, one a line (the first is the
// command), then a NUL byte and the bytes of standard input. An "@" in a
// word stands for the harness's folder, which holds a project p.json with
// its data d.csv, a project q.json whose data file is the standard input's
// bytes, and those bytes as the file "stdin". Words that lead elsewhere (an
// absolute path, "..") are not tried: a terminal or a pipe named there
// would wait for ever, and what lies there is no input of the harness.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/private_folder.h"
#include "host/tramblex.h"

namespace {

using tram::fuzzing::PrivateFolder;

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.substr(0, 500).c_str());
  PrivateFolder::remove();
  std::abort();
}

void write_file(const std::string& name, const std::string& text) {
  std::ofstream(PrivateFolder::path() / name, std::ios::binary | std::ios::trunc) << text;
}

// The harness's files, written once.
void make_files() {
  static const bool made = [] {
    write_file(
        "p.json",
        "{\"title\": \"TWO VARIABLES\", \"variables\": [\"A\", \"B\"], \"dependent\": \"Y\",\n"
        " \"data_file\": \"d.csv\",\n"
        " \"columns\": [{\"label\": \"A\", \"expression\": \"A\"},\n"
        "             {\"label\": \"1/B\", \"expression\": \"1/B\"},\n"
        "             {\"label\": \"LN(Y)\", \"expression\": \"ln(Y)\"}]}\n");
    write_file("d.csv", "A,B,Y\n1,2,3\n2,4,0.5\n4,0.5,8\n5,1,2.5\n");
    write_file("q.json",
               "{\"title\": \"FROM INPUT\", \"variables\": [\"X\"], \"dependent\": \"Y\",\n"
               " \"data_file\": \"stdin\",\n"
               " \"columns\": [{\"label\": \"X\", \"formula\": \"\\\\1\\\\M\"},\n"
               "             {\"label\": \"LN(Y)\", \"formula\": \"\\\\2\\\\MH\"}]}\n");
    return true;
  }();
  (void)made;
}

// The words of the command line, "@" made the harness's folder; none when
// a word leads out of it.
bool command_words(const std::string& line, std::vector<std::string>& words) {
  const std::string folder = PrivateFolder::path().string() + "/";
  std::istringstream in(line);
  for (std::string word; std::getline(in, word);) {
    if (word.rfind('/', 0) == 0 || word.find("..") != std::string::npos) return false;
    std::string made;
    for (const char c : word)
      c == '@' ? made += folder : made += c;
    words.push_back(made);
  }
  return !words.empty() && (words[0] == "fit" || words[0] == "predict" || words[0] == "eval");
}

// Standard input made the file of these bytes, read from its start.
void set_standard_input(const std::string& bytes) {
  write_file("stdin", bytes);
  const int fd = ::open((PrivateFolder::path() / "stdin").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) std::abort();
  ::close(fd);
}

bool is_one_line(const std::string& text) {
  if (text.empty() || text.back() != '\n' || text.rfind("tramblex ", 0) != 0) return false;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Lines each as one line is: the warnings of a report.
bool are_lines(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos || !is_one_line(text.substr(at, end + 1 - at))) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  std::vector<std::string> words;
  if (!command_words(input.substr(0, split), words)) return -1;  // not an input of the harness
  make_files();
  set_standard_input(split == std::string::npos ? std::string() : input.substr(split + 1));

  std::ostringstream out;
  std::ostringstream err;
  std::streambuf* const standard_error = std::cerr.rdbuf(err.rdbuf());
  const int status = tram::tramblex_main(
      words, [](tram::ModuleRegistry&) {}, out);
  std::cerr.rdbuf(standard_error);

  const std::string report = out.str();
  const std::string fault = err.str();
  const std::string both = "status " + std::to_string(status) + ", report \"" + report +
                           "\", standard error \"" + fault + "\"";
  switch (status) {
    case 0:
      if (report.empty() || !are_lines(fault)) {
        finding("status 0 without a report, or with more than warnings", both);
      }
      break;
    case 1:
      if (report.empty() ? !is_one_line(fault) : !are_lines(fault)) {
        finding("status 1 without a report (and its warnings) or one line", both);
      }
      break;
    case 2:
      if (!report.empty() || !is_one_line(fault)) finding("status 2 without one line alone", both);
      break;
    default:
      finding("a status other than 0, 1 and 2", both);
  }
  return 0;
}
