// The block file's reader: any text is a block or one line of BlockError;
// a block read is written and read again to the same block, its arrays at
// the sizes of its counts. Its two ways
// agree: the reader of the written shape takes a text only where the
// tree's reader takes it too, and then gives the same block; the writer
// gives the bytes that the tree would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/shared_block.h"
#include "tests/block_tree_text.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.substr(0, 300).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string name = "the block file f.json";
  const std::optional<tram::SharedBlock> fast = tram::read_written_block(text);
  std::optional<tram::SharedBlock> tree;
  std::string refusal;
  try {
    tree = tram::parse_block_json(text, name);
  } catch (const tram::BlockError& e) {
    refusal = e.what();
  }
  // Equal as written: every real's bits, NaN and the sign of 0 included.
  if (fast && !tree) finding("the written shape's reader took what the tree refuses", refusal);
  if (fast && tram::block_file_text(*fast) != tram::block_file_text(*tree)) {
    finding("the two readers give different blocks", std::string(text));
  }

  tram::SharedBlock block;
  try {
    block = tram::parse_block(text, name);
  } catch (const tram::BlockError& e) {
    const std::string m = e.what();
    if (m != refusal) finding("parse_block refused otherwise than the tree", m);
    if (m.find('\n') != std::string::npos) finding("a message of more than one line", m);
    // The library's kind of fault, unless the text itself holds the words.
    if (m.find("[json.exception.") != std::string::npos &&
        text.find("json.exception") == std::string_view::npos) {
      finding("a library's message", m);
    }
    return 0;
  }
  if (!tree) finding("parse_block took what the tree refuses", refusal);
  // Saved and read again, the block is the same (NaN compares by its text).
  const std::string saved = tram::block_file_text(block);
  if (saved != tram::testing_support::block_text_through_tree(block)) {
    finding("the writer's bytes are not the tree's", saved);
  }
  if (!tram::read_written_block(saved))
    finding("a written block is not in the written shape", saved);
  tram::SharedBlock again;
  try {
    again = tram::parse_block(saved, "the saved block");
  } catch (const tram::BlockError& e) {
    finding("a saved block was refused", e.what());
  }
  if (tram::block_file_text(again) != saved) finding("saving changed the block", saved);
  bool has_nan = false;
  for (const auto* values : {&block.coefficients, &block.fitted_values})
    for (float x : *values)
      has_nan = has_nan || x != x;
  for (const auto* table : {&block.transformed_data, &block.original_data})
    for (const auto& column : *table)
      for (float x : column)
        has_nan = has_nan || x != x;
  has_nan = has_nan || block.correlation_r != block.correlation_r;
  // The file holds each array at the size its count gives.
  tram::SharedBlock counted = block;
  counted.coefficients.resize(static_cast<std::size_t>(block.variable_count));
  counted.fitted_values.resize(static_cast<std::size_t>(block.point_count));
  counted.transformed_data.resize(static_cast<std::size_t>(block.variable_count) + 1);
  counted.original_data.resize(static_cast<std::size_t>(block.independent_count) + 1);
  for (auto* table : {&counted.transformed_data, &counted.original_data})
    for (auto& column : *table)
      column.resize(static_cast<std::size_t>(block.point_count));
  if (!has_nan && !(again == counted)) finding("the block read back differs", saved);
  return 0;
}
