#pragma once
// The headless front-end: keys from a key script, nothing shown.

#include <optional>
#include <string>
#include <vector>

#include "common/front_end.h"
#include "platform/key_script.h"

namespace tram {

class HeadlessFrontEnd : public FrontEnd {
 public:
  // `no_script`: what a wait with no key left says when there was no key
  // script at all ("" for a script that ran out).
  explicit HeadlessFrontEnd(std::vector<ScriptItem> script, std::string no_script = {});
  std::optional<Key> poll() override;
  Key wait() override;
  void changed(const Screen&) override {}

 private:
  std::optional<Key> take(bool blocking);
  std::vector<ScriptItem> script_;
  std::string no_script_;
  std::size_t next_ = 0;
  int hidden_polls_ = 0;
};

}  // namespace tram
