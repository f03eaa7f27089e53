#include "kit/learning/checkpoint/rime_learning_checkpoint.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "kit/learning/capacity/capacity_room.h"
#include "kit/learning/checkpoint/rime_learning_format.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"

namespace quillix {
namespace {

// Observed counts beyond the profile's keys: those of words the export
// `rows` did not name give way first, by the rank of every learning record
// (capacity_room.h).
void keepObservedWithin(RimeLearningCheckpoint::Counts& observed, std::size_t limit,
                        const std::vector<RimeLearnedWord>& rows) {
  if (observed.size() <= limit) return;
  std::unordered_set<std::string> current;
  for (const auto& row : rows) {
    if (row.count > 0) current.insert(row.id());
  }
  std::vector<RimeLearningCheckpoint::Counts::iterator> stale;
  for (auto at = observed.begin(); at != observed.end(); ++at) {
    if (!current.contains(at->first)) stale.push_back(at);
  }
  const auto rank = [](auto at) { return RoomRank{false, at->second, 0, at->first}; };
  for (auto at : firstToGiveWay(std::move(stale), observed.size() - limit, rank)) observed.erase(at);
}

}  // namespace

RimeLearningCheckpoint::RimeLearningCheckpoint(const LearningCapacityProfile& capacityProfile)
    : model_(capacityProfile) {}

bool RimeLearningCheckpoint::isApplied(const std::string& id, std::uint64_t generation) const {
  if (!appliedGenerations_) return generation == 0;
  auto applied = appliedGenerations_->find(id);
  return applied == appliedGenerations_->end() ? generation == 0 : applied->second >= generation;
}

void RimeLearningCheckpoint::observeExport(ByteView engineExport, std::string_view device) {
  const auto rows = RimeLearningFormat::parseExport(engineExport, capacityProfile());
  RimeLearningCheckpoint copy = *this;
  for (const auto& row : rows) {
    const std::string id = row.id();
    const LearningEntry* entry = copy.model_.find(id);
    // Counts of a word whose state was replaced since the last import
    // belong to the old state: they are neither credited nor observed.
    if (entry && !copy.isApplied(id, entry->generation)) continue;
    const auto held = copy.observedCounts_.find(id);
    const std::uint64_t previous = held == copy.observedCounts_.end() ? 0 : held->second;
    if (row.count > previous) {
      std::uint64_t current = 0;
      if (entry) {
        auto count = entry->counts.find(std::string(device));
        if (count != entry->counts.end()) current = count->second;
      }
      const auto credit = std::min(current + (row.count - previous), LearningEntry::maximumCount);
      copy.model_.setDeviceCount(row.reading, row.text, device, credit);
    }
    copy.observedCounts_[id] = row.count;
  }
  std::erase_if(copy.observedCounts_, [](const auto& item) { return item.second == 0; });
  keepObservedWithin(copy.observedCounts_, static_cast<std::size_t>(capacityProfile().observedCountKeys()), rows);
  // The credits may have passed the archive's bytes: the same rank decides.
  copy.model_.makeRoom();
  copy.validateState();
  *this = std::move(copy);
}

void RimeLearningCheckpoint::establishBaselineAfterImport(ByteView engineExport) {
  Counts observed;
  for (const auto& row : RimeLearningFormat::parseExport(engineExport, capacityProfile())) {
    if (row.count > 0) observed.emplace(row.id(), row.count);
  }
  establishBaselineAfterImport(observed);
}

void RimeLearningCheckpoint::establishBaselineAfterImport(const Counts& observedCounts) {
  RimeLearningCheckpoint copy = *this;
  copy.observedCounts_ = observedCounts;
  std::erase_if(copy.observedCounts_, [](const auto& item) { return item.second == 0; });
  keepObservedWithin(copy.observedCounts_, static_cast<std::size_t>(capacityProfile().observedCountKeys()), {});
  Counts applied;
  for (const auto& [key, entry] : model_.entries()) applied.emplace(key, entry.generation);
  copy.appliedGenerations_ = std::move(applied);
  copy.validateState();
  *this = std::move(copy);
}

std::vector<LearningEntry> RimeLearningCheckpoint::pendingResets() const {
  std::vector<LearningEntry> pending;
  for (const auto& [key, entry] : model_.entries()) {
    if (!entry.deleted && !isApplied(key, entry.generation)) pending.push_back(entry);
  }
  return pending;
}

Bytes RimeLearningCheckpoint::engineImport() const { return RimeLearningFormat::importTSV(model_); }

void RimeLearningCheckpoint::mergeRemoteArchive(ByteView archive) { model_.merge(archive); }

void RimeLearningCheckpoint::setPinned(std::string_view reading, std::string_view text, bool pinned,
                                       std::string_view device) {
  model_.setPinned(reading, text, pinned, device);
}

void RimeLearningCheckpoint::resetFrequency(std::string_view reading, std::string_view text,
                                            std::uint64_t knownCloudGeneration) {
  model_.resetFrequency(reading, text, knownCloudGeneration);
}

void RimeLearningCheckpoint::forget(std::string_view reading, std::string_view text,
                                    std::uint64_t knownCloudGeneration, std::optional<std::string_view> device) {
  model_.forget(reading, text, knownCloudGeneration, device);
}

bool RimeLearningCheckpoint::relearnForgotten(std::string_view reading, std::string_view text,
                                              std::string_view device, std::uint64_t knownCloudGeneration,
                                              bool cloudDeleted) {
  RimeLearningCheckpoint copy = *this;
  if (!copy.model_.relearnDeleted(reading, text, device, knownCloudGeneration, cloudDeleted)) return false;
  copy.validateState();
  *this = std::move(copy);
  return true;
}

void RimeLearningCheckpoint::upgradeCapacity(const LearningCapacityProfile& capacityProfile) {
  RimeLearningCheckpoint copy = *this;
  copy.model_.upgradeCapacity(capacityProfile);
  copy.validateState();
  copy.persistedData();
  *this = std::move(copy);
}

Bytes RimeLearningCheckpoint::outboundArchive() const { return model_.exported(); }

void RimeLearningCheckpoint::validateState() const {
  model_.validateStoredEntries();
  const auto& profile = capacityProfile();
  if (observedCounts_.size() > static_cast<std::size_t>(profile.observedCountKeys())) fail(InputDataError::oversized);
  if (appliedGenerations_ && appliedGenerations_->size() > static_cast<std::size_t>(profile.appliedGenerationKeys())) {
    fail(InputDataError::oversized);
  }
  if (!hasValidKeys()) fail(InputDataError::invalidRecord);
}

bool RimeLearningCheckpoint::hasValidKeys() const {
  bool observedValid = std::all_of(observedCounts_.begin(), observedCounts_.end(), [](const auto& item) {
    return LearningEntry::isValidId(item.first) && item.second <= LearningEntry::maximumCount;
  });
  bool appliedValid = !appliedGenerations_ ||
                      std::all_of(appliedGenerations_->begin(), appliedGenerations_->end(),
                                  [](const auto& item) { return LearningEntry::isValidId(item.first); });
  return observedValid && appliedValid;
}

}  // namespace quillix
