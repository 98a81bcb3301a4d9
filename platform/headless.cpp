/*
 * Runs programs without a screen or keyboard: a key script becomes a list of items that answers
 * the program's polls and waits, screens become text, pixel digits or PNG files, and printer bytes
 * go to a file or a string. The parser checks the whole script before a front end gets it, so a
 * fault in its last line shows before the first key is given. run_scripted joins the parts: it
 * gives a Console the scripted keys, an in-memory printer and a recorder, runs one module and
 * collects what they kept.
 */
#include "platform/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <png.h>
#include <unistd.h>

#include "common/cp437.h"
#include "common/shared_block.h"

namespace tram {

namespace fs = std::filesystem;

// ---- key scripts ----

namespace {

// Gives nothing for an unknown name, so that the parser can report it with its line. Case counts:
// "enter" is no key.
std::optional<Key> named_key(const std::string& name) {
  if (name == "Enter") return Key{Key::kEnter};
  if (name == "Esc") return Key{Key::kEscape};
  if (name == "Backspace") return Key{Key::kBackspace};
  if (name == "PrtSc") return Key{Key::kPrintScreen};
  if (name == "lt") return Key{'<'};
  // Two or three characters leave at most two digits, so n stays below 100. "F12" gives 1, then
  // 12; "F13" fails the range and "F05" the leading zero.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    if (n >= 1 && n <= 12 && name[1] != '0') return Key::function(n);
  }
  return std::nullopt;
}

[[noreturn]] void script_fault(int line, const std::string& what) {
  throw std::invalid_argument("key script line " + std::to_string(line) + ": " + what);
}

}  // namespace

std::vector<ScriptItem> parse_key_script(std::string_view text) {
  std::vector<ScriptItem> items;
  int line = 1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\r' || c == '\n') {
      // CR LF, LF or CR: one Enter each.
      pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
      items.push_back({ScriptItem::kKey, Key{Key::kEnter}, 0});
      ++line;
      continue;
    }
    if (c == '<') {
      const std::size_t end = text.find('>', pos);
      // A second "<" before the ">" means that the first was not closed: "<Ent<Esc>" is a fault at
      // its first "<".
      const std::size_t next_open = text.find('<', pos + 1);
      if (end == std::string_view::npos ||
          (next_open != std::string_view::npos && next_open < end)) {
        script_fault(line, "\"<\" opens no key name (write <lt> for the key \"<\")");
      }
      const std::string name(text.substr(pos + 1, end - pos - 1));
      pos = end + 1;
      if (name == "pause") {
        items.push_back({ScriptItem::kPause, {}, 0});
      } else if (name.rfind("delay ", 0) == 0) {
        const std::string count = name.substr(6);
        // At most six digits, so std::stoi cannot overflow: the longest delay is 999999 polls. A
        // sign is refused, as in "<delay -1>".
        if (count.empty() || count.size() > 6 ||
            count.find_first_not_of("0123456789") != std::string::npos) {
          script_fault(line, "<" + name + "> needs a whole number of polls");
        }
        items.push_back({ScriptItem::kDelay, {}, std::stoi(count)});
      } else if (const auto key = named_key(name)) {
        items.push_back({ScriptItem::kKey, *key, 0});
      } else {
        script_fault(line, "unknown key <" + name + ">");
      }
      continue;
    }
    // next_utf8 moves pos past the character; start keeps its first byte, so that the message can
    // quote the whole sequence.
    const std::size_t start = pos;
    const auto cp = next_utf8(text, pos);
    if (!cp) script_fault(line, "not valid UTF-8");
    // Tab lies below 0x20 and would be refused by the check that follows, so it is taken first.
    if (*cp == U'\t') {
      items.push_back({ScriptItem::kKey, Key{9}, 0});
      continue;
    }
    const auto code = *cp >= 0x20 ? unicode_to_cp437(*cp) : std::nullopt;
    if (!code) {
      script_fault(line, "the character \"" + std::string(text.substr(start, pos - start)) +
                             "\" is not a key of the console");
    }
    items.push_back({ScriptItem::kKey, Key{*code}, 0});
  }
  return items;
}

HeadlessFrontEnd::HeadlessFrontEnd(std::vector<ScriptItem> script) : script_(std::move(script)) {}

// Pauses and delays are used up on the way to a key. One wait takes "<pause><delay 5>x" whole and
// returns x, while polls return nothing until that wait comes.
std::optional<Key> HeadlessFrontEnd::take(bool blocking) {
  while (next_ < script_.size()) {
    const ScriptItem& item = script_[next_];
    if (item.kind == ScriptItem::kPause) {
      if (!blocking) return std::nullopt;  // seen only once the program waits
      ++next_;
      continue;
    }
    if (item.kind == ScriptItem::kDelay) {
      // The count is set, not added to: of two delays in a row the second holds.
      hidden_polls_ = item.polls;
      ++next_;
      continue;
    }
    // After "<delay 2>x" two polls find nothing and the third returns x.
    if (!blocking && hidden_polls_ > 0) {
      --hidden_polls_;
      return std::nullopt;
    }
    // A wait ignores what is left of a delay; without this the rest would hide the key after this
    // one.
    hidden_polls_ = 0;
    ++next_;
    return item.key;
  }
  // A wait with no key left could not end, so it throws; a poll just finds nothing.
  if (blocking) throw KeysExhausted();
  return std::nullopt;
}

std::optional<Key> HeadlessFrontEnd::poll() {
  return take(false);
}
Key HeadlessFrontEnd::wait() {
  // The dereference holds because a blocking take either returns a key or throws.
  return *take(true);
}

// ---- dumps ----

std::string dump_text(const Screen& screen) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = screen.to_string() + "\n";
  for (const auto& row : screen.cells) {
    // The mask keeps the index within the sixteen digits; colour 12 is written as C.
    for (const Cell& cell : row)
      out += kHex[cell.fg & 15];
    out += "\n";
  }
  return out;
}

std::string dump_pixels(const Screen& screen) {
  std::string out;
  // Room for kWidth digits and a newline in each row.
  out.reserve(static_cast<std::size_t>(kHeight * (kWidth + 1)));
  for (const auto& row : screen.pixels) {
    for (std::uint8_t p : row)
      out += static_cast<char>('0' + (p & 3));
    out += "\n";
  }
  return out;
}

namespace {

// libpng calls this with each piece of output; the io pointer is the string that encode_png
// registered.
void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void write_png_rows(png_structp png, png_infop info, const Screen& screen, int scale) {
  const auto picture = screen.render();
  const auto width = static_cast<png_uint_32>(kWidth * scale);
  const auto height = static_cast<png_uint_32>(kHeight * scale);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = picture[static_cast<std::size_t>(y * kWidth + x)];
      for (int s = 0; s < scale; ++s) {
        // Three bytes a pixel: at scale 2, the second copy (s = 1) of pixel x = 3 starts at byte
        // (3 * 2 + 1) * 3 = 21.
        const auto at = static_cast<std::size_t>((x * scale + s) * 3);
        row[at] = c.r;
        row[at + 1] = c.g;
        row[at + 2] = c.b;
      }
    }
    // The widened row goes out `scale` times, which stretches the picture downwards as well.
    for (int s = 0; s < scale; ++s)
      png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
}

// The PNG file of a screen, in memory; false when libpng fails.
bool encode_png(const Screen& screen, int scale, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // setjmp gives 0 when it is set; a libpng error in the calls below jumps back here with another
  // value. It must therefore stand before them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_png_bytes, nullptr);
  write_png_rows(png, info, screen, scale);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_png(const Screen& screen, const fs::path& file, int scale) {
  std::string bytes;
  // The picture is complete in memory before the file is touched, so a failed encoding leaves an
  // existing file as it was. A scale below 1 counts as 1.
  if (!encode_png(screen, std::max(1, scale), bytes)) {
    throw PlatformError("cannot encode the picture " + file.string());
  }
  try {
    write_file_atomically(file, bytes);
  } catch (const std::exception& e) {
    throw PlatformError(e.what());
  }
}

namespace {

void write_text(const fs::path& file, const std::string& text) {
  try {
    write_file_atomically(file, text);
  } catch (const std::exception& e) {
    throw PlatformError(e.what());
  }
}

// Pads to four digits: 12 and ".png" give "0012.png". From 10000 on the number just grows longer.
std::string numbered(int n, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d%s", n, suffix);
  return name;
}

}  // namespace

DumpRecorder::DumpRecorder(std::optional<fs::path> folder, fs::path picture_folder)
    : folder_(std::move(folder)), picture_folder_(std::move(picture_folder)) {}

void DumpRecorder::record(const Screen& screen) {
  if (!folder_) return;
  std::error_code error;
  fs::create_directories(*folder_, error);
  if (error) throw PlatformError("cannot make the dump folder " + folder_->string());
  // Counted once for each screen, so its .txt, .png and .pix files share a number; a failed write
  // still uses the number up.
  ++count_;
  write_text(*folder_ / numbered(count_, ".txt"), dump_text(screen));
  if (screen.mode == ScreenMode::kGraphics) {
    write_png(screen, *folder_ / numbered(count_, ".png"));
    write_text(*folder_ / numbered(count_, ".pix"), dump_pixels(screen));
  }
}

std::string DumpRecorder::print_screen(const Screen& screen) {
  // Takes the first free number, so pictures from earlier runs stay and a gap is filled. With all
  // 9999 taken it writes nothing and returns an empty name.
  for (int n = 1; n <= 9999; ++n) {
    const std::string name = "prtsc-" + numbered(n, ".png");
    if (!fs::exists(picture_folder_ / name)) {
      write_png(screen, picture_folder_ / name);
      return name;
    }
  }
  return {};
}

// ---- printers ----

FilePrinter::FilePrinter(std::optional<fs::path> file, std::vector<int> faults)
    : file_(std::move(file)), faults_(std::move(faults)) {}

int FilePrinter::send(const std::string& bytes) {
  // A planned 0 is used up too and lets the write go on: with faults {0, 5} the first send writes,
  // the second returns 5 and leaves the file alone, the third writes.
  if (next_fault_ < faults_.size()) {
    const int fault = faults_[next_fault_++];
    if (fault != 0) return fault;
  }
  if (!file_) return 0;
  std::ofstream out(*file_, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushed before the check, so that an error held back by buffering shows now; a failed open is
  // caught by the same check.
  out.flush();
  if (!out) throw PlatformError("cannot write the printer file " + file_->string());
  return 0;
}

int MemoryPrinter::send(const std::string& bytes) {
  // As in FilePrinter, a send that meets a fault leaves no bytes in the output.
  if (next_fault_ < faults_.size()) {
    const int fault = faults_[next_fault_++];
    if (fault != 0) return fault;
  }
  output += bytes;
  return 0;
}

// ---- scripted runs ----

ScriptedRun run_scripted(const Module& module, SharedBlock block, std::string_view keys,
                         const DriveMap& drives, std::vector<int> printer_faults) {
  // A faulty script throws std::invalid_argument from here, before the module starts.
  HeadlessFrontEnd front_end(parse_key_script(keys));
  MemoryRecorder recorder;
  MemoryPrinter printer(std::move(printer_faults));
  Console console(front_end, &printer, &recorder);
  console.set_free_memory(free_memory_figure(block));
  ScriptedRun run;
  Machine machine{console, block, drives};
  try {
    run.next_program = module(machine);
    console.hand_over();
  } catch (const KeysExhausted&) {
    // Running out of keys is a result, not an error; next_program stays empty because the module
    // did not return. Other exceptions pass to the caller.
    run.keys_exhausted = true;
  }
  // Collected on both paths, so a run cut short still shows its screens and printed bytes.
  run.block = std::move(block);
  run.screens = std::move(recorder.screens);
  run.printed = std::move(printer.output);
  return run;
}

}  // namespace tram
