#include <unordered_set>

#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/recency/recent_learning_archive.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"

namespace quillix {
namespace {

// The archive's own word on its schema; its entries are checked on use.
RecentLearningArchive decodedArchive(ByteView bytes, std::int64_t byteCap) {
  if (bytes.size() > static_cast<std::size_t>(byteCap)) fail(InputDataError::oversized);
  RecentLearningArchive archive = RecentLearningArchive::decode(bytes);
  if (archive.schemaID != RecentLearningArchive::schema || archive.algorithmVersion != RecentLearningArchive::algorithm) {
    fail(InputDataError::incompatibleSchema);
  }
  return archive;
}

}  // namespace

RecentLearningModel RecentLearningModel::restored(ByteView bytes, const RecentLearningPolicy& policy) {
  RecentLearningArchive archive =
      decodedArchive(bytes, LearningCapacityProfiles::largest(&LearningCapacityProfile::recentArchiveBytes));
  RecentLearningModel model(archive.capacityProfile());
  model.mergeEntries(std::move(archive.entries), archive.personalLexicon, policy);
  return model;
}

void RecentLearningModel::merge(ByteView bytes, const RecentLearningPolicy& policy) {
  RecentLearningArchive archive = decodedArchive(bytes, capacityProfile_->recentArchiveBytes());
  // A legacy archive merges into an expanded model, never the reverse.
  const auto& profile = archive.capacityProfile();
  if (profile != *capacityProfile_ && profile != LearningCapacityProfiles::legacy5000()) {
    fail(InputDataError::incompatibleSchema);
  }
  if (archive.entries.size() > static_cast<std::size_t>(profile.recentTermRows())) fail(InputDataError::oversized);
  mergeEntries(std::move(archive.entries), archive.personalLexicon, policy);
}

void RecentLearningModel::mergeLegacy(ByteView bytes, const RecentLearningPolicy& policy) {
  LearningModel learning(*capacityProfile_);
  learning.merge(bytes);
  std::vector<RecentLearningEntry> incoming;
  incoming.reserve(learning.entries().size());
  for (const auto& [key, word] : learning.entries()) incoming.push_back({word, {}});
  mergeEntries(std::move(incoming), learning.personalLexicon(), policy);
}

void RecentLearningModel::mergeEntries(std::vector<RecentLearningEntry> incoming,
                                       const std::optional<PersonalLexiconSync>& personalLexicon,
                                       const RecentLearningPolicy& policy) {
  if (incoming.size() > static_cast<std::size_t>(capacityProfile_->recentTermRows())) {
    fail(InputDataError::oversized);
  }
  // A union past the term rows makes room as it is adopted.
  RecentLearningModel candidate = *this;
  std::unordered_set<std::string> seen;
  for (auto& entry : incoming) {
    entry.validate();
    std::string key = canonicalText(entry.id());
    if (!seen.insert(key).second) fail(InputDataError::duplicateEntry);
    // The held word is the first side: on a pin-version tie its pin stays.
    if (auto held = candidate.entries_.find(key); held != candidate.entries_.end()) {
      held->second = held->second.merging(entry, policy);
    } else {
      candidate.entries_.emplace(std::move(key), entry.normalized(policy));
    }
  }
  if (personalLexicon) {
    PersonalLexiconSync records = candidate.personalLexicon_.value_or(PersonalLexiconSync());
    records.merge(*personalLexicon);
    candidate.personalLexicon_ = std::move(records);
  }
  candidate.normalizeAll(policy);
  adopt(std::move(candidate), policy);
}

}  // namespace quillix
