#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/learning/learning_capacity_profile.h"
#include "kit/learning/recency/recent_learning_archive.h"
#include "kit/learning/recency/recent_learning_entry.h"

namespace quillix::testing {

using ReplicaCounts = std::map<std::string, std::uint64_t>;

inline LearningEntry learnedWord(std::string reading, std::string text, ReplicaCounts counts = {},
                                 std::uint64_t generation = 0) {
  LearningEntry word;
  word.reading = std::move(reading);
  word.text = std::move(text);
  word.counts = std::move(counts);
  word.generation = generation;
  return word;
}

inline RecentLearningEntry recencyEntry(LearningEntry word, std::vector<RecentLearningBucket> buckets = {}) {
  return {std::move(word), std::move(buckets)};
}

// Encoded as it stands: no limit or validation is applied on the way.
inline Bytes recencyArchive(std::vector<RecentLearningEntry> entries, const LearningCapacityProfile& profile,
                            std::optional<PersonalLexiconSync> personalLexicon = std::nullopt) {
  return RecentLearningArchive(std::move(entries), std::move(personalLexicon), profile).encoded();
}

}  // namespace quillix::testing
