#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace quillix::semantic {

// One next word: `text` followed `context` (1 to 3 Han characters) `count` times.
struct ContinuationRecord {
  std::string context;
  std::string text;
  std::uint32_t count = 0;
  friend bool operator==(const ContinuationRecord&, const ContinuationRecord&) = default;
};

// The bytes of a next-word file holding the records in ascending key order
// (records of one context keep their order), each distinct text stored once
// in the pool. Fails with `invalidContext`, `invalidText` (not 1 to 12
// bytes), `tooManyRecords` or `oversizedFile`.
Bytes continuationBytes(std::vector<ContinuationRecord> records);

}  // namespace quillix::semantic
