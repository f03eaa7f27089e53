#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/cloud/rpc/cloud_learning_delta.h"

namespace quillix::cloudhash {

// The model hash over terms that stay where they are, in any order.
std::string modelHash(std::uint64_t generation, std::vector<const CloudLearningTerm*> terms,
                      const std::vector<CloudLearningWatermark>& watermarks, std::string_view algorithmVersion,
                      const std::optional<std::vector<CloudLearningProducerWatermark>>& producers);

}  // namespace quillix::cloudhash
