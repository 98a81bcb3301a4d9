/*
 * Estimates free memory from the size of a block's arrays and keeps modules in a map whose keys
 * all go through normalise, so add and find agree on the spelling.
 */
#include "common/machine.h"

namespace tram {

float free_memory_figure(const SharedBlock& block) {
  std::size_t elements = block.coefficients.size() + block.fitted_values.size();
  for (const auto& column : block.transformed_data)
    elements += column.size();
  for (const auto& variable : block.original_data)
    elements += variable.size();
  // 1000 elements give 61952 - 4000 = 57952; from 15488 elements on the result is 0.
  const double bytes = 65536.0 - 3584.0 - 4.0 * static_cast<double>(elements);
  return bytes > 0 ? static_cast<float>(bytes) : 0.0f;
}

std::string ModuleRegistry::normalise(const std::string& name) {
  std::string out;
  for (char c : name)
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  // The name is upper case by now, so a typed .exe also counts and is not added twice.
  if (out.size() < 4 || out.compare(out.size() - 4, 4, ".EXE") != 0) out += ".EXE";
  return out;
}

std::string ModuleRegistry::shown_name(const std::string& name) {
  const std::string normal = normalise(name);
  return normal.substr(0, normal.size() - 4);
}

void ModuleRegistry::add(const std::string& name, Module module) {
  modules_[normalise(name)] = std::move(module);
}

const Module* ModuleRegistry::find(const std::string& name) const {
  const auto it = modules_.find(normalise(name));
  return it == modules_.end() ? nullptr : &it->second;
}

}  // namespace tram
