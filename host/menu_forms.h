#pragma once
// The menu's F screens: the ranked forms a page at a time, the rank of the
// one to use typed in, and what became of it.

#include <string>
#include <vector>

#include "common/console.h"
#include "host/menu.h"

namespace tram {

// Shows the forms of `finder` until the person chooses one or goes back
// (0). Returns true when a form was chosen and `block` is now its
// session's; false when nothing changed.
bool choose_form(Console& console, const FormFinder& finder, SharedBlock& block);

// A text in rows of at most `width` characters, broken at the last blank
// of each row where it has one.
std::vector<std::string> wrapped_rows(const std::string& text, std::size_t width);

// A row of at most `width` characters: the text, or its start up to the
// last blank before an operator that leaves room for "...", then "...".
std::string cut_row(const std::string& text, std::size_t width);

}  // namespace tram
