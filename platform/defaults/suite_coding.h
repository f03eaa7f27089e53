#pragma once

#include <optional>
#include <string>

#include "platform/bytes.h"
#include "platform/defaults/defaults_value.h"

namespace quillix::defaults {

// A suite on disk: a JSON object from key to a tagged value, each value an
// object with one member naming its kind ("bool", "int", "double", "text",
// "bytes" in standard Base64, "list", "dict"), compact with sorted keys.

// Lists and dictionaries nest at most this deep.
inline constexpr int kMaxNesting = 64;

// Fails with `invalidKey` or `invalidValue` for what the suite cannot store.
void requireStorable(std::string_view key, const DefaultsValue& value);

std::string encodeSuite(const DefaultsValue::Dictionary& suite);
// Nothing when the bytes are not JSON or not of the suite's form.
std::optional<DefaultsValue::Dictionary> decodeSuite(ByteView bytes);

}  // namespace quillix::defaults
