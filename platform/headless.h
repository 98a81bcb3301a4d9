#pragma once
// The headless front-end: keys from a key script, screens to dump files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/front_end.h"
#include "common/machine.h"

namespace tram {

// A key script item: a key, or a pause / delay before the next key.
struct ScriptItem {
  enum Kind { kKey, kPause, kDelay } kind = kKey;
  Key key{};
  int polls = 0;  // kDelay: how many polls the next key is hidden from
};

// Parses a key script (UTF-8; a line end is Enter; <F5>, <Enter>, <Esc>,
// <Backspace>, <PrtSc>, <lt>, <pause>, <delay N>). Throws std::invalid_argument
// with one line naming the fault and where it stands.
std::vector<ScriptItem> parse_key_script(std::string_view text);

class HeadlessFrontEnd : public FrontEnd {
 public:
  explicit HeadlessFrontEnd(std::vector<ScriptItem> script);
  std::optional<Key> poll() override;
  Key wait() override;
  void changed(const Screen&) override {}

 private:
  std::optional<Key> take(bool blocking);
  std::vector<ScriptItem> script_;
  std::size_t next_ = 0;
  int hidden_polls_ = 0;
  bool paused_ = false;
};

// Writes NNNN.txt (and NNNN.png, NNNN.pix in graphics mode) into a folder,
// numbered from 0001 for the whole process. Without a folder it keeps
// nothing. Print-screen pictures go to prtsc-NNNN.png in `picture_folder`.
class DumpRecorder : public ScreenRecorder {
 public:
  DumpRecorder(std::optional<std::filesystem::path> folder, std::filesystem::path picture_folder);
  void record(const Screen& screen) override;
  std::string print_screen(const Screen& screen) override;
  int count() const { return count_; }

 private:
  std::optional<std::filesystem::path> folder_;
  std::filesystem::path picture_folder_;
  int count_ = 0;
};

// Keeps every recorded screen in memory: for tests of dialogs.
class MemoryRecorder : public ScreenRecorder {
 public:
  void record(const Screen& screen) override { screens.push_back(screen); }
  std::vector<Screen> screens;
};

// The dump text of a screen (25 lines of text, an empty line, 25 lines of
// foreground colours in hex) and the pixel digits of a graphics screen.
std::string dump_text(const Screen& screen);
std::string dump_pixels(const Screen& screen);
// A PNG of the screen as seen, each pixel `scale` x `scale`.
void write_png(const Screen& screen, const std::filesystem::path& file, int scale = 1);

// The printer: appends raw bytes to a file; planned faults come first.
class FilePrinter : public Printer {
 public:
  FilePrinter(std::optional<std::filesystem::path> file, std::vector<int> faults);
  int send(const std::string& bytes) override;

 private:
  std::optional<std::filesystem::path> file_;
  std::vector<int> faults_;
  std::size_t next_fault_ = 0;
};

// A printer that keeps what it was sent: for tests.
class MemoryPrinter : public Printer {
 public:
  explicit MemoryPrinter(std::vector<int> faults = {}) : faults_(std::move(faults)) {}
  int send(const std::string& bytes) override;
  std::string output;

 private:
  std::vector<int> faults_;
  std::size_t next_fault_ = 0;
};

// One module run from a key script, all in memory: what a dialog test needs.
struct ScriptedRun {
  SharedBlock block;            // as handed over (or as left when the keys ran out)
  std::vector<Screen> screens;  // each wait, each answer read, the hand-over
  std::string next_program;     // empty when the keys ran out
  bool keys_exhausted = false;
  std::string printed;  // printer bytes
  Screen last() const { return screens.empty() ? Screen{} : screens.back(); }
};
ScriptedRun run_scripted(const Module& module, SharedBlock block, std::string_view keys,
                         const DriveMap& drives = {}, std::vector<int> printer_faults = {});

}  // namespace tram
