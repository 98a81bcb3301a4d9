#pragma once
// Texts from outside (a path, a value, a line of a file) as messages quote them.

#include <string>

namespace tram {

// The text with its control characters (a line end, a tab, a NUL, DEL)
// shown as "?", so that a message stays one line on any terminal.
std::string one_line(std::string text);

}  // namespace tram
