// `tramblex prepare` killed at random moments over an existing session:
// whatever the moment, a module afterwards reads one whole pair, the old
// session or the new one. TRAM_KILL_ROUNDS sets the number of kills
// (scripts/kill-test runs many more than the suite does). Then the lock of
// the work folder against two writers, the bound of the dumps, and what a
// run starting removes of what killed runs left.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/session_files.h"
#include "common/shared_block.h"
#include "common/state_file.h"
#include "tests/temp_folder.h"

namespace tram {
namespace {

namespace fs = std::filesystem;

// Under the sanitizers every run of tramblex is slow to start: fewer kills
// keep the test short there; the plain build makes the many.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 15;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kRounds = 15;
#else
constexpr int kRounds = 40;
#endif
#else
constexpr int kRounds = 40;
#endif
using testing_support::read_text;
using testing_support::TempFolder;
using testing_support::write_text;

// A project of `points` points whose labels and data say which it is.
void write_project(const fs::path& folder, const std::string& name, int points) {
  std::string csv = "X,Y\n";
  for (int i = 1; i <= points; ++i)
    csv += std::to_string(i) + "," + std::to_string(i * (name == "A" ? 3 : 7) + 1) + "\n";
  write_text(folder / (name + ".csv"), csv);
  write_text(folder / (name + ".json"), "{\"title\": \"PROJECT " + name +
                                            "\", \"variables\": [\"X\"], \"dependent\": \"Y\",\n"
                                            " \"data_file\": \"" +
                                            name +
                                            ".csv\",\n"
                                            " \"columns\": [{\"label\": \"X OF " +
                                            name +
                                            "\", \"formula\": \"\\\\1\\\\M\"},\n"
                                            "             {\"label\": \"LN(Y) OF " +
                                            name + "\", \"formula\": \"\\\\2\\\\MH\"}]}\n");
}

// Starts a program (tramblex unless said) with these arguments, its
// standard error to `err` (or nowhere), in the folder `cwd` when given;
// returns its process id.
pid_t start_program(const char* program, std::vector<std::string> args,
                    const fs::path& err = "/dev/null", const fs::path& cwd = {}) {
  std::cout.flush();
  std::fflush(nullptr);  // or the child prints what is buffered once more
  const pid_t child = ::fork();
  if (child == 0) {
    ::freopen("/dev/null", "w", stdout);
    ::freopen(err.c_str(), "w", stderr);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  return child;
}

pid_t start_tramblex(std::vector<std::string> args, const fs::path& err = "/dev/null") {
  return start_program(TRAMBLEX_PROGRAM, std::move(args), err);
}

// Starts `tramblex prepare project --work work`; returns its process id.
pid_t start_prepare(const fs::path& project, const fs::path& work) {
  return start_tramblex({"prepare", project.string(), "--work", work.string()});
}

int wait_for(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

struct Files {
  std::string block;
  std::string state;
  bool operator==(const Files&) const = default;
};

// What a module reads from the work folder: the block (the pending one
// after a preparation stopped past its commit) and the state file, opened
// with the block's stamp, so that a mixed pair throws.
Files read_as_a_module(const fs::path& work) {
  DriveMap drives;
  drives.map('B', work);
  const SharedBlock block = load_session_block(work / "block.json", drives);
  drives.expect_state_stamp(block_state_stamp(block));
  StateFile state(drives, block.drive_letter);
  state.close();
  return {block_file_text(block), read_text(work / kStateFileName)};
}

TEST(SessionKill, KillsAtAnyMomentLeaveOnePair) {
  const char* rounds_text = std::getenv("TRAM_KILL_ROUNDS");
  const int rounds = rounds_text ? std::atoi(rounds_text) : kRounds;
  TempFolder temp;
  write_project(temp.path(), "A", 500);
  write_project(temp.path(), "B", 500);

  // The two sessions as whole runs write them, and how long a run takes
  // (the quicker of the two: the first may find the caches cold).
  Files expected[2];
  std::chrono::microseconds whole_run = std::chrono::hours(1);
  for (int p = 0; p < 2; ++p) {
    const fs::path ref = temp / (p == 0 ? "ref-A" : "ref-B");
    const auto start = std::chrono::steady_clock::now();
    const int status = wait_for(start_prepare(temp / (p == 0 ? "A.json" : "B.json"), ref));
    whole_run = std::min(whole_run, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expected[p] = read_as_a_module(ref);
  }
  ASSERT_NE(expected[0].state, expected[1].state);

  const fs::path work = temp / "work";
  ASSERT_EQ(wait_for(start_prepare(temp / "A.json", work)), 0);
  std::random_device seed;
  std::mt19937 random(seed());
  // Most moments fall where the files are written, towards the end.
  std::uniform_int_distribution<long> anywhere(0, whole_run.count() * 12 / 10);
  std::uniform_int_distribution<long> late(whole_run.count() * 6 / 10, whole_run.count() * 11 / 10);
  int killed = 0, finished = 0, pending_left = 0, pending_taken = 0, seen[2] = {0, 0};
  for (int round = 0; round < rounds; ++round) {
    const int project = static_cast<int>(random() % 2);
    const pid_t child = start_prepare(temp / (project == 0 ? "A.json" : "B.json"), work);
    std::this_thread::sleep_for(
        std::chrono::microseconds(round % 3 == 0 ? anywhere(random) : late(random)));
    ::kill(child, SIGKILL);
    const int status = wait_for(child);
    WIFSIGNALED(status) ? ++killed : ++finished;
    pending_left += fs::exists(work / ".block.json.pending");
    Files now;
    try {
      now = read_as_a_module(work);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "round " << round << ": " << e.what();
      continue;
    }
    try {
      pending_taken += block_file_text(load_block(work / "block.json")) != now.block;
    } catch (const BlockError&) {
      ++pending_taken;  // the first session's block not yet in place
    }
    const bool is_a = now == expected[0];
    const bool is_b = now == expected[1];
    EXPECT_TRUE(is_a || is_b) << "round " << round << ": a pair of neither session";
    ++seen[is_a ? 0 : 1];
  }
  std::cout << rounds << " kills: " << killed << " during the run, " << finished
            << " after it; a pending block left " << pending_left << " times, taken "
            << pending_taken << " times; sessions A " << seen[0] << ", B " << seen[1] << "\n";
  // A whole run afterwards leaves the pair alone in the folder.
  ASSERT_EQ(wait_for(start_prepare(temp / "B.json", work)), 0);
  EXPECT_EQ(read_as_a_module(work), expected[1]);
  EXPECT_EQ(std::distance(fs::directory_iterator(work), {}), 2);
}

// Two writers on one work folder at once, TRAM_TWO_WRITER_ROUNDS times
// ("PREPARES,SESSIONS"; scripts/two-writer-test runs 50 and 20): two
// `prepare`s, then two sessions (each quits at once). The lock keeps one
// writer at a time: every round leaves a whole pair, the one of a run that
// exited 0 (of the later one, when both did, the other having waited); a
// run that gave up says so in one line, naming the other's process.
TEST(SessionLock, TwoWritersLeaveThePairOfTheOneThatSucceeded) {
  int rounds[2] = {3, 2};
  if (const char* text = std::getenv("TRAM_TWO_WRITER_ROUNDS")) {
    std::sscanf(text, "%d,%d", &rounds[0], &rounds[1]);
  }
  TempFolder temp;
  write_project(temp.path(), "A", 500);
  write_project(temp.path(), "B", 500);
  write_text(temp / "quit.keys", "Q");
  Files expected[2];
  for (int p = 0; p < 2; ++p) {
    const fs::path ref = temp / (p == 0 ? "ref-A" : "ref-B");
    ASSERT_EQ(wait_for(start_prepare(temp / (p == 0 ? "A.json" : "B.json"), ref)), 0);
    expected[p] = read_as_a_module(ref);
  }
  const fs::path work = temp / "work";
  int both = 0, one = 0;
  for (int kind = 0; kind < 2; ++kind) {
    for (int round = 0; round < rounds[kind]; ++round) {
      SCOPED_TRACE((kind == 0 ? "prepare round " : "session round ") + std::to_string(round));
      pid_t child[2];
      int status[2];
      for (int p = 0; p < 2; ++p) {
        std::vector<std::string> args = {(temp / (p == 0 ? "A.json" : "B.json")).string(), "--work",
                                         work.string()};
        if (kind == 0) args.insert(args.begin(), "prepare");
        if (kind == 1) args.insert(args.end(), {"--keys", (temp / "quit.keys").string()});
        child[p] = start_tramblex(args, temp / ("err-" + std::to_string(p)));
      }
      for (int p = 0; p < 2; ++p)
        status[p] = wait_for(child[p]);
      const bool ok[2] = {WIFEXITED(status[0]) && WEXITSTATUS(status[0]) == 0,
                          WIFEXITED(status[1]) && WEXITSTATUS(status[1]) == 0};
      Files now;
      try {
        now = read_as_a_module(work);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        continue;
      }
      const int owner = now == expected[0] ? 0 : now == expected[1] ? 1 : -1;
      ASSERT_NE(owner, -1) << "a pair of neither run";
      EXPECT_TRUE(ok[owner]) << "the pair of a run that failed";
      for (int p = 0; p < 2; ++p) {
        if (ok[p]) continue;
        EXPECT_TRUE(WIFEXITED(status[p]) && WEXITSTATUS(status[p]) == 2) << status[p];
        const std::string err = read_text(temp / ("err-" + std::to_string(p)));
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_NE(
            err.find("is in use by another run (process " + std::to_string(child[1 - p]) + ")"),
            std::string::npos)
            << err;
      }
      ok[0] && ok[1] ? ++both : ++one;
      EXPECT_TRUE(ok[0] || ok[1]);
      EXPECT_EQ(std::distance(fs::directory_iterator(work), {}), 2);  // the pair, nothing else
    }
  }
  std::cout << both << " rounds both runs wrote in turn, " << one << " one gave up\n";
}

// A run that finds the folder locked by another waits a moment, then gives
// up in one line that names the other's process, and writes nothing.
TEST(SessionLock, ARunFindingTheFolderLockedGivesUpNamingTheOther) {
  TempFolder temp;
  write_project(temp.path(), "A", 20);
  const fs::path work = temp / "work";
  ASSERT_EQ(wait_for(start_prepare(temp / "A.json", work)), 0);
  const std::string block = read_text(work / "block.json");
  // This process holds the lock as a run does.
  const int fd = ::open((work / ".tramblex.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const std::string pid = std::to_string(::getpid());
  ASSERT_EQ(::write(fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
  write_project(temp.path(), "A", 30);
  const int status = wait_for(start_tramblex(
      {"prepare", (temp / "A.json").string(), "--work", work.string()}, temp / "err"));
  ::close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(read_text(temp / "err"), "tramblex: the folder " + work.string() +
                                         " is in use by another run (process " + pid +
                                         "); try again when it has ended\n");
  EXPECT_EQ(read_text(work / "block.json"), block);
}

// Dumps are bounded: a key script of many waits writes at most 9999 dumps
// (their four-digit numbers), says so in one line, and the run goes on to
// its end without them (on main it wrote 10000.txt and on without end).
TEST(Dumps, ARunWritesAtMostTheDumpsItsNumbersName) {
  TempFolder temp;
  write_text(temp / "keys", std::string(10005, 'X'));  // an invalid choice each, a wait each
  const int status =
      wait_for(start_tramblex({"--keys", (temp / "keys").string(), "--dump",
                               (temp / "dumps").string(), "--work", (temp / "work").string()},
                              temp / "err"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  EXPECT_EQ(std::distance(fs::directory_iterator(temp / "dumps"), {}), 9999);
  EXPECT_TRUE(fs::exists(temp / "dumps" / "9999.txt"));
  EXPECT_EQ(read_text(temp / "err"),
            "the dumps stop at 9999 in " + (temp / "dumps").string() +
                ", the most a run writes; the run goes on without them\n"
                "tramblex: the key script ended while the program waited for a key\n");
}

// What killed runs leave, temporary files with fresh names (a block or a
// state file cut short at a hand-over or a preparation, a screen dump, a
// picture, the text of what a session printed), goes at the next start,
// and only that: in the folders whose lock the run holds, those of any
// other process (a killed run's process id may since have been given to a
// live process), elsewhere those of processes that are gone; never what a
// link points to, never other names.
TEST(Leftovers, ARunStartingRemovesWhatKilledRunsLeftThere) {
  TempFolder temp;
  write_project(temp.path(), "A", 20);
  write_text(temp / "quit.keys", "Q");
  write_text(temp / "victim.txt", "KEEP");
  const fs::path work = temp / "work";
  const fs::path dumps = temp / "dumps";
  const fs::path pictures = temp / "pictures";
  for (const fs::path& folder : {work, dumps, pictures})
    fs::create_directory(folder);
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string gone = std::to_string(dead);
  const std::string alive = std::to_string(::getpid());  // alive, and not a run

  // Each planted name, and whether the run that starts next keeps it.
  const std::vector<std::pair<fs::path, bool>> prepare_case = {
      {work / (".block.json.tmp-" + gone + "-0000beef"), false},
      {work / (".block.json.tmp-" + alive + "-0000cafe"), false},
      {work / (".TRAMSTAT.DAT.tmp-" + alive + "-00001234"), false},
      {work / (".notes.txt.tmp-" + gone + "-00005678"), true},  // not the suite's
  };
  const fs::path link = work / (".block.json.tmp-" + gone + "-0000abcd");
  const std::vector<std::pair<fs::path, bool>> session_case = {
      {dumps / (".0001.txt.tmp-" + gone + "-00000001"), false},
      {dumps / (".0002.png.tmp-" + gone + "-00000002"), false},
      {dumps / (".0002.pix.tmp-" + gone + "-00000003"), false},
      {dumps / (".0003.txt.tmp-" + alive + "-00000004"), true},  // no lock: it may be writing
      {dumps / (".notes.png.tmp-" + gone + "-00000005"), true},
      {pictures / (".prtsc-0001.png.tmp-" + gone + "-00000006"), false},
      {pictures / (".prtsc-0002.png.tmp-" + alive + "-00000007"), true},
      {work / (".printer.txt.tmp-" + gone + "-00000009"), false},  // the printed text's
  };
  const fs::path module_case = work / (".block.json.tmp-" + alive + "-00000008");
  const auto plant = [](const std::vector<std::pair<fs::path, bool>>& files) {
    for (const auto& [file, kept] : files)
      write_text(file, "cut short");
  };
  const auto check = [](const std::vector<std::pair<fs::path, bool>>& files) {
    for (const auto& [file, kept] : files)
      EXPECT_EQ(fs::exists(file), kept) << file;
  };

  plant(prepare_case);
  fs::create_symlink(temp / "victim.txt", link);
  ASSERT_EQ(wait_for(start_prepare(temp / "A.json", work)), 0);
  check(prepare_case);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(read_text(temp / "victim.txt"), "KEEP");

  plant(session_case);
  const int session =
      wait_for(start_program(TRAMBLEX_PROGRAM,
                             {(temp / "A.json").string(), "--work", work.string(), "--keys",
                              (temp / "quit.keys").string(), "--dump", dumps.string()},
                             temp / "err", pictures));
  EXPECT_TRUE(WIFEXITED(session) && WEXITSTATUS(session) == 0) << read_text(temp / "err");
  check(session_case);

  // A module alone, on the session's block: an empty key script ends it at
  // its first wait, before any hand-over of its own.
  write_text(module_case, "cut short");
  write_text(temp / "none.keys", "");
  const int module = wait_for(start_program(
      TRAMREGR_PROGRAM, {"--block", (work / "block.json").string(), "--drive", "B=" + work.string(),
                         "--keys", (temp / "none.keys").string()}));
  EXPECT_TRUE(WIFEXITED(module) && WEXITSTATUS(module) == 3) << module;
  EXPECT_FALSE(fs::exists(module_case));
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(work))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"block.json", kStateFileName,
                                         prepare_case.back().first.filename().string()}));
}

}  // namespace
}  // namespace tram
