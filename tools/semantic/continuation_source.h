#pragma once

#include <cstddef>
#include <istream>
#include <vector>

#include "continuation_writer.h"

namespace quillix::semantic {

// The records of the shipped next-word file from counted word pairs
// ("first<TAB>second<TAB>weight" lines): each pair counts for the last one,
// two and three characters of the first word when they are Han characters
// with a key, with the second word as the text when it is 1 to 12 bytes of
// letters. Weights of equal (context, text) are summed and saturated to 32
// bits; each context keeps its `perContext` heaviest texts (ties by text),
// and of all of those at most `most` records stay (the heaviest, ties by
// context, then text). Fails with `malformedSource` on a line without three
// fields or with a weight that is no unsigned integer.
std::vector<ContinuationRecord> continuationRecords(std::istream& pairs, std::size_t perContext, std::size_t most);

}  // namespace quillix::semantic
