#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/bytes.h"

namespace quillix::defaults {

// One stored value of a defaults suite. It keeps its kind: a truth value, a
// signed 64-bit integer, a double, a text, bytes, a list or a dictionary.
class DefaultsValue {
 public:
  using List = std::vector<DefaultsValue>;
  using Dictionary = std::map<std::string, DefaultsValue, std::less<>>;
  using Storage = std::variant<bool, std::int64_t, double, std::string, Bytes, List, Dictionary>;

  DefaultsValue(bool value) : storage_(value) {}
  template <std::signed_integral Integer>
  DefaultsValue(Integer value) : storage_(static_cast<std::int64_t>(value)) {}
  DefaultsValue(double value) : storage_(value) {}
  DefaultsValue(std::string value) : storage_(std::move(value)) {}
  DefaultsValue(const char* value) : storage_(std::string(value)) {}
  DefaultsValue(Bytes value) : storage_(std::move(value)) {}
  DefaultsValue(List value) : storage_(std::move(value)) {}
  DefaultsValue(Dictionary value) : storage_(std::move(value)) {}

  // The value when it is of kind `T` (one of Storage's), else nullptr.
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&storage_);
  }
  const Storage& storage() const { return storage_; }

  friend bool operator==(const DefaultsValue&, const DefaultsValue&) = default;

 private:
  Storage storage_;
};

}  // namespace quillix::defaults
