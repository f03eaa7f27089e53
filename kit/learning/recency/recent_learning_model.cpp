#include "kit/learning/recency/recent_learning_model.h"

#include <deque>
#include <vector>

#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/capacity/capacity_room.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/recency/recency_json.h"
#include "kit/learning/recency/recent_learning_archive.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"

namespace quillix {
namespace {

[[noreturn]] void archiveTooLarge() { fail(InputDataError::oversized); }

}  // namespace

RecentLearningModel::RecentLearningModel() : capacityProfile_(&LearningCapacityProfiles::legacy5000()) {}

RecentLearningModel::RecentLearningModel(const LearningCapacityProfile& capacityProfile)
    : capacityProfile_(&LearningCapacityProfiles::require(capacityProfile.id(), capacityProfile.version())) {}

RecentLearningModel::RecentLearningModel(ByteView archive, const RecentLearningPolicy& policy)
    : RecentLearningModel(restored(archive, policy)) {}

const RecentLearningEntry* RecentLearningModel::find(std::string_view id) const {
  auto held = entries_.find(canonicalText(id));
  return held == entries_.end() ? nullptr : &held->second;
}

template <typename Sink>
void RecentLearningModel::writeArchive(Sink& sink, const RecentLearningPolicy& policy) const {
  const auto& profile = *capacityProfile_;
  if (entries_.size() > static_cast<std::size_t>(profile.recentTermRows())) fail(InputDataError::oversized);
  // Every entry is checked and counted before any is written, so a faulty
  // entry fails as itself however large the archive. Entries already in
  // window form are written as they stand, without a copy.
  std::deque<RecentLearningEntry> copies;
  std::vector<const RecentLearningEntry*> normalized;
  normalized.reserve(entries_.size());
  std::size_t components = 0;
  for (const auto& [key, entry] : entries_) {
    if (entry.isNormalized(policy)) {
      entry.validate();
      normalized.push_back(&entry);
    } else {
      normalized.push_back(&copies.emplace_back(entry.normalized(policy)));
    }
    components += normalized.back()->componentCount();
    if (components > static_cast<std::size_t>(profile.recentComponents())) fail(InputDataError::oversized);
  }
  if (personalLexicon_) personalLexicon_->validate();
  // The map is ordered by the composed ids: the archive's id order.
  quillix::writeArchive(
      sink,
      {RecentLearningArchive::versionFor(profile), RecentLearningArchive::schema, RecentLearningArchive::algorithm},
      [&](auto write) { for (const auto* entry : normalized) write(*entry); }, personalLexicon_, profile);
}

Bytes RecentLearningModel::exported(const RecentLearningPolicy& policy) const {
  json::TextSink sink(static_cast<std::size_t>(capacityProfile_->recentArchiveBytes()), archiveTooLarge);
  writeArchive(sink, policy);
  return bytesOf(sink.text());
}

Bytes RecentLearningModel::cumulativeProjection() const {
  std::vector<LearningEntry> words;
  words.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) words.push_back(entry.word);
  Bytes bytes = LearningArchive(std::move(words), personalLexicon_, *capacityProfile_).encoded();
  // Whoever reads the projection applies the learning model's checks; apply them first.
  LearningModel(*capacityProfile_).merge(bytes);
  return bytes;
}

Bytes RecentLearningModel::legacyProjection() const {
  if (*capacityProfile_ != LearningCapacityProfiles::legacy5000()) fail(InputDataError::incompatibleSchema);
  return cumulativeProjection();
}

void RecentLearningModel::upgradeCapacity(const LearningCapacityProfile& target, const RecentLearningPolicy& policy) {
  const auto& profile = LearningCapacityProfiles::require(target.id(), target.version());
  if (profile.recentTermRows() < capacityProfile_->recentTermRows()) fail(InputDataError::incompatibleSchema);
  RecentLearningModel candidate = *this;
  candidate.capacityProfile_ = &profile;
  adopt(std::move(candidate), policy);
}

void RecentLearningModel::normalizeAll(const RecentLearningPolicy& policy) {
  for (auto& [key, entry] : entries_) entry.normalize(policy);
}

void RecentLearningModel::makeRoom() {
  const auto termRows = static_cast<std::size_t>(capacityProfile_->recentTermRows());
  if (entries_.size() <= termRows) return;
  std::vector<Entries::iterator> unpinned;
  for (auto at = entries_.begin(); at != entries_.end(); ++at) {
    if (!at->second.word.pinned) unpinned.push_back(at);
  }
  const auto rank = [](Entries::iterator at) { return roomRankOf(at->first, at->second.word); };
  for (auto at : firstToGiveWay(std::move(unpinned), entries_.size() - termRows, rank)) entries_.erase(at);
}

void RecentLearningModel::adopt(RecentLearningModel&& candidate, const RecentLearningPolicy& policy) {
  candidate.makeRoom();
  json::CountingSink sink(static_cast<std::size_t>(candidate.capacityProfile_->recentArchiveBytes()), archiveTooLarge);
  candidate.writeArchive(sink, policy);
  *this = std::move(candidate);
}

void RecentLearningModel::changeEntry(std::string_view key, const RecentLearningPolicy& policy,
                                      const std::function<void(RecentLearningEntry&)>& change) {
  RecentLearningModel candidate = *this;
  change(candidate.entries_.find(key)->second);
  adopt(std::move(candidate), policy);
}

bool operator==(const RecentLearningModel& a, const RecentLearningModel& b) {
  return a.entries_ == b.entries_ && a.personalLexicon_ == b.personalLexicon_ &&
         a.learningEnabled_ == b.learningEnabled_ && *a.capacityProfile_ == *b.capacityProfile_;
}

}  // namespace quillix
