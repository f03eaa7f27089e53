#include "kit/lexicon/learned/learned_vocabulary_projection.h"

#include <algorithm>
#include <string>
#include <utility>

#include "kit/learning/model/learning_model.h"
#include "platform/text/unicode.h"

namespace quillix {

std::vector<LearningEntry> LearnedVocabularyProjection::rows(const std::optional<Bytes>& shared,
                                                             const std::optional<Bytes>& checkpoint,
                                                             std::string_view query,
                                                             const LearningCapacityProfile& capacityProfile) {
  LearningModel model(capacityProfile);
  if (shared) model.merge(*shared);
  if (checkpoint) model.merge(*checkpoint);
  const std::string needle = text::trimmedWhiteSpace(query);

  struct Row {
    std::uint64_t frequency;
    std::string id;
    const LearningEntry* entry;
  };
  std::vector<Row> listed;
  for (const auto& [key, entry] : model.entries()) {
    const auto frequency = entry.frequency();
    if (entry.deleted || (frequency == 0 && !entry.pinned)) continue;
    if (!needle.empty() && !text::containsIgnoringCase(entry.text, needle) &&
        !text::containsIgnoringCase(entry.reading, needle)) {
      continue;
    }
    listed.push_back({frequency, entry.id(), &entry});
  }
  // UTF-8 strings compare by bytes in code point order.
  std::sort(listed.begin(), listed.end(), [](const Row& a, const Row& b) {
    return a.frequency != b.frequency ? a.frequency > b.frequency : a.id < b.id;
  });
  std::vector<LearningEntry> result;
  result.reserve(listed.size());
  for (const Row& row : listed) result.push_back(*row.entry);
  return result;
}

}  // namespace quillix
