/*
 * Answers a program's polls and waits from a parsed key script, both through take, which shares
 * one position in the script. Pauses hold keys back until a wait; delays hide the next key from a
 * number of polls.
 */
#include "platform/headless_front_end.h"

namespace tram {

HeadlessFrontEnd::HeadlessFrontEnd(std::vector<ScriptItem> script, std::string no_script)
    : script_(std::move(script)), no_script_(std::move(no_script)) {}

std::optional<Key> HeadlessFrontEnd::take(bool blocking) {
  while (next_ < script_.size()) {
    const ScriptItem& item = script_[next_];
    if (item.kind == ScriptItem::kPause) {
      if (!blocking) return std::nullopt;  // seen only once the program waits
      ++next_;
      continue;
    }
    if (item.kind == ScriptItem::kDelay) {
      hidden_polls_ = item.polls;
      ++next_;
      continue;
    }
    if (!blocking && hidden_polls_ > 0) {
      --hidden_polls_;
      return std::nullopt;
    }
    hidden_polls_ = 0;
    ++next_;
    return item.key;
  }
  // A given no_script_ text replaces the default message of KeysExhausted.
  if (blocking) throw no_script_.empty() ? KeysExhausted() : KeysExhausted(no_script_);
  return std::nullopt;
}

std::optional<Key> HeadlessFrontEnd::poll() {
  return take(false);
}
Key HeadlessFrontEnd::wait() {
  return *take(true);
}

}  // namespace tram
