#include "kit/cloud/rpc/cloud_learning_layout.h"

#include <string>

#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"

namespace quillix {

std::string_view rawValue(CloudLearningLayout layout) {
  switch (layout) {
    case CloudLearningLayout::pinyin26:
      return "pinyin26";
    case CloudLearningLayout::t9:
      return "t9";
    case CloudLearningLayout::shared:
      return "shared";
  }
  return "shared";
}

std::optional<CloudLearningLayout> cloudLearningLayoutFromRaw(std::string_view text) {
  for (auto layout : {CloudLearningLayout::pinyin26, CloudLearningLayout::t9, CloudLearningLayout::shared}) {
    if (rawValue(layout) == text) return layout;
  }
  return std::nullopt;
}

CloudLearningLayout readCloudLearningLayout(const json::Value& value) {
  const auto layout = cloudLearningLayoutFromRaw(json::read<std::string>(value));
  if (!layout) fail(json::JsonError::invalidValue);
  return *layout;
}

}  // namespace quillix
