#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/json/json_limits.h"

namespace quillix::json {

// Objects keep their members in byte order of the keys, so every written
// object has sorted keys.
using Value = nlohmann::json;

// Compact text, keys sorted by bytes, raw UTF-8, "/" not escaped.
// Fails with `unencodable` on invalid UTF-8 or a non-finite number.
std::string write(const Value& value);

struct WriteOptions {
  // Every "/" written as "\/", for texts hashed in that form.
  bool escapeSlashes = false;
};
std::string write(const Value& value, const WriteOptions& options);

// Exactly one JSON value in UTF-8, nothing after it, no byte-order mark
// before it, no object with one key twice, nesting at most kMaxDepth deep
// and a tree of at most ten times the text's size; else `malformed`.
Value parse(std::string_view text);
inline Value parse(ByteView bytes) {
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quillix::json
