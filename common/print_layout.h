#pragma once
// Print statements and the rules that lay them out on a line: the same for
// the 40-column screen and the 80-column printer.

#include <string>
#include <variant>
#include <vector>

namespace tram {

// Print items. Neighbouring items follow each other with no gap (";").
struct Zone {};  // "," : on to the start of the next 14-column zone
struct Tab {     // on to column `column` (next line if already past it)
  int column;
};
struct Spc {  // `count` blanks
  int count;
};
// Texts are in the console character set; numbers in the standard format.
using PrintItem = std::variant<std::string, float, int, Zone, Tab, Spc>;
using PrintItems = std::vector<PrintItem>;

inline constexpr int kZoneWidth = 14;

// Where a laid-out line goes: the screen or the printer.
class LineOutput {
 public:
  virtual ~LineOutput() = default;
  // The column (from 1) the next character takes; width + 1 when the line is
  // full and the next character goes to the next line.
  virtual int column() const = 0;
  virtual void put(char c) = 0;
  virtual void end_line() = 0;
};

// Lays out the items on lines of `width` columns: a text item that does not
// fit the rest of a started line begins the next one; a zone move past the
// last zone, or a tab to a column already passed, ends the line; blanks
// count at most 255.
void lay_out(const PrintItems& items, int width, LineOutput& out);

// The text an item prints: numbers in the standard format; moves print none.
std::string item_text(const PrintItem& item);

}  // namespace tram
