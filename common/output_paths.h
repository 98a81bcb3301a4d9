#pragma once
// The files a run writes (the block, the state file, the printer file, the
// dumps), checked before anything is written: each a name a file can have,
// none of them a file the run reads (a project, its data, a key script) or
// another of them. However they are named (another spelling, a link, a hard
// link), two names of one file are one file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tram {

// A file by what it is to the run ("--block", "the project file") and its name.
struct NamedFile {
  std::string what;
  std::filesystem::path path;
};

// Throws std::invalid_argument with one line when an output cannot be a
// file (an empty name, a folder, a device) or is an input or another
// output; and when the dump folder holds an input or output under the
// name of a dump (0001.txt, 0001.png, 0001.pix).
void check_output_files(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs,
                        const std::optional<std::filesystem::path>& dump_folder = std::nullopt);

}  // namespace tram
