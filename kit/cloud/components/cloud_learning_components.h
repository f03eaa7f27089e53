#pragma once

#include <string>
#include <vector>

#include "kit/cloud/rpc/cloud_learning_text_policy.h"
#include "kit/learning/model/learning_entry.h"
#include "platform/encoding/uuid.h"

namespace quillix::CloudLearningComponents {

// The component digest: SHA-256, in lower-case hexadecimal, of
// {"producer_id": the producer's upper-case text, "records": the records in
// record order} with sorted keys. Depends only on the producer and the set
// of records.
std::string digest(const encoding::Uuid& producer, const std::vector<LearningEntry>& records);

// The producer's component records made from local entries: each reduced to
// the producer's own count, left out when the producer never touched it or
// when its reading or text cannot be shared; in record order.
std::vector<LearningEntry> project(const std::vector<LearningEntry>& entries, const encoding::Uuid& producer,
                                   const CloudLearningTextPolicy& policy);

// Record order: reading, then text, canonically compared; texts equal in
// composed form but not in bytes by their bytes, so any input order gives one order.
bool recordBefore(const LearningEntry& a, const LearningEntry& b);

}  // namespace quillix::CloudLearningComponents
