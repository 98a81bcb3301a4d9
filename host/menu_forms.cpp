/*
 * Runs the dialogue in which a person pages through ranked equations and picks one by its rank.
 * choose_form builds a FormsScreen for a single call, and its run() fetches the list once, then
 * alternates between drawing a page and reading an answer. A matching rank goes to use(), which
 * has the finder write the project and refill the caller's block. Errors thrown by the finder end
 * in failed(), which shows the reason, waits for a key and reports that nothing was chosen. The
 * two text helpers keep equations, paths and reasons within the screen's width.
 */
#include "host/menu_forms.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "common/cp437.h"
#include "common/dialog.h"
#include "common/number_format.h"
#include "formula/raw_equation.h"

namespace tram {

namespace {

constexpr std::size_t kWidth = 39;  // a row that ends before the last column
constexpr int kFirstRow = 6;
constexpr int kRowsPerPage = 18;  // rows 6 to 23
// The first row below the list, kFirstRow + kRowsPerPage = 6 + 18 = 24, so these three change
// together.
constexpr int kPromptRow = 24;
constexpr const char* kRankPrompt = "RANK (ENTER: MORE, 0: MENU)";
constexpr const char* kBackToMenu = "PRESS ANY KEY FOR THE MENU";

// The console's characters for a UTF-8 text; the names were checked to
// be among them when the project was read.
std::string shown(const std::string& utf8) {
  // A text that has no conversion is shown as it stands rather than dropped.
  return utf8_to_cp437(utf8).value_or(utf8);
}

// 4 digits; "-" where there is none (no degrees of freedom left).
std::string deviation_text(double deviation) {
  return std::isfinite(deviation) ? raw_number(deviation, 4) : "-";
}

std::string padded_left(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A text of any length in rows of 38 characters, at most `rows` of them.
std::vector<PrintItems> wrapped(const std::string& text, std::size_t rows) {
  // The leading blank makes a full row 39 characters, the same as kWidth. Text beyond `rows` is
  // dropped without a mark.
  std::vector<PrintItems> out;
  for (const std::string& row : wrapped_rows(text, 38)) {
    if (out.size() == rows) break;
    out.push_back({" " + row});
  }
  return out;
}

// "CELLS = " when every equation of the page begins so: the heading says
// it once and the rows keep their width for the right sides.
std::string common_start(const std::vector<FoundForm>& forms, std::size_t first, std::size_t last) {
  // Needs first < last. That holds because run() turns an empty list away and keeps the page below
  // the page count.
  const std::string& e = forms[first].equation;
  const std::size_t equals = e.find(" = ");
  if (equals == std::string::npos) return {};
  const std::string start = e.substr(0, equals + 3);
  for (std::size_t i = first; i < last; ++i)
    if (forms[i].equation.rfind(start, 0) != 0) return {};
  return start;
}

class FormsScreen {
 public:
  FormsScreen(Console& console, const FormFinder& finder, SharedBlock& block)
      : console_(console), finder_(finder), block_(block) {}

  bool run() {
    console_.clear_screen();
    print_in_colour(console_, kBrown, {{}, {std::string(" FINDING THE FORM ...")}});
    try {
      // Fetched once for the whole dialogue: choose() takes a rank of the last forms() call, so
      // the list on screen and that call must stay the same.
      forms_ = finder_.forms();
    } catch (const std::exception& e) {
      return failed("THE FORMS CANNOT BE RANKED:", e.what());
    }
    if (forms_.empty()) return failed("NO FORM FITS THESE DATA.", "");
    // Rounds up: 18 forms give 35 / 18 = 1 page, 19 give 36 / 18 = 2.
    const int pages = (static_cast<int>(forms_.size()) + kRowsPerPage - 1) / kRowsPerPage;
    int page = 0;
    std::string complaint;
    for (;;) {
      draw(page, pages, complaint);
      // Cleared once drawn, so a complaint stays for one redraw only.
      complaint.clear();
      console_.locate(kPromptRow, 1);
      const std::string answer = console_.read_text(kRankPrompt);
      if (answer.empty()) {
        // After the last page comes the first again; a single page is simply redrawn.
        page = (page + 1) % pages;
        continue;
      }
      const std::optional<double> number = parse_whole_number(answer);
      const bool whole = number && *number == static_cast<double>(static_cast<long long>(*number));
      if (whole && *number == 0) return false;
      // Searches the whole list, so a rank on another page can be typed too.
      const auto found = std::find_if(forms_.begin(), forms_.end(), [&](const FoundForm& f) {
        return whole && f.rank == *number;
      });
      if (found == forms_.end()) {
        complaint = kInvalidAnswer;
        continue;
      }
      // Ends the dialogue either way: after a failed choice the person is back at the menu, not at
      // the list.
      return use(*found);
    }
  }

 private:
  void draw(int page, int pages, const std::string& complaint) {
    console_.clear_screen();
    console_.print_line();
    std::string heading = " FORMS BY RAW-UNIT DEVIATION";
    if (pages > 1)
      heading += " (" + std::to_string(page + 1) + " OF " + std::to_string(pages) + ")";
    print_in_colour(console_, kBrown, {{heading}});
    console_.print_line();
    const auto first = static_cast<std::size_t>(page * kRowsPerPage);
    const std::size_t last = std::min(forms_.size(), first + kRowsPerPage);
    // The least widths are those of the headings "RANK" and "RAW SD"; longer numbers on this page
    // widen the column.
    std::size_t rank_width = 4;
    std::size_t deviation_width = 6;
    for (std::size_t i = first; i < last; ++i) {
      rank_width = std::max(rank_width, std::to_string(forms_[i].rank).size());
      deviation_width = std::max(deviation_width, deviation_text(forms_[i].deviation).size());
    }
    const std::string start = common_start(forms_, first, last);
    const std::string heading_start =
        " " + padded_left("RANK", rank_width) + " " + padded_left("RAW SD", deviation_width) + "  ";
    console_.print_line(
        {heading_start + (start.empty() ? std::string("EQUATION")
                                        : cut_row(shown(start), kWidth - heading_start.size()))});
    if (!complaint.empty()) print_in_colour(console_, kRed, {{" " + complaint}});
    // Placed explicitly, so the list starts on the same row with or without a complaint above it.
    console_.locate(kFirstRow);
    for (std::size_t i = first; i < last; ++i) {
      const FoundForm& f = forms_[i];
      const std::string row = " " + padded_left(std::to_string(f.rank), rank_width) + " " +
                              padded_left(deviation_text(f.deviation), deviation_width) + "  ";
      // The prefix can be cut off by length because common_start checked it on every row of the
      // page. With the least widths `row` takes 1 + 4 + 1 + 6 + 2 = 14 characters, which leaves 25
      // for the equation.
      console_.print_line(
          {row + cut_row(shown(f.equation.substr(start.size())), kWidth - row.size())});
    }
  }

  bool use(const FoundForm& form) {
    std::filesystem::path file;
    try {
      file = finder_.choose(form.rank, block_);
    } catch (const std::exception& e) {
      return failed("THE FORM CANNOT BE USED:", e.what());
    }
    console_.clear_screen();
    std::vector<PrintItems> lines = {{}, {" THE FORM OF RANK " + std::to_string(form.rank)}};
    for (const PrintItems& l : wrapped(shown(form.equation), 4))
      lines.push_back(l);
    lines.push_back({std::string(" IS THE SESSION'S EQUATION NOW, WRITTEN")});
    lines.push_back({std::string(" AS THE PROJECT")});
    for (const PrintItems& l : wrapped(shown(file.string()), 4))
      lines.push_back(l);
    lines.push_back({});
    lines.push_back({std::string(" R FITS IT.")});
    print_in_colour(console_, kNormalColour, lines);
    // The notice is given the whole path, while the screen stops after 4 rows of 38 characters.
    console_.notice("FORM OF RANK " + std::to_string(form.rank) + " WRITTEN AS " + file.string());
    console_.locate(kRows, 1);
    console_.print({std::string(kBackToMenu)});
    console_.wait_key();
    return true;
  }

  // A message in red (its reason in rows below), then the menu again.
  bool failed(const std::string& what, const std::string& why) {
    console_.clear_screen();
    std::vector<PrintItems> lines = {{}, {" " + what}};
    for (const PrintItems& l : wrapped(shown(why), 6))
      lines.push_back(l);
    print_in_colour(console_, kRed, lines);
    console_.locate(kRows, 1);
    console_.print({std::string(kBackToMenu)});
    console_.wait_key();
    return false;
  }

  Console& console_;
  const FormFinder& finder_;
  SharedBlock& block_;
  std::vector<FoundForm> forms_;
};

}  // namespace

// Takes as much as fits in each row. The search for a blank includes the position just after the
// row, so a word ending exactly at the width stays whole: "AB CDE F" at width 6 gives "AB CDE" and
// "F". A word longer than the width is split. An empty text gives no rows.
std::vector<std::string> wrapped_rows(const std::string& text, std::size_t width) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t n = std::min(width, text.size() - p);
    if (p + n < text.size()) {
      const std::size_t blank = text.rfind(' ', p + n);
      if (blank != std::string::npos && blank > p) n = blank - p;
    }
    out.push_back(text.substr(p, n));
    p += n;
    while (p < text.size() && text[p] == ' ')
      ++p;
  }
  return out;
}

std::string cut_row(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  // No room for the dots here, and the unsigned width - 3 below must not wrap round.
  if (width <= 3) return text.substr(0, width);
  // The last blank before an operator at which the text, with "...",
  // still fits: the row then ends after a whole factor or term.
  const std::size_t room = width - 3;
  // Looks back only as far as half the room, so that a row keeps a fair part of its text; failing
  // that, the cut falls at the room's end. At width 10 the room is 7, and "A + B*X + C*Z" becomes
  // "A + B*X...".
  for (std::size_t p = room; p > room / 2; --p) {
    if (text[p] == ' ' && p + 1 < text.size() &&
        std::string_view("+-*/").find(text[p + 1]) != std::string_view::npos) {
      return text.substr(0, p) + "...";
    }
  }
  return text.substr(0, room) + "...";
}

bool choose_form(Console& console, const FormFinder& finder, SharedBlock& block) {
  return FormsScreen(console, finder, block).run();
}

}  // namespace tram
