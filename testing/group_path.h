#pragma once

#include <exception>
#include <optional>
#include <string>

#include "platform/encoding/uuid.h"

namespace quillix::testing {

// The group of a fake service's path base/v1/groups/GROUP/tail, if it names one.
inline std::optional<encoding::Uuid> groupOfPath(const std::string& path, const std::string& base,
                                                 const std::string& tail) {
  const std::string head = base + "/v1/groups/";
  const std::string end = "/" + tail;
  if (!path.starts_with(head) || !path.ends_with(end) || path.size() < head.size() + end.size()) return std::nullopt;
  try {
    return encoding::Uuid::parse(path.substr(head.size(), path.size() - head.size() - end.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quillix::testing
