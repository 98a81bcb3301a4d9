#pragma once
// Reading the suite's input files with bounds, and writing files so that a
// kill or a crash leaves the old file or the new one, never a part of one.

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace tram {

// The most a project, a CSV file, a block or a state file may hold. The
// largest session (32767 points, 20 columns and 19 variables) writes a
// block of about 20 MiB; a person's CSV file of it stays well within.
inline constexpr std::size_t kMaxInputFileSize = 64u << 20;
// Key scripts: a million keys is more than any session needs.
inline constexpr std::size_t kMaxKeyScriptSize = 1u << 20;

// What read_regular_file found: the bytes, or why there are none ("is a
// folder, not a file", "is larger than ...").
struct FileText {
  std::string text;
  std::string fault;  // empty when the file was read
  // read_file_beneath: where a file that lies outside the folder is (its
  // fault says so; none of its bytes were read).
  std::string outside = {};
  explicit operator bool() const { return fault.empty(); }
};

// A fault to follow "cannot open NAME: ": the system's reason alone where
// that is all there is ("No such file or directory"), else the fault.
std::string open_fault_reason(const std::string& fault);

// Reads a regular file of at most `limit` bytes. A folder, a device, a pipe
// or a name holding NUL is refused without waiting on it, and so is a file
// that changed while it was read (its size or its times of change differ
// after the read from before it, or the bytes read are not its size).
FileText read_regular_file(const std::filesystem::path& file,
                           std::size_t limit = kMaxInputFileSize);

// The same for a file named relative to `folder` that must lie in it or
// below it (a project's data file). The file is opened first and what was
// opened is checked, so that a link changed between a check and the read
// cannot lead out: its real path must lie below the folder's, and a file
// with other names (hard links, which may lie anywhere) is refused.
FileText read_file_beneath(const std::filesystem::path& folder, const std::string& relative,
                           std::size_t limit = kMaxInputFileSize);

// Reads a file or pipe (a key script, standard input with "-" aside) of at
// most `limit` bytes; the fault says why not.
FileText read_bounded_file(const std::filesystem::path& file, std::size_t limit);

// Standard input, read to its end, of at most `limit` bytes.
FileText read_standard_input(std::size_t limit);

// The fault of a name that the file system would cut short: "" when fine.
std::string file_name_fault(const std::string& name);

// Whether a file written atomically is forced to the disk before it takes
// the old one's place. The block and the state file are; screen dumps,
// written by the dozen and made again by a rerun, need not be: they are
// still never seen half-written, only a crash of the machine may lose them.
enum class Durability { kSynced, kUnsynced };

// Writes text to a file so that it holds either the old or the new text:
// a temporary file beside it, made exclusively (never through a link
// planted there), flushed, then renamed over the file. Throws
// std::runtime_error on failure, with the temporary file removed.
void write_file_atomically(const std::filesystem::path& file, const std::string& text,
                           Durability durability = Durability::kSynced);

// The same in two steps, for callers that put several files in place
// together: the flushed temporary file (its name), then commit_file.
std::filesystem::path write_temporary_beside(const std::filesystem::path& file,
                                             const std::string& text,
                                             Durability durability = Durability::kSynced);
void commit_file(const std::filesystem::path& temporary, const std::filesystem::path& file,
                 Durability durability = Durability::kSynced);

// Writes a file that must not be there yet (exclusively, never through a
// link), flushed with its folder entry; throws std::runtime_error, with
// what was begun removed, when anything is there or the write fails.
// Messages name `shown` when given (the file that this one stands for).
void write_new_file(const std::filesystem::path& file, const std::string& text,
                    const std::filesystem::path& shown = {});

// write_file_atomically behind the caller, on a thread of its own, one
// write at a time and in order: start() waits for the write before it
// (throwing its failure, if it failed), hands the text over and returns;
// finish() waits for the last one and throws its failure. The destructor
// waits too, so no write outlives the object (its failure is then dropped:
// whatever is ending the run is already on its way). Stale temporaries
// beside the file are removed first, as a writer of it does. Signals go to
// the caller's threads, never to the writer's.
class WriteBehind {
 public:
  WriteBehind() = default;
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind();

  void start(const std::filesystem::path& file, std::string text);
  void finish();

 private:
  std::thread writer_;
  std::exception_ptr failure_;
};

// Who may still be writing the temporary files of a folder: any run whose
// process is alive, or, in a folder whose lock this run holds (see
// folder_lock.h), no other run at all, so that a killed run's temporary
// goes even when its process id has since been given to another process.
enum class OtherWriters { kAlive, kNone };

// Removes the temporary files that runs killed while writing `file` left
// beside it: only ours by their name, only those whose run is gone (by
// `others`), and the entry itself, never what a link points to.
void remove_stale_temporaries(const std::filesystem::path& file,
                              OtherWriters others = OtherWriters::kAlive);

// The same for every file of `folder` whose name `is_ours` accepts (the
// numbered screen dumps, say).
void remove_stale_temporaries_in(const std::filesystem::path& folder,
                                 const std::function<bool(const std::string&)>& is_ours,
                                 OtherWriters others = OtherWriters::kAlive);

// Flushes a folder's entries (after a rename) to the disk.
void sync_folder(const std::filesystem::path& folder);

}  // namespace tram
