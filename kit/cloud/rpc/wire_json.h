#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix::cloudwire {

// An optional member: missing or null reads as absent, anything else must
// read with `reader`.
template <typename Reader>
auto readOptional(const json::Value& object, std::string_view key, Reader reader)
    -> std::optional<decltype(reader(object))> {
  const json::Value* value = json::findMember(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return reader(*value);
}

// An array read element by element; one failing element fails the list.
template <typename Reader>
auto readList(const json::Value& value, Reader reader) -> std::vector<decltype(reader(value))> {
  std::vector<decltype(reader(value))> list;
  for (const json::Value& element : json::asArray(value)) list.push_back(reader(element));
  return list;
}

template <typename Record>
json::Value listToJson(const std::vector<Record>& records) {
  json::Value array = json::Value::array();
  for (const Record& record : records) array.push_back(toJson(record));
  return array;
}

}  // namespace quillix::cloudwire
