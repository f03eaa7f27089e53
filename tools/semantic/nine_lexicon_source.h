#pragma once

#include <cstddef>
#include <istream>
#include <vector>

#include "nine_lexicon_writer.h"

namespace quillix::semantic {

// The records of the shipped nine-key lexicon from a pinyin dictionary
// (a YAML header ending in "...", then rows of text, reading and weight,
// tab-separated): every reading spelled as its keypad code, the weights of a
// code summed and saturated to 32 bits; codes of 1 to 18 digits with a
// weight above 0, at most `most` of them (the heaviest, ties by code).
// Fails with `malformedSource` on a row without a reading or with a weight
// that is no unsigned integer.
std::vector<NineLexiconRecord> nineLexiconRecords(std::istream& dictionary, std::size_t most);

}  // namespace quillix::semantic
