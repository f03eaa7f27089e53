#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillix::grammar {

// One key of the double array with its non-negative 31-bit value.
using ArrayEntry = std::pair<std::string, std::int32_t>;

// Builds the double-array trie image of the grammar database: units of 32
// bits holding label, leaf flag and offset, a leaf unit holding the value.
// Keys must be non-empty, free of zero bytes and strictly ascending.
std::vector<std::uint32_t> build_double_array(const std::vector<ArrayEntry>& entries);

}  // namespace quillix::grammar
