#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_entry.h"
#include "platform/bytes.h"

namespace quillix {

// The learned words a user is shown: the live words of the merged learning
// data that have been used or are pinned, optionally narrowed by a search
// text, most used first.
struct LearnedVocabularyProjection {
  // Merges `shared`, then `checkpoint`, into an empty model of the profile
  // and lists its words. A query, trimmed, keeps the words whose text or
  // reading contains it, ignoring case under the process's locale. Equal
  // frequencies keep the order of their ids. Throws the merge's
  // Failure<InputDataError>.
  static std::vector<LearningEntry> rows(const std::optional<Bytes>& shared, const std::optional<Bytes>& checkpoint,
                                         std::string_view query, const LearningCapacityProfile& capacityProfile);
};

}  // namespace quillix
