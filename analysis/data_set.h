#pragma once
// What the double-precision analysis of a fit starts from: the person's
// numbers as the project writes them, each read in double (never the
// single-precision values the modules hold), the transformation formulas
// of the columns, and the names for messages. Built by the main program
// from its project; nothing here reads a file.

#include <string>
#include <vector>

namespace tram {

struct DataSet {
  int independent_count = 0;
  // Point i (from 0): X(1)..X(n), then Y.
  std::vector<std::vector<double>> points;
  // Where each point stands in the input ("growth.csv line 5"), for messages.
  std::vector<std::string> places;
  // Columns 1..variable_count in the formula notation; the last one is the
  // dependent column, the others the terms.
  std::vector<std::string> formulas;
  std::vector<std::string> labels;     // the columns' labels (UTF-8)
  std::vector<std::string> variables;  // X(1)..X(n), then Y (UTF-8)

  int variable_count() const { return static_cast<int>(formulas.size()); }
  int point_count() const { return static_cast<int>(points.size()); }
};

}  // namespace tram
