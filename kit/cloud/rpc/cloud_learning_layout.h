#pragma once

#include <optional>
#include <string_view>

#include "platform/json/json.h"

namespace quillix {

// The keyboard layout a shared term or a learning event belongs to.
enum class CloudLearningLayout { pinyin26, t9, shared };

std::string_view rawValue(CloudLearningLayout layout);
// Exactly "pinyin26", "t9" or "shared" (letter case counts); nothing otherwise.
std::optional<CloudLearningLayout> cloudLearningLayoutFromRaw(std::string_view text);

// The JSON text; any other text fails with `JsonError::invalidValue`.
CloudLearningLayout readCloudLearningLayout(const json::Value& value);

}  // namespace quillix
