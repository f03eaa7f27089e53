#pragma once

#include <string_view>

namespace quillix {

// The aggregation algorithms of the shared model that this client follows.
inline constexpr std::string_view kBoundedConfirmedDecay = "bounded-confirmed-decay-v1";
// Pages of this one carry producer watermarks and terms of the shared layout only.
inline constexpr std::string_view kSharedLexemeDecay = "shared-lexeme-decay-v2";

inline bool isKnownCloudLearningAlgorithm(std::string_view name) {
  return name == kBoundedConfirmedDecay || name == kSharedLexemeDecay;
}

}  // namespace quillix
