#pragma once
// The one rule by which a name the person writes finds a name of the
// project (in an expression, a CSV header, `predict --at`): as written, or
// else regardless of case (ASCII letters) when that leaves one candidate.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tram {

bool same_ignoring_case(std::string_view a, std::string_view b);

struct NameMatch {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t index = kNone;  // the name found
  std::size_t other = kNone;  // a second one, when the text matches two alike
  bool exact = false;         // found as written (or, with `other`, both so)

  bool found() const { return index != kNone && other == kNone; }
  bool ambiguous() const { return other != kNone; }
};

// Finds `text` among `names`: the name written so, else the one name that
// differs from it in case alone. Two names that match alike (twice as
// written, or no exact one and two regardless of case) are ambiguous.
NameMatch match_name(std::span<const std::string> names, std::string_view text);

}  // namespace tram
