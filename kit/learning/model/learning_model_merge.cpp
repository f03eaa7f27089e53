#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/text/canonical_text.h"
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

  // The merge works on the model itself and notes what it replaced, so a
  // refusal puts back exactly the entries it touched: cheaper than copying
  // every entry first.
  struct Replaced {
    Entries::iterator at;
    std::optional<LearningEntry> before;  // nothing for an entry it added
  };
  std::vector<Replaced> replaced;
  replaced.reserve(archive.entries.size());
  std::optional<PersonalLexiconSync> lexiconBefore = personalLexicon_;
  std::vector<Entries::iterator> dropped;
  try {
    // Archives come in id order as export writes them: the held entries
    // are then met walking the map once, and ids can repeat only side by
    // side. Out of order, ids are looked up and remembered.
    auto cursor = entries_.begin();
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
        while (cursor != entries_.end() && cursor->first < key) ++cursor;
      } else {
        if (seen.contains(key)) fail(InputDataError::duplicateEntry);
        cursor = entries_.lower_bound(key);
      }
      if (cursor != entries_.end() && cursor->first == key) {
        // Both copies are valid (the held one as every entry of a model is)
        // and name one word: the held key is the incoming id composed.
        LearningEntry merged = cursor->second.reconciled(incoming);
        replaced.push_back({cursor, std::move(cursor->second)});
        cursor->second = std::move(merged);
      } else {
        cursor = entries_.emplace_hint(cursor, std::move(key), std::move(incoming));
        replaced.push_back({cursor, std::nullopt});
      }
      if (ordered) {
        inOrder.push_back(cursor->first);
      } else {
        seen.insert(cursor->first);
      }
    }
    if (archive.personalLexicon) {
      PersonalLexiconSync records = personalLexicon_.value_or(PersonalLexiconSync());
      records.merge(*archive.personalLexicon);
      personalLexicon_ = std::move(records);
    }
    // Every entry has been checked: held ones by the model, incoming and
    // merged ones above, and the records by their merge. Only the size
    // remains: the union gives way by the rank every replica applies, so
    // full models merged in either order keep the same words.
    dropped = overflow();
  } catch (...) {
    for (auto undo = replaced.rbegin(); undo != replaced.rend(); ++undo) {
      if (undo->before) {
        undo->at->second = std::move(*undo->before);
      } else {
        entries_.erase(undo->at);
      }
    }
    personalLexicon_ = std::move(lexiconBefore);
    throw;
  }
  for (auto at : dropped) entries_.erase(at);
}

void LearningModel::mergePersonalLexicon(const PersonalLexiconSync& incoming) {
  PersonalLexiconSync records = personalLexicon_.value_or(PersonalLexiconSync());
  records.merge(incoming);
  LearningModel candidate = *this;
  candidate.personalLexicon_ = std::move(records);
  candidate.makeRoom();
  *this = std::move(candidate);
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
