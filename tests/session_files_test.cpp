/*
 * Checks that a session's block and state file change as one pair, whatever point a write stops
 * at. Each session plants its name in both files and stamps the block from the state file's bytes,
 * so a reader can tell a whole pair from a mixed one. The fixture works in a temporary folder
 * mapped as drive B. Stopped writes are imitated by planting files by hand, then read back the way
 * a module would.
 */
#include "common/session_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "common/front_end.h"
#include "tests/temp_folder.h"

namespace tram {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::write_text;

// One session: a block whose host_value names it, and its state file.
struct Pair {
  SharedBlock block;
  std::string state;
};

// The stamp is taken from the finished state bytes, so it has to be set last; a pair whose state
// changed afterwards would no longer match. The bytes must depend on the name alone, since tests
// build the same session twice and compare.
Pair session(const std::string& name) {
  Pair p{SharedBlock::sized(2, 1, 3), state_file_bytes({name, "LABEL OF " + name})};
  p.block.host_value = name;
  set_block_state_stamp(p.block, state_file_stamp(p.state));
  return p;
}

// A process id that no process has: a child that has ended.
pid_t dead_pid() {
  // The child leaves by _exit, so it neither runs the test program's exit handlers nor prints its
  // buffered output a second time.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // By now the child has been waited for; until then it would be a zombie and its id would still
  // be taken.
  return child;
}

class SessionFiles : public ::testing::Test {
 protected:
  void SetUp() override { drives_.map('B', dir_); }
  void write(const Pair& p) { write_session_files(p.block, p.state, block_file_, state_file_); }
  // A set, because directory order is unspecified. Dot files are listed too, so a forgotten
  // temporary or pending file makes the comparison fail.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      out.insert(e.path().filename().string());
    return out;
  }
  // What a module would read: the block, then the state file it carries
  // the stamp of. Returns the session's name and checks the pair.
  std::string read_as_a_module() const {
    const SharedBlock b = load_session_block(block_file_, drives_);
    // The expected stamp belongs to this one read, so it goes on a copy; this method is const and
    // the fixture's map serves later reads of other sessions.
    DriveMap module_drives = drives_;
    module_drives.expect_state_stamp(block_state_stamp(b));
    StateFile state(module_drives, b.drive_letter);
    const std::string name = b.host_value->get<std::string>();
    EXPECT_EQ(state.read(1), name);
    return name;
  }
  // Declaration order matters here: the folder's path comes from temp_, and the file paths below
  // are built from dir_.
  testing_support::TempFolder temp_;
  const fs::path dir_ = temp_.path();
  const fs::path block_file_ = dir_ / "block.json";
  const fs::path state_file_ = dir_ / kStateFileName;
  const fs::path pending_ = dir_ / ".block.json.pending";
  DriveMap drives_;
};

TEST_F(SessionFiles, APairReplacesAPairAndLeavesNothingElse) {
  write(session("OLD"));
  write(session("NEW"));
  EXPECT_EQ(names(), (std::set<std::string>{"block.json", kStateFileName}));
  EXPECT_EQ(read_as_a_module(), "NEW");
  EXPECT_EQ(read_text(state_file_), session("NEW").state);
  EXPECT_EQ(pending_block_path(block_file_), pending_);
}

// The writer's steps, stopped at each point as a kill would stop them:
// readers get one whole pair, and the next writer cleans up.
TEST_F(SessionFiles, AWriteStoppedAnywhereLeavesReadersOnePair) {
  const Pair old_pair = session("OLD");
  const Pair new_pair = session("NEW");
  const std::string new_block = block_file_text(new_pair.block);
  // The name carries the id of an ended process, so the next writer can take the file for a
  // leftover and not for one still being written.
  const fs::path state_temporary =
      dir_ / (".TRAMSTAT.DAT.tmp-" + std::to_string(dead_pid()) + "-0badf00d");
  struct Moment {
    const char* name;
    std::function<void()> leave;
    const char* reader_sees;
  };
  // The moments follow the writer's order. Replacing the state file is the commit: before it
  // readers get OLD, after it NEW, even while block.json is still the old block or absent, because
  // the pending block carries the new state file's stamp.
  const Moment moments[] = {
      {"the state file written aside",
       [&] {
         write(old_pair);
         write_text(state_temporary, new_pair.state);
       },
       "OLD"},
      {"the pending block cut short",
       [&] {
         write(old_pair);
         write_text(state_temporary, new_pair.state);
         write_text(pending_, new_block.substr(0, new_block.size() / 2));
       },
       "OLD"},
      {"both written aside, nothing renamed",
       [&] {
         write(old_pair);
         write_text(state_temporary, new_pair.state);
         write_text(pending_, new_block);
       },
       "OLD"},
      {"the state file committed, the block not yet in place",
       [&] {
         write(old_pair);
         write_text(state_file_, new_pair.state);
         write_text(pending_, new_block);
       },
       "NEW"},
      {"the first session committed, no block yet",
       [&] {
         write_text(state_file_, new_pair.state);
         write_text(pending_, new_block);
       },
       "NEW"},
      {"all done", [&] { write(new_pair); }, "NEW"},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    // Each moment starts from an empty folder; the first-session case depends on there being no
    // block.json from the moment before.
    for (const auto& e : fs::directory_iterator(dir_))
      fs::remove(e.path());
    m.leave();
    // Read before the next write, so the reader has to cope with the leftovers by itself.
    EXPECT_EQ(read_as_a_module(), m.reader_sees);
    write(session("NEXT"));
    EXPECT_EQ(read_as_a_module(), "NEXT");
    EXPECT_EQ(names(), (std::set<std::string>{"block.json", kStateFileName}));
  }
}

TEST_F(SessionFiles, AModulesHandOverAfterACommittedPendingBlockCounts) {
  write(session("OLD"));
  const Pair new_pair = session("NEW");
  write_text(state_file_, new_pair.state);
  write_text(pending_, block_file_text(new_pair.block));
  SharedBlock b = load_session_block(block_file_, drives_);
  EXPECT_EQ(b.host_value, "NEW");
  b.return_code = 4;  // the module's result, written at its hand-over
  save_block(b, block_file_);
  // Block and pending block now both belong to the NEW state file. Preferring the pending one here
  // would lose the module's return code.
  EXPECT_EQ(load_session_block(block_file_, drives_).return_code, 4);
  write(session("NEXT"));  // the pending block left over is not put back
  EXPECT_EQ(read_as_a_module(), "NEXT");
  EXPECT_FALSE(fs::exists(pending_));
}

TEST_F(SessionFiles, AFailedWriteReplacesNothing) {
  write(session("OLD"));
  const std::string block = read_text(block_file_);
  const std::string state = read_text(state_file_);
  const Pair new_pair = session("NEW");
  // First the block's folder is missing, then the state file's, so a failure on either side must
  // leave both old files byte for byte as they were.
  EXPECT_THROW(write_session_files(new_pair.block, new_pair.state, dir_ / "missing" / "block.json",
                                   state_file_),
               std::runtime_error);
  EXPECT_THROW(write_session_files(new_pair.block, new_pair.state, block_file_,
                                   dir_ / "missing" / kStateFileName),
               std::runtime_error);
  EXPECT_EQ(read_text(block_file_), block);
  EXPECT_EQ(read_text(state_file_), state);
  EXPECT_EQ(names(), (std::set<std::string>{"block.json", kStateFileName}));
  EXPECT_EQ(read_as_a_module(), "OLD");
  // A block that does not carry the stamp of its state file is a fault of the caller.
  EXPECT_THROW(write_session_files(session("OLD").block, new_pair.state, block_file_, state_file_),
               std::logic_error);
}

TEST_F(SessionFiles, AMixedPairIsRefusedWhenTheStateFileIsOpened) {
  write(session("OLD"));
  const std::string old_block = read_text(block_file_);
  write(session("NEW"));
  write_text(block_file_, old_block);  // the old block copied back by hand
  // Loading the block does not throw although its stamp is OLD's and the state file is NEW's; the
  // mismatch shows only when the state file is opened with that stamp.
  const SharedBlock b = load_session_block(block_file_, drives_);
  DriveMap module_drives = drives_;
  module_drives.expect_state_stamp(block_state_stamp(b));
  EXPECT_THROW(StateFile(module_drives, 'B'), PlatformError);
}

// Opening the pending name for plain writing would follow the link and overwrite victim.txt. The
// link itself must be gone afterwards, its target untouched.
TEST_F(SessionFiles, ALinkAtThePendingNameIsNotWrittenThrough) {
  write_text(dir_ / "victim.txt", "KEEP");
  fs::create_symlink(dir_ / "victim.txt", pending_);
  write(session("NEW"));
  EXPECT_EQ(read_text(dir_ / "victim.txt"), "KEEP");
  EXPECT_EQ(read_as_a_module(), "NEW");
  EXPECT_EQ(names(), (std::set<std::string>{"block.json", kStateFileName, "victim.txt"}));
}

TEST(SessionStamp, OnlyTheMarkedFormIsAStamp) {
  SharedBlock b;
  EXPECT_EQ(block_state_stamp(b), "");
  // Other content in host_extra reads as no stamp, and setting a stamp afterwards still works.
  b.host_extra = nlohmann::ordered_json::array({1, "two"});
  EXPECT_EQ(block_state_stamp(b), "");
  set_block_state_stamp(b, state_file_stamp("abc"));
  EXPECT_EQ(block_state_stamp(b), state_file_stamp("abc"));
  EXPECT_EQ(state_file_stamp("abc").size(), 16u);
  EXPECT_NE(state_file_stamp("abc"), state_file_stamp("abd"));
}

}  // namespace
}  // namespace tram
