#include <vector>

#include "kit/learning/canonical_text.h"
#include "kit/learning/learning_archive.h"
#include "kit/learning/learning_model.h"
#include "platform/failure.h"

namespace quillix {

Bytes LearningModel::exported() const {
  const auto& profile = *capacityProfile_;
  if (entries_.size() > static_cast<std::size_t>(profile.termRows())) fail(InputDataError::oversized);
  for (const auto& [key, entry] : entries_) entry.validate();
  if (personalLexicon_) personalLexicon_->validate();
  // The map is ordered by the composed ids: the archive's id order.
  std::vector<LearningEntry> sorted;
  sorted.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) sorted.push_back(entry);
  Bytes bytes = LearningArchive(std::move(sorted), personalLexicon_, profile).encoded();
  if (bytes.size() > static_cast<std::size_t>(profile.learningArchiveBytes())) fail(InputDataError::oversized);
  return bytes;
}

void LearningModel::validateStoredEntries() const {
  if (entries_.size() > static_cast<std::size_t>(capacityProfile_->termRows())) fail(InputDataError::invalidRecord);
  for (const auto& [key, entry] : entries_) {
    if (!canonicallyEqual(key, entry.id())) fail(InputDataError::invalidRecord);
    entry.validate();
  }
  if (personalLexicon_) personalLexicon_->validate();
}

}  // namespace quillix
