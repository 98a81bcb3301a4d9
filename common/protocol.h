#pragma once
// What the main program and the modules agree on, beyond the fields of the
// block: the names under which programs start each other, the return codes,
// the values of continue_at, and which record of TRAMSTAT.DAT holds what.

#include <array>
#include <cstdint>
#include <string>

namespace tram {

class DriveMap;

// Programs are started by these names; every module's last step starts the
// main program.
inline constexpr const char* kMainProgram = "TRAMBLEX.EXE";
inline constexpr const char* kRegressProgram = "TRAMREGR.EXE";
inline constexpr const char* kForecastProgram = "TRAMFORE.EXE";
inline constexpr const char* kAtlasProgram = "TRAMATLS.EXE";
inline constexpr const char* kViewProgram = "TRAMVIEW.EXE";

// return_code: how the module that ran last ended. TRAMATLS sets none.
inline constexpr std::int16_t kReturnNone = 0;            // no module has run yet
inline constexpr std::int16_t kReturnSolved = 1;          // TRAMREGR: solution and R shown
inline constexpr std::int16_t kReturnFailedContinue = 2;  // TRAMREGR failed, the person goes on
inline constexpr std::int16_t kReturnForecastEnded = 3;   // TRAMFORE, at both of its exits
inline constexpr std::int16_t kReturnViewSeen = 4;        // TRAMVIEW: the plot was seen
inline constexpr std::int16_t kReturnFailedStop = 5;      // TRAMREGR failed, the person stops

// continue_at: where the receiving program continues.
inline constexpr std::int16_t kContinueAtStart = 0;            // TRAMREGR sets it at its start
inline constexpr std::int16_t kContinueAtPlot = 340;           // TRAMFORE starts at its plot set-up
inline constexpr std::int16_t kContinueAfterZeroPivot = 9340;  // TRAMREGR after a zero pivot

// TRAMSTAT.DAT describes up to 20 transformed columns k = 1..20.
inline constexpr int kStateColumns = 20;
inline constexpr int kStateRecords = 61;
inline constexpr int kTitleRecord = 61;  // a title for printed output
// Record of the name of untransformed variable v (1..20; only the main
// program reads them), of the label of column k, of the formula of column k.
constexpr int name_record(int v) {
  return v;
}
constexpr int label_record(int k) {
  return 20 + k;
}
constexpr int formula_record(int k) {
  return 40 + k;
}

// Texts of the columns as a module keeps them: [k] for column k = 1..20,
// [0] empty.
using ColumnTexts = std::array<std::string, kStateColumns + 1>;

// The loads the modules make, each with the file opened, read in increasing
// record order and closed again. A missing file or record is a PlatformError.
// Labels of columns 1..count (count at most 20; the others stay empty).
ColumnTexts load_labels(const DriveMap& drives, int drive_letter, int count = kStateColumns);
// Formulas of columns 1..20, then the title.
struct FormulaTexts {
  ColumnTexts formulas;
  std::string title;
};
FormulaTexts load_formulas_and_title(const DriveMap& drives, int drive_letter);

}  // namespace tram
