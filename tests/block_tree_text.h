#pragma once
// The block file's text through the JSON library's tree: each field of
// block_to_json dumped on a line of its own. The file's form was first
// written this way; block_file_text must give the same bytes.

#include <nlohmann/json.hpp>
#include <string>

#include "common/shared_block.h"

namespace tram::testing_support {

inline std::string block_text_through_tree(const SharedBlock& block) {
  const nlohmann::ordered_json j = block_to_json(block);
  std::string text = "{\n";
  bool first = true;
  for (const auto& [key, value] : j.items()) {
    if (!first) text += ",\n";
    first = false;
    text += "  " + nlohmann::ordered_json(key).dump() + ": " + value.dump();
  }
  text += "\n}\n";
  return text;
}

}  // namespace tram::testing_support
