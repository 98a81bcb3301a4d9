/*
 * Rejects output names that would overwrite an input or another output, or that cannot be a file.
 * Each output first passes output_fault, then becomes a Place, and same_file compares that with
 * the places of the inputs and of the outputs before it. With a dump folder given, inputs and
 * outputs are also held against the names dumps take there. The first fault ends the check through
 * refuse, which throws.
 */
#include "common/output_paths.h"

#include <sys/stat.h>

#include <regex>
#include <stdexcept>

#include "common/message_text.h"

namespace tram {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const std::string& message) {
  throw std::invalid_argument(message);
}

std::string shown(const NamedFile& f) {
  return f.what + " " + one_line(f.path.string());
}

// Where a name leads: the file itself when there is one, else the place
// the name would make it, its folder's links resolved.
struct Place {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  fs::path location;
};

Place place_of(const fs::path& path) {
  Place p;
  struct stat st {};
  // stat follows links, so a link carries the device and inode of its target.
  if (::stat(path.c_str(), &st) == 0) {
    p.exists = true;
    p.device = st.st_dev;
    p.inode = st.st_ino;
  }
  std::error_code ec;
  // Made absolute first, so that a relative and a full spelling of a file yet to be made compare
  // equal.
  p.location = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) p.location = fs::absolute(path, ec).lexically_normal();
  return p;
}

bool same_file(const Place& a, const Place& b) {
  // Device and inode also reveal hard links, which no comparison of paths would; a file that does
  // not exist has only its location.
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.location == b.location;
}

// Why a name cannot be an output file, or "".
std::string output_fault(const fs::path& path) {
  const std::string name = path.filename().string();
  if (path.empty() || name.empty() || name == "." || name == "..") return "is not a file's name";
  struct stat st {};
  // A name that lstat fails on is accepted here, as a new file's must be.
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return "is not a regular file (a device, a pipe or a socket)";
  }
  return {};
}

bool dump_name(const std::string& name) {
  // Four digits or more: 0001.txt and 12345.png match, 001.txt does not.
  static const std::regex kDump(R"(\d{4,}\.(txt|png|pix))");
  return std::regex_match(name, kDump);
}

}  // namespace

void check_output_files(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs,
                        const std::optional<fs::path>& dump_folder) {
  std::vector<Place> output_places;
  for (const NamedFile& out : outputs) {
    if (const std::string fault = output_fault(out.path); !fault.empty()) {
      refuse(shown(out) + " " + fault);
    }
    output_places.push_back(place_of(out.path));
  }
  for (std::size_t o = 0; o < outputs.size(); ++o) {
    for (const NamedFile& in : inputs) {
      if (same_file(output_places[o], place_of(in.path))) {
        refuse(shown(outputs[o]) + " is " + shown(in) +
               ": it would be written over; name another file");
      }
    }
    for (std::size_t other = 0; other < o; ++other) {
      if (same_file(output_places[o], output_places[other])) {
        refuse(shown(outputs[o]) + " is " + shown(outputs[other]) +
               ": one would be written over the other; name another file");
      }
    }
  }
  if (!dump_folder) return;
  const Place dumps = place_of(*dump_folder);
  std::vector<NamedFile> all = outputs;
  all.insert(all.end(), inputs.begin(), inputs.end());
  for (const NamedFile& f : all) {
    // A bare file name has an empty parent path, so "." stands in for the current folder.
    if (dump_name(f.path.filename().string()) &&
        same_file(place_of(f.path.parent_path().empty() ? "." : f.path.parent_path()), dumps)) {
      refuse(shown(f) + " stands in the dump folder " + one_line(dump_folder->string()) +
             " under the name of a dump: it would be written over; name another folder");
    }
  }
}

}  // namespace tram
