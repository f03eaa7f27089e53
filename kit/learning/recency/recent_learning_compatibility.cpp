#include "kit/learning/recency/recent_learning_compatibility.h"

#include <algorithm>

namespace quillix {

bool RecentLearningCompatibility::canPublish(
    const std::set<std::string>& activeWriters,
    const std::map<std::string, std::set<std::string>>& authenticatedCapabilities) {
  if (activeWriters.empty()) return false;
  return std::all_of(activeWriters.begin(), activeWriters.end(), [&](const std::string& writer) {
    if (writer.empty()) return false;
    auto declared = authenticatedCapabilities.find(writer);
    return declared != authenticatedCapabilities.end() && declared->second.contains(std::string(capability));
  });
}

}  // namespace quillix
