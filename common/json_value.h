#pragma once
// A JSON value of the block's own (host_value, host_extra), held so that
// the block's header needs only the JSON library's declarations: most of
// the suite passes a block on without looking inside these two fields, and
// the library's full header is costly to compile. Code that looks inside
// includes <nlohmann/json.hpp> and reaches the value with * and ->.

#include <memory>
#include <type_traits>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace tram {

class JsonValue {
 public:
  using Json = nlohmann::ordered_json;

  JsonValue(const Json& value);  // not explicit: a block field takes a value as it is
  // A copy where a move is asked for too: the value is always there, and
  // the block's two are small.
  JsonValue(const JsonValue& other);
  JsonValue& operator=(const JsonValue& other);
  ~JsonValue();

  // Anything the library takes as a value: a number, a text, a Json.
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, JsonValue>) JsonValue& operator=(T&& value) {
    *value_ = std::forward<T>(value);
    return *this;
  }

  static JsonValue zero();
  static JsonValue empty_list();

  Json& operator*() { return *value_; }
  const Json& operator*() const { return *value_; }
  Json* operator->() { return value_.get(); }
  const Json* operator->() const { return value_.get(); }

  bool operator==(const JsonValue& other) const;
  template <class T>
  requires(!std::is_same_v<T, JsonValue>) bool operator==(const T& value) const {
    return *value_ == value;
  }

 private:
  std::unique_ptr<Json> value_;
};

}  // namespace tram
