#pragma once
// The block file's text without a JSON tree: its reals written byte for byte
// as the JSON library writes them, and a strict reader of the shape that
// the writer gives. A block holds over a million reals; a tree of them costs
// many times the time and memory of the arrays themselves.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tram {

// Appends the text of one real of the block: the double nearest to the
// shortest text that reads back to the same single-precision value, as the
// JSON library writes that double ("0.5", "16777216.0", "1e-20",
// "3.4028235e+38"; its digits are now and then not the shortest), and
// "NaN", "Infinity" or "-Infinity" as JSON texts.
void append_block_real(std::string& out, float x);

// Appends "[r,r,...]".
void append_block_reals(std::string& out, std::span<const float> values);

// The texts "[r,r,...]" of several arrays, each as append_block_reals
// writes it; many reals are written on a few threads.
std::vector<std::string> block_reals_texts(std::span<const std::span<const float>> arrays);

// Walks the block file's text in the shape the writer gives (any
// whitespace between the parts). Each step returns false where the text
// holds anything else, valid JSON of another shape or a fault alike, and
// the cursor is then of no further use: the caller reads the text another
// way, which finds the fault and says what it is.
class BlockTextCursor {
 public:
  explicit BlockTextCursor(std::string_view text) : text_(text) {}

  // The character c after any whitespace.
  bool punctuation(char c);
  // "name": for a name of plain letters, as written.
  bool key(std::string_view name);
  // One JSON value, any kind, as its text: where it ends, not whether it is
  // valid, which the caller leaves to a parser.
  bool value(std::string_view& out);
  // An array of reals as the block's reader takes them: JSON numbers that
  // single precision holds (not beyond its range, not a nonzero value that
  // would become 0) and the texts "NaN", "Infinity", "-Infinity".
  bool reals(std::vector<float>& out);
  // An array of such arrays.
  bool table(std::vector<std::vector<float>>& out);
  // Nothing but whitespace is left.
  bool at_end();

 private:
  void skip_whitespace();
  bool real(float& out);

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace tram
