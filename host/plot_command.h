#pragma once
// `tramblex plot`: the pictures of a project for a report, as SVG, PDF or
// PNG (the format from the file's extension), drawn by the picture module.
//
//   tramblex plot [PROJECT] --out FILE
//                 [--kind curves|fit|residuals|directory|data] [--x NAME]
//                 [--at NAME=V ...] [--band confidence|prediction|none]
//                 [--level P] [--units raw|transformed] [--zero-intercept]
//                 [--size WxH] [--title TEXT]
//
// Exit status: 0 written; 1 the fit failed, so there is no curve or fitted
// value to plot (one line on `err`); 2 a bad project or command line, or a
// picture that cannot be drawn or written (thrown with one line).

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/session.h"
#include "picture/figure.h"

namespace tram {

extern const char* const kPlotUsage;

int run_plot_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The fifteen forms of the equation directory, a panel each in a grid of
// three columns, each captioned with its linear form and labelled as the
// directory labels it.
picture::Figure directory_figure();

// The pictures of a project's fit, as the menu writes them into the work
// folder: the curves with the data and the 95% confidence band, the fit,
// the residuals in Y's units and the data, each as PNG and SVG, named
// picture-curves.png and so on (each replaced whole). Returns the files
// written; throws std::runtime_error with one line (a failed fit among
// them), having written the files before it.
inline constexpr const char* kFitPicturePrefix = "picture-";
std::vector<std::filesystem::path> write_fit_pictures(const Project& project, bool zero_intercept,
                                                      const std::filesystem::path& folder);

}  // namespace tram
