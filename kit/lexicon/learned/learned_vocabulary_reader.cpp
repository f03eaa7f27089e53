#include "kit/lexicon/learned/learned_vocabulary_reader.h"

#include <utility>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "kit/lexicon/learned/learned_vocabulary_projection.h"

namespace quillix {

LearnedVocabularyReadResult LearnedVocabularyReader::read(const std::filesystem::path& directory,
                                                          const std::function<void()>& afterProjection) {
  PersonalDataEpoch epoch(directory);
  const auto snapshot = SharedLearningSnapshot(directory).read();
  auto rows = LearnedVocabularyProjection::rows(snapshot, std::nullopt, "", LearningCapacityProfiles::expanded10000());
  if (afterProjection) afterProjection();
  epoch.requireCurrent();
  return {std::move(rows), snapshot.has_value(), std::move(epoch)};
}

}  // namespace quillix
