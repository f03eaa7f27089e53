#include <string_view>
#include <unordered_set>
#include <vector>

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
  // Archives come in id order as export writes them: the held entries are
  // then met walking the map once, and ids can repeat only side by side.
  // Out of order, ids are looked up and remembered.
  auto& held = candidate.entries_;
  auto cursor = held.begin();
  std::vector<std::string_view> inOrder;
  std::unordered_set<std::string_view> seen;
  bool ordered = true;
  for (auto& incoming : archive.entries) {
    incoming.validate();
    std::string key = canonicalText(incoming.id());
    if (ordered && !inOrder.empty() && key <= inOrder.back()) {
      if (key == inOrder.back()) fail(InputDataError::duplicateEntry);
      ordered = false;
      seen.insert(inOrder.begin(), inOrder.end());
    }
    if (ordered) {
      while (cursor != held.end() && cursor->first < key) ++cursor;
    } else {
      if (seen.contains(key)) fail(InputDataError::duplicateEntry);
      cursor = held.lower_bound(key);
    }
    if (cursor != held.end() && cursor->first == key) {
      // Both copies are valid (the held one as every entry of a model is)
      // and name one word: the held key is the incoming id composed.
      cursor->second = cursor->second.reconciled(incoming);
    } else {
      cursor = held.emplace_hint(cursor, std::move(key), std::move(incoming));
    }
    if (ordered) {
      inOrder.push_back(cursor->first);
    } else {
      seen.insert(cursor->first);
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
