#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/recency/recent_learning_archive.h"
#include "kit/learning/recency/recent_learning_entry.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"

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

// `count` distinct words, each with `cells` uses of one replica, one a day
// from `firstDay` on (every word the same days).
inline std::vector<RecentLearningEntry> datedWords(std::size_t count, std::int64_t cells, std::int64_t firstDay) {
  std::vector<RecentLearningEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    RecentLearningEntry entry{learnedWord(readingOf(i), textOf(i), {{"mac", static_cast<std::uint64_t>(cells) + 1}}), {}};
    for (std::int64_t day = 0; day < cells; ++day) entry.buckets.push_back({firstDay + day, {{"mac", 1}}});
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Runs a failing operation on a copy and proves the copy did not change.
template <typename Error, typename Operation>
void expectRefusedUnchanged(const RecentLearningModel& model, Error error, Operation operation) {
  RecentLearningModel copy = model;
  EXPECT_FAILURE(operation(copy), error);
  EXPECT_TRUE(copy == model);
}

}  // namespace quillix::testing
