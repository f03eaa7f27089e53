#include <unordered_set>

#include "kit/learning/canonical_text.h"
#include "kit/learning/learning_archive.h"
#include "kit/learning/learning_model.h"
#include "platform/failure.h"

namespace quillix {

void LearningModel::merge(ByteView bytes) {
  const auto& profile = *capacityProfile_;
  if (bytes.size() > static_cast<std::size_t>(profile.learningArchiveBytes())) fail(InputDataError::oversized);
  LearningArchive archive = LearningArchive::decode(bytes);
  if (archive.schemaID != LearningArchive::schema) fail(InputDataError::incompatibleSchema);
  if (archive.capacityProfile() != profile && archive.capacityProfile() != LearningCapacityProfiles::legacy5000()) {
    fail(InputDataError::incompatibleSchema);
  }
  const auto termRows = static_cast<std::size_t>(profile.termRows());
  if (archive.entries.size() > termRows) fail(InputDataError::oversized);

  LearningModel candidate = *this;
  std::unordered_set<std::string> seen;
  for (auto& incoming : archive.entries) {
    incoming.validate();
    std::string key = canonicalText(incoming.id());
    if (!seen.insert(key).second) fail(InputDataError::duplicateEntry);
    if (auto held = candidate.entries_.find(key); held != candidate.entries_.end()) {
      held->second = held->second.merging(incoming);
    } else {
      candidate.entries_.emplace(std::move(key), std::move(incoming));
    }
  }
  if (candidate.entries_.size() > termRows) fail(InputDataError::oversized);
  if (archive.personalLexicon) {
    PersonalLexiconSync records = personalLexicon_.value_or(PersonalLexiconSync());
    records.merge(*archive.personalLexicon);
    candidate.personalLexicon_ = std::move(records);
  }
  candidate.exported();
  *this = std::move(candidate);
}

void LearningModel::mergePersonalLexicon(const PersonalLexiconSync& incoming) {
  PersonalLexiconSync records = personalLexicon_.value_or(PersonalLexiconSync());
  records.merge(incoming);
  LearningModel candidate = *this;
  candidate.personalLexicon_ = std::move(records);
  candidate.exported();
  personalLexicon_ = std::move(candidate.personalLexicon_);
}

void LearningModel::upgradeCapacity(const LearningCapacityProfile& target) {
  const auto& profile = LearningCapacityProfiles::require(target.id(), target.version());
  if (profile.termRows() < capacityProfile_->termRows()) fail(InputDataError::incompatibleSchema);
  LearningModel candidate = *this;
  candidate.capacityProfile_ = &profile;
  candidate.exported();
  capacityProfile_ = &profile;
}

}  // namespace quillix
