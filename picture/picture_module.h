#pragma once
// The picture module, loaded with the first picture: a program that draws
// none maps neither it nor cairo (and the X libraries cairo pulls in).

#include <filesystem>
#include <optional>
#include <string>

#include "picture/figure.h"

namespace tram::picture {

// The module's file name, and where it is looked for: beside the program
// (a build folder) and in the library folder of an install, PREFIX/LIBDIR/tram.
inline constexpr const char* kModuleName = "tram-picture.so";

// The format a file's extension names (.svg, .pdf, .png, in any case);
// nullopt for any other.
std::optional<Format> format_of(const std::filesystem::path& file);

// The figure rendered by the module. Throws PlatformError with one line
// when the module or cairo cannot be loaded, or the drawing fails.
std::string render_figure(const Figure& figure, Format format);

}  // namespace tram::picture
