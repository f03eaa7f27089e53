#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/json_reader.h"

namespace quillix {

// A JSON value of an archive record: no floating-point numbers, integers
// are signed 64-bit.
class ActivityJSONValue {
 public:
  using Array = std::vector<ActivityJSONValue>;
  using Object = std::map<std::string, ActivityJSONValue>;
  enum class Kind { string, integer, boolean, array, object, null };

  ActivityJSONValue() = default;
  ActivityJSONValue(std::nullptr_t) {}
  ActivityJSONValue(std::string text) : value_(std::move(text)) {}
  ActivityJSONValue(const char* text) : value_(std::string(text)) {}
  ActivityJSONValue(std::string_view text) : value_(std::string(text)) {}
  // Any integer type but bool, so that a literal 7 is an integer and a
  // pointer never turns into a bool.
  template <typename Integer>
    requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>)
  ActivityJSONValue(Integer number) : value_(static_cast<std::int64_t>(number)) {}
  template <typename Bool>
    requires std::is_same_v<Bool, bool>
  ActivityJSONValue(Bool flag) : value_(flag) {}
  ActivityJSONValue(Array elements) : value_(std::move(elements)) {}
  ActivityJSONValue(Object members) : value_(std::move(members)) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  // The value when it is of that case, else nullptr.
  const std::string* string() const { return std::get_if<std::string>(&value_); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value_); }
  const bool* boolean() const { return std::get_if<bool>(&value_); }
  const Array* array() const { return std::get_if<Array>(&value_); }
  const Object* object() const { return std::get_if<Object>(&value_); }

  json::Value toJson() const;

  // Takes the first reading that succeeds: null, bool, signed 64-bit
  // integer, string, object, array. A fraction or an integer outside the
  // signed 64-bit range is none of them and fails with `wrongType`.
  static ActivityJSONValue read(json::Reader& reader);
  static Object readObject(json::Reader& reader);
  // One whole JSON text.
  static ActivityJSONValue decoded(std::string_view text);

  friend bool operator==(const ActivityJSONValue&, const ActivityJSONValue&) = default;

 private:
  std::variant<std::string, std::int64_t, bool, Array, Object, std::nullptr_t> value_ = nullptr;
};

json::Value toJson(const ActivityJSONValue::Object& members);

}  // namespace quillix
