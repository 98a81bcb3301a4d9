#include "common/session_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/file_io.h"

namespace tram {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStampMark = "state-file-stamp";

bool is_regular_entry(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool entry_exists(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0;
}

std::string stamp_of_file(const fs::path& state_file) {
  const FileText read = read_regular_file(state_file);
  return read ? state_file_stamp(read.text) : std::string();
}

// The pending block beside block_file when it is the committed one: its
// stamp is that of the state file in place and the block file's is not.
std::optional<SharedBlock> committed_pending(
    const fs::path& block_file, const std::function<fs::path(const SharedBlock&)>& state_file) {
  const fs::path pending = pending_block_path(block_file);
  if (!is_regular_entry(pending)) return std::nullopt;
  SharedBlock candidate;
  try {
    candidate = load_block(pending);
  } catch (const BlockError&) {
    return std::nullopt;  // cut short before the commit
  }
  const std::string stamp = block_state_stamp(candidate);
  if (stamp.empty() || stamp_of_file(state_file(candidate)) != stamp) return std::nullopt;
  try {
    if (block_state_stamp(load_block(block_file)) == stamp) return std::nullopt;
  } catch (const BlockError&) {
    // no block yet: the first preparation was cut short after its commit
  }
  return candidate;
}

// What a killed writer left: its commit finished, or its pending block gone.
void settle_pending(const fs::path& block_file, const fs::path& state_file) {
  const fs::path pending = pending_block_path(block_file);
  if (!entry_exists(pending)) return;
  if (committed_pending(block_file, [&](const SharedBlock&) { return state_file; })) {
    if (::rename(pending.c_str(), block_file.c_str()) != 0) {
      throw std::runtime_error("cannot write " + block_file.string() + ": " + std::strerror(errno));
    }
    sync_folder(block_file.has_parent_path() ? block_file.parent_path() : fs::path("."));
    return;
  }
  ::unlink(pending.c_str());  // the entry itself, a link included
}

}  // namespace

std::string state_file_stamp(std::string_view bytes) {
  return content_stamp({bytes});
}

std::string content_stamp(std::initializer_list<std::string_view> parts) {
  // FNV-1a, 64 bits: it tells files apart; no one forges a state file.
  std::uint64_t h = 14695981039346656037ull;
  const auto add = [&h](std::string_view bytes) {
    for (const char c : bytes) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
  };
  for (const std::string_view part : parts) {
    // Each of several parts goes in after its length, so that no two ways
    // of cutting the same bytes give the same stamp; a single part is its
    // bytes alone (the state file's stamp).
    if (parts.size() > 1) add(std::to_string(part.size()) + ";");
    add(part);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

namespace {

// host_extra as a list of named texts, or nothing when it is not one.
bool is_named_texts(const nlohmann::ordered_json& extra) {
  if (!extra.is_array() || extra.size() % 2 != 0) return false;
  for (const auto& item : extra) {
    if (!item.is_string()) return false;
  }
  return true;
}

}  // namespace

std::string block_extra_text(const SharedBlock& block, std::string_view name) {
  const auto& extra = *block.host_extra;
  if (!is_named_texts(extra)) return {};
  for (std::size_t i = 0; i < extra.size(); i += 2) {
    if (extra[i].get_ref<const std::string&>() == name) return extra[i + 1].get<std::string>();
  }
  return {};
}

void set_block_extra_text(SharedBlock& block, std::string_view name, const std::string& text) {
  nlohmann::ordered_json extra =
      is_named_texts(*block.host_extra) ? *block.host_extra : nlohmann::ordered_json::array();
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  bool set = false;
  for (std::size_t i = 0; i < extra.size(); i += 2) {
    if (extra[i].get_ref<const std::string&>() != name) {
      out.push_back(extra[i]);
      out.push_back(extra[i + 1]);
    } else if (!text.empty() && !set) {
      out.push_back(extra[i]);
      out.push_back(text);
      set = true;
    }
  }
  if (!text.empty() && !set) {
    out.push_back(std::string(name));
    out.push_back(text);
  }
  block.host_extra = std::move(out);
}

std::string block_state_stamp(const SharedBlock& block) {
  return block_extra_text(block, kStampMark);
}

void set_block_state_stamp(SharedBlock& block, const std::string& stamp) {
  set_block_extra_text(block, kStampMark, stamp);
}

fs::path pending_block_path(const fs::path& block_file) {
  return (block_file.has_parent_path() ? block_file.parent_path() : fs::path(".")) /
         ("." + block_file.filename().string() + ".pending");
}

void write_session_files(const SharedBlock& block, const std::string& state_bytes,
                         const fs::path& block_file, const fs::path& state_file) {
  BlockFileWriter writer;
  write_session_files(block, state_bytes, block_file, state_file, writer);
}

void write_session_files(const SharedBlock& block, const std::string& state_bytes,
                         const fs::path& block_file, const fs::path& state_file,
                         BlockFileWriter& writer) {
  if (block_state_stamp(block) != state_file_stamp(state_bytes)) {
    throw std::logic_error("the block does not carry the stamp of its state file");
  }
  const std::string block_text = writer.text(block);
  remove_stale_temporaries(state_file);
  settle_pending(block_file, state_file);

  const fs::path state_temporary = write_temporary_beside(state_file, state_bytes);
  const fs::path pending = pending_block_path(block_file);
  try {
    write_new_file(pending, block_text, block_file);
  } catch (const std::runtime_error&) {
    ::unlink(state_temporary.c_str());
    throw;
  }
  try {
    commit_file(state_temporary, state_file);  // the commit
  } catch (const std::runtime_error&) {
    ::unlink(pending.c_str());
    throw;
  }
  if (::rename(pending.c_str(), block_file.c_str()) != 0) {
    // Committed all the same: readers take the pending block.
    throw std::runtime_error("cannot put the block in place at " + block_file.string() + ": " +
                             std::strerror(errno));
  }
  sync_folder(block_file.has_parent_path() ? block_file.parent_path() : fs::path("."));
}

SharedBlock load_session_block(const fs::path& block_file, const DriveMap& drives) {
  const auto state_file = [&](const SharedBlock& b) {
    return b.drive_letter >= 'A' && b.drive_letter <= 'Z'
               ? drives.real_path(static_cast<char>(b.drive_letter), kStateFileName)
               : fs::path();
  };
  if (auto pending = committed_pending(block_file, state_file)) return std::move(*pending);
  return load_block(block_file);
}

}  // namespace tram
