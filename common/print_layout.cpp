/*
 * Feeds a print statement to a LineOutput character by character; the padding loops end only
 * because put() moves column() on.
 */
#include "common/print_layout.h"

#include <algorithm>

#include "common/number_format.h"

namespace tram {

std::string item_text(const PrintItem& item) {
  if (const auto* s = std::get_if<std::string>(&item)) return *s;
  if (const auto* f = std::get_if<float>(&item)) return format_number(*f);
  if (const auto* i = std::get_if<int>(&item)) return format_number(static_cast<float>(*i));
  return {};
}

void lay_out(const PrintItems& items, int width, LineOutput& out) {
  for (const PrintItem& item : items) {
    const int column = out.column();
    if (std::holds_alternative<Zone>(item)) {
      // With zones of width w, columns 1 to w all lead to w + 1.
      const int next_zone = ((column - 1) / kZoneWidth + 1) * kZoneWidth + 1;
      if (next_zone > width) {
        out.end_line();
      } else {
        while (out.column() < next_zone)
          out.put(' ');
      }
    } else if (const auto* tab = std::get_if<Tab>(&item)) {
      const int target = std::clamp(tab->column, 1, width);
      if (column > target) out.end_line();
      // Asks for the column afresh, since end_line may have changed it.
      while (out.column() < target)
        out.put(' ');
    } else if (const auto* spc = std::get_if<Spc>(&item)) {
      for (int i = 0; i < std::clamp(spc->count, 0, 255); ++i)
        out.put(' ');
    } else {
      const std::string text = item_text(item);
      // At width 40 a text of 3 characters fits from column 38 and one of 4 goes to a new line; at
      // column 1 no line end is added.
      if (column > 1 && column + static_cast<int>(text.size()) - 1 > width) out.end_line();
      for (const char c : text)
        out.put(c);
    }
  }
}

}  // namespace tram
