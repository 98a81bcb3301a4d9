#pragma once
// The block that travels between the main program and the modules, and its
// file form (JSON, "tram-block/1").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/file_io.h"  // write_file_atomically, for the writers of other files
#include "common/json_value.h"

namespace tram {

// A block that cannot be used, or an element outside the arrays.
class BlockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SharedBlock {
  // The fields in their fixed order. Arrays are 0-based here; the accessors
  // below take the 1-based indices the modules count with.
  std::vector<float> coefficients;                   // element k at [k-1]
  std::vector<std::vector<float>> transformed_data;  // column c, point i at [c][i-1]
  std::vector<std::vector<float>> original_data;     // variable v, point i at [v-1][i-1]
  std::int16_t drive_letter = 'B';
  std::vector<float> fitted_values;          // point i at [i-1]
  JsonValue host_value = JsonValue::zero();  // the main program's own: one real or one text
  std::int16_t term_count = 0;
  std::int16_t point_count = 0;
  std::int16_t variable_count = 0;
  std::int16_t continue_at = 0;
  std::string printer_answer;  // texts are in the console's character set
  std::int16_t host_flag = 0;  // the main program's own
  float correlation_r = 0.0f;
  std::int16_t return_code = 0;
  std::int16_t independent_count = 0;
  std::string intercept_choice;
  JsonValue host_extra = JsonValue::empty_list();  // the main program's own

  // Element access as the modules index it; outside the arrays: BlockError.
  float& coefficient(int k);
  float coefficient(int k) const;
  float& transformed(int column, int point);
  float transformed(int column, int point) const;
  float& original(int variable, int point);
  float original(int variable, int point) const;
  float& fitted(int point);
  float fitted(int point) const;

  // A block with every array sized for the counts, all values 0 and column 0
  // of transformed_data set to 1.0.
  static SharedBlock sized(int variable_count, int independent_count, int point_count);

  // Checks the counts against the arrays and the ranges the modules rely
  // on; throws BlockError with one line that names the fault.
  void validate() const;

  bool operator==(const SharedBlock&) const = default;
};

// The file form. from_json validates; both throw BlockError.
nlohmann::ordered_json block_to_json(const SharedBlock& block);
SharedBlock block_from_json(const nlohmann::ordered_json& json);

SharedBlock load_block(const std::filesystem::path& file);
// The same from the file's text; `name` begins every message.
SharedBlock parse_block(std::string_view text, const std::string& name);

// The two ways parse_block reads: the block from a text in the shape that
// block_file_text writes (any whitespace between the parts), without a
// tree of JSON values, or nullopt for any other text or for a fault; and
// the block from any JSON text through the tree, which names every fault.
// For every text the two give the same block or the first gives none.
std::optional<SharedBlock> read_written_block(std::string_view text);
SharedBlock parse_block_json(std::string_view text, const std::string& name);

// The text of the block file: the fields one a line, the reals in the
// shortest form that reads back to the same single-precision value, each
// array at the size its count gives. A text beyond the size a block file
// may hold is a BlockError: what is written, a module can read.
std::string block_file_text(const SharedBlock& block);

// Writes the block so that the file holds either the old or the new block,
// never a part of one (temporary file beside it, then rename).
void save_block(const SharedBlock& block, const std::filesystem::path& file);

// The block file's text written again, block after block, at the cost of
// what changed. Nearly all of a large block is its arrays, and in a
// session they seldom change after the preparation (a fit changes the
// coefficients and the fitted values, nothing changes the data); so the
// writer keeps, for each array (the coefficients, each column of the two
// tables, the fitted values), the values it last wrote and their text, and
// writes anew only an array whose values differ from those, bit for bit.
// The text is always block_file_text's, byte for byte; the cost is a copy
// of the arrays and their text, kept between the writes.
class BlockFileWriter {
 public:
  std::string text(const SharedBlock& block);
  // As save_block, with text().
  void save(const SharedBlock& block, const std::filesystem::path& file);

 private:
  struct ArrayText {
    std::vector<float> values;
    std::string text;
  };
  ArrayText coefficients_;
  std::vector<ArrayText> transformed_data_;
  std::vector<ArrayText> original_data_;
  ArrayText fitted_values_;
};

// A 16-bit field from a number as written, sign and magnitude apart, so
// that no width of the reader's can wrap it; out of range: BlockError.
std::int16_t int16_value(std::uint64_t magnitude, bool negative, const std::string& where);

}  // namespace tram
