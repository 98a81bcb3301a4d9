#pragma once
// The block and the state file of a session are a pair: TRAMREGR must never
// fit one project's data under another's labels. Two files cannot be
// replaced by one rename, so:
//
// - The block carries the stamp of its state file (a digest of the file's
//   bytes) in the main program's field host_extra, a list of named texts
//   in pairs: ["state-file-stamp", "<16 hex digits>", ...]. The runner hands the stamp to
//   the drive map, and a state file with another stamp is refused when a
//   module opens it. Blocks made by hand, without a stamp, are not checked.
// - A session is written in an order that makes one rename its commit:
//   the new state file to a temporary name and the new block as the
//   "pending" block beside the block file (".block.json.pending"), both
//   flushed; then the state file is renamed into place, the commit; then
//   the pending block is renamed over the block. Until the last rename a
//   reader takes the pending block when its stamp is the state file's, so
//   that a kill at any moment leaves readers the old pair or the new one.
//   The next writer finishes or removes what a killed one left.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/shared_block.h"
#include "common/state_file.h"

namespace tram {

// The stamp of a state file's bytes: 16 hex digits.
std::string state_file_stamp(std::string_view bytes);

// The stamp of several texts together (a project file and its data): 16
// hex digits; texts that differ, or are cut apart elsewhere, differ in it.
std::string content_stamp(std::initializer_list<std::string_view> parts);

// A named text of host_extra, "" when the block has none (or host_extra is
// not a list of named texts); setting "" removes it. Setting one turns a
// host_extra of another shape into such a list.
std::string block_extra_text(const SharedBlock& block, std::string_view name);
void set_block_extra_text(SharedBlock& block, std::string_view name, const std::string& text);

// The stamp a block carries, "" when it carries none.
std::string block_state_stamp(const SharedBlock& block);
void set_block_state_stamp(SharedBlock& block, const std::string& stamp);

// Where the block of a session stands while it is being put in place.
std::filesystem::path pending_block_path(const std::filesystem::path& block_file);

// Puts a session's block and state file in place together (above). The
// block must carry the stamp of state_bytes. Throws std::runtime_error
// when either cannot be written; then nothing has been replaced, unless
// the state file was committed and only the block's last rename failed,
// in which case readers take the pending block.
void write_session_files(const SharedBlock& block, const std::string& state_bytes,
                         const std::filesystem::path& block_file,
                         const std::filesystem::path& state_file);
// The same with the block's text from `writer`, which the session's
// hand-overs then go on with.
void write_session_files(const SharedBlock& block, const std::string& state_bytes,
                         const std::filesystem::path& block_file,
                         const std::filesystem::path& state_file, BlockFileWriter& writer);

// Reads the block of a session: the pending block when a preparation was
// cut short after its commit, else the block file. Throws BlockError.
SharedBlock load_session_block(const std::filesystem::path& block_file, const DriveMap& drives);

}  // namespace tram
