#pragma once
// Key scripts: the keys of a headless run, as UTF-8 text.

#include <string_view>
#include <vector>

#include "common/key.h"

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

}  // namespace tram
