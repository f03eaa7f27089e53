#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "kit/cloud/rpc/cloud_learning_text_policy.h"
#include "platform/bytes.h"

namespace quillix::testing {

// The bundle's character list as built; for targets that define QUILLIX_RESOURCES_DIR.
inline std::string bundleStandardList() {
  std::ifstream file(QUILLIX_RESOURCES_DIR "/charset/standard-8105.txt", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The text policy over the bundle's list, loaded once.
inline const CloudLearningTextPolicy& bundlePolicy() {
  static const CloudLearningTextPolicy policy(viewOf(bundleStandardList()));
  return policy;
}

}  // namespace quillix::testing
