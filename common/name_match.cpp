/*
 * Matches names in two passes, first exact and then ignoring ASCII case, and the first pass that
 * finds something decides.
 */
#include "common/name_match.h"

namespace tram {

namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

NameMatch match_name(std::span<const std::string> names, std::string_view text) {
  // With names Y and y, the text y is found exactly at index 1; case variants count only when no
  // exact name exists.
  for (const bool exact : {true, false}) {
    NameMatch m;
    m.exact = exact;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!(exact ? names[i] == text : same_ignoring_case(names[i], text))) continue;
      if (m.index == NameMatch::kNone) {
        m.index = i;
      } else if (m.other == NameMatch::kNone) {
        m.other = i;
      }
    }
    if (m.index != NameMatch::kNone) return m;
  }
  return {};
}

}  // namespace tram
