/*
 * Takes the date for a page heading from the environment variable when that is set, filtered to
 * printable characters, and otherwise builds it from the local clock.
 */
#include "common/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tram {

std::string printable_date(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (out.size() == kMaxDateText) break;
    if (c >= 32 && c <= 126) out += c;
  }
  return out;
}

std::string date_text() {
  if (const char* fixed = std::getenv(kDateVariable)) return printable_date(fixed);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // When the local time can't be had, the date is empty text.
  if (!localtime_r(&now, &local)) return {};
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

}  // namespace tram
