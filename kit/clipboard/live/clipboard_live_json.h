#pragma once

#include <string_view>

#include "platform/json/json_read.h"

namespace quillix::clipboardLive {

// The member of an optional field: nullptr when it is missing or null,
// which both mean absent in these records.
inline const json::Value* optionalMember(const json::Value& object, std::string_view key) {
  const json::Value* value = json::findMember(object, key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

}  // namespace quillix::clipboardLive
