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
  seen.reserve(archive.entries.size());
  for (auto& incoming : archive.entries) {
    incoming.validate();
    std::string key = canonicalText(incoming.id());
    if (!seen.insert(key).second) fail(InputDataError::duplicateEntry);
    if (auto held = candidate.entries_.find(key); held != candidate.entries_.end()) {
      // Both copies are valid (the held one as every entry of a model is)
      // and name one word: the held key is the incoming id composed.
      held->second = held->second.reconciled(incoming);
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
  // Every entry of the candidate has been checked: held ones by the model,
  // incoming and merged ones above. Only the size remains to be counted.
  candidate.requireExportable(true);
  *this = std::move(candidate);
}

void LearningModel::mergePersonalLexicon(const PersonalLexiconSync& incoming) {
  PersonalLexiconSync records = personalLexicon_.value_or(PersonalLexiconSync());
  records.merge(incoming);
  LearningModel candidate = *this;
  candidate.personalLexicon_ = std::move(records);
  candidate.requireExportable(true);
  personalLexicon_ = std::move(candidate.personalLexicon_);
}

void LearningModel::upgradeCapacity(const LearningCapacityProfile& target) {
  const auto& profile = LearningCapacityProfiles::require(target.id(), target.version());
  if (profile.termRows() < capacityProfile_->termRows()) fail(InputDataError::incompatibleSchema);
  LearningModel candidate = *this;
  candidate.capacityProfile_ = &profile;
  candidate.requireExportable(true);
  capacityProfile_ = &profile;
}

}  // namespace quillix
