/*
 * Gives each JsonValue its own deep copy on the heap, so a change through one never shows in
 * another.
 */
#include "common/json_value.h"

#include <nlohmann/json.hpp>

namespace tram {

JsonValue::JsonValue(const Json& value) : value_(std::make_unique<Json>(value)) {}
JsonValue::JsonValue(const JsonValue& other) : value_(std::make_unique<Json>(*other.value_)) {}
JsonValue& JsonValue::operator=(const JsonValue& other) {
  *value_ = *other.value_;
  return *this;
}
// Defined here because unique_ptr can delete only a complete type.
JsonValue::~JsonValue() = default;

JsonValue JsonValue::zero() {
  return JsonValue(Json(0));
}
JsonValue JsonValue::empty_list() {
  return JsonValue(Json::array());
}

bool JsonValue::operator==(const JsonValue& other) const {
  return *value_ == *other.value_;
}

}  // namespace tram
