#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "session/snapshot.h"

namespace quillix::bridge {

// The reading key of an input: nine_reading in a nine-key session,
// normalized_reading otherwise.
std::string readingKey(const Snapshot& snapshot, const std::string& input);

// Learned weight of each text under a reading key: the greatest weight among
// the learned entries of that text whose reading (spelled in digits in a
// nine-key session) equals the key. Empty for private sessions and an empty
// key.
std::map<std::string, std::uint64_t> learnedWeights(const Snapshot& snapshot, const std::string& key);

// The weight of a text in such a map; 0 when it has none.
std::uint64_t weightOf(const std::map<std::string, std::uint64_t>& weights, const std::string& text);

}  // namespace quillix::bridge
