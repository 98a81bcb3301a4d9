// The block file's reader: any text is a block or one line of BlockError;
// a block read is written and read again to the same block.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/shared_block.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.substr(0, 300).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tram::SharedBlock block;
  try {
    block = tram::parse_block(text, "the block file f.json");
  } catch (const tram::BlockError& e) {
    const std::string m = e.what();
    if (m.find('\n') != std::string::npos) finding("a message of more than one line", m);
    // The library's kind of fault, unless the text itself holds the words.
    if (m.find("[json.exception.") != std::string::npos &&
        text.find("json.exception") == std::string_view::npos) {
      finding("a library's message", m);
    }
    return 0;
  }
  // Saved and read again, the block is the same (NaN compares by its text).
  const std::string saved = tram::block_file_text(block);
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
  if (!has_nan && !(again == block)) finding("the block read back differs", saved);
  return 0;
}
