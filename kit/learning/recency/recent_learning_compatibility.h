#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace quillix {

// Whether every writer of a device group understands the recency archive.
struct RecentLearningCompatibility {
  // The capability name a writer declares when it reads and writes it.
  static constexpr std::string_view capability = "learning-recency-v2";

  // False without writers, or when any writer is unnamed, unknown to the
  // map or did not declare the capability.
  static bool canPublish(const std::set<std::string>& activeWriters,
                         const std::map<std::string, std::set<std::string>>& authenticatedCapabilities);
};

}  // namespace quillix
