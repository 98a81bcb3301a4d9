/*
 * Puts the text of column k into slot k of a 21-slot array, slot 0 staying empty; the title is
 * read last because its record, 61, follows formula record 60.
 */
#include "common/protocol.h"

#include <algorithm>

#include "common/state_file.h"

namespace tram {

ColumnTexts load_labels(const DriveMap& drives, int drive_letter, int count) {
  ColumnTexts labels;
  StateFile file(drives, drive_letter);
  // A count above 20 is cut to 20; one below 1 reads no record.
  const int last = std::min(count, kStateColumns);
  for (int k = 1; k <= last; ++k)
    labels[static_cast<std::size_t>(k)] = file.read(label_record(k));
  file.close();
  return labels;
}

FormulaTexts load_formulas_and_title(const DriveMap& drives, int drive_letter) {
  FormulaTexts texts;
  StateFile file(drives, drive_letter);
  for (int k = 1; k <= kStateColumns; ++k)
    texts.formulas[static_cast<std::size_t>(k)] = file.read(formula_record(k));
  texts.title = file.read(kTitleRecord);
  file.close();
  return texts;
}

}  // namespace tram
