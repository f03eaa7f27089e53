#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "kit/learning/capacity/learning_capacity_reference.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/learning/model/logical_version.h"
#include "kit/learning/model/personal_lexicon_sync.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_stream_read.h"

namespace quillix {

// The learning records read straight from JSON text, with the refusals of
// their JSON forms (record_json.h): the JSON reader's errors, the first in
// the order a reader of the whole parsed document meets them. Records are
// not validated here.
LogicalVersion readLogicalVersion(json::Reader& reader);
// Past `deviceLimit` devices further counts are read but not kept: such an
// entry can only fail validation.
LearningEntry readLearningEntry(json::Reader& reader,
                                std::size_t deviceLimit = std::numeric_limits<std::size_t>::max());
PersonalLexiconEntry readPersonalLexiconEntry(json::Reader& reader);
PersonalLexiconSync readPersonalLexiconSync(json::Reader& reader);
// Resolved at once: unknownProfile for any other profile.
LearningCapacityReference readCapacityReference(json::Reader& reader);

// An object of unsigned counts. Past `limit` keys further members are read
// but not kept; `overflowed` tells.
template <typename Counts>
Counts readCounts(json::Reader& reader, std::size_t limit = std::numeric_limits<std::size_t>::max(),
                  bool* overflowed = nullptr) {
  Counts counts;
  json::readMap(reader, [&](const std::string& key) {
    const auto count = json::next<std::uint64_t>(reader);
    if (counts.size() < limit) {
      counts.emplace(key, count);
    } else if (overflowed != nullptr) {
      *overflowed = true;
    }
  });
  return counts;
}

}  // namespace quillix
