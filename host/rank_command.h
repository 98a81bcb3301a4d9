#pragma once
// `tramblex rank`: every linearisable form fitted to a project's data (or
// a CSV file's columns) and ranked in Y's own units (ranking/ranking.h).
//
//   tramblex rank [PROJECT] [--csv FILE --y NAME --x NAME ...] [--top N]
//                 [--refine] [--format text|json|csv] [--write N FILE.json]
//
// The table goes to `out`, best first. --refine refines each row shown in
// Y's own units (ranking/refine.h): the text lists the refined equations,
// coefficients with standard errors and deviations after the table; JSON
// gives each candidate `refined`, CSV three columns more. --write N FILE.json writes the
// candidate of rank N as a project (its columns as expressions, the same
// data file, or the data inline when they came inline or from the demo),
// which `tramblex FILE.json` opens and `tramblex fit FILE.json` fits to
// the coefficients the ranking shows; it says so in one line on `err`.
// Exit status: 0 when a form was ranked, 1 when none was, 2 for a bad
// project, input or command line (std::invalid_argument, for `guarded`).

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/project.h"
#include "ranking/ranking.h"

namespace tram {

// `args` are the words after "rank".
int run_rank_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kRankUsage;

// What the ranking reads of a project: its names (UTF-8) and its points,
// as the modules hold them and as read.
RankingData ranking_data(const Project& project);

// A name for the project of the form of rank `rank` beside `project`
// ("growth-rank3.json", else "growth-rank3-2.json", ...): one that names
// no file yet. The demo's goes into `folder`. Throws std::invalid_argument
// when 99 are taken.
std::filesystem::path form_project_file(const Project& project, int rank,
                                        const std::filesystem::path& folder);

// A ranked candidate of the data of `project` written as the project
// `file`, as --write writes it: the same data file (or the data inline),
// the candidate's expressions as the columns, checked as the suite reads a
// project; never over the project or its data. Throws
// std::invalid_argument (one line) or std::runtime_error.
void write_ranked_project(const Project& project, const RankedCandidate& candidate,
                          const std::filesystem::path& file);

}  // namespace tram
