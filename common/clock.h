#pragma once
// The date the platform supplies, for the heading of printed pages.

#include <cstddef>
#include <string>
#include <string_view>

namespace tram {

// Fixes the date for runs whose printed pages must come out the same every
// time (tests, scripts): TRAM_DATE=03-14-1986.
inline constexpr const char* kDateVariable = "TRAM_DATE";
// A printed heading puts 40 blanks before the date on an 80-column line; a
// line of all 80 would make the printer add an empty line after it.
inline constexpr std::size_t kMaxDateText = 39;

// Today's date, MM-DD-YYYY in local time; or, when TRAM_DATE is set (even
// to nothing), its text as printable_date keeps it.
std::string date_text();

// The printable characters of `text` (codes 32-126), at most 39 of them:
// what comes from outside reaches the printer as text, never as control
// codes.
std::string printable_date(std::string_view text);

}  // namespace tram
