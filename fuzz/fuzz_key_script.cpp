// The key-script parser: any text is a list of keys, pauses and delays, or
// one line of std::invalid_argument naming the line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto items = tram::parse_key_script(text);
    if (items.size() > text.size()) {
      std::fprintf(stderr, "more items (%zu) than characters\n", items.size());
      std::abort();
    }
    for (const auto& item : items) {
      if (item.kind == tram::ScriptItem::kDelay && item.polls < 0) std::abort();
    }
  } catch (const std::invalid_argument& e) {
    const std::string m = e.what();
    if (m.rfind("key script line ", 0) != 0 || m.find('\n') != std::string::npos) {
      std::fprintf(stderr, "message: %s\n", m.substr(0, 300).c_str());
      std::abort();
    }
  }
  return 0;
}
