#include "kit/learning/model/learning_model.h"

#include <algorithm>
#include <limits>

#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"

namespace quillix {
namespace {

constexpr std::uint64_t lastValue = std::numeric_limits<std::uint64_t>::max();

}  // namespace

LearningModel::LearningModel() : capacityProfile_(&LearningCapacityProfiles::legacy5000()) {}

LearningModel::LearningModel(const LearningCapacityProfile& capacityProfile)
    : capacityProfile_(&LearningCapacityProfiles::require(capacityProfile.id(), capacityProfile.version())) {}

const LearningEntry* LearningModel::find(std::string_view id) const {
  auto held = entries_.find(canonicalText(id));
  return held == entries_.end() ? nullptr : &held->second;
}

LearningModel::Slot LearningModel::slotFor(std::string_view reading, std::string_view text) const {
  LearningEntry fresh = LearningEntry::fresh(reading, text);
  std::string key = canonicalText(fresh.id());
  if (auto held = entries_.find(key); held != entries_.end()) return {std::move(key), held->second, false};
  return {std::move(key), std::move(fresh), true};
}


std::optional<std::uint64_t> LearningModel::nextPinSequence() const {
  std::uint64_t largest = 0;
  for (const auto& [key, entry] : entries_) largest = std::max(largest, entry.pinVersion.sequence);
  if (largest == lastValue) return std::nullopt;
  return largest + 1;
}

void LearningModel::countUse(std::string_view reading, std::string_view text, std::string_view device,
                             std::uint64_t (*counted)(std::uint64_t held, std::uint64_t given), std::uint64_t given) {
  if (!learningEnabled_) return;
  Slot slot = slotFor(reading, text);
  if (slot.entry.deleted) return;
  auto& count = slot.entry.counts[std::string(device)];
  count = counted(count, given);
  slot.entry.validate();
  storeMakingRoom(std::move(slot), true, InputDataError::oversized);
}

void LearningModel::record(std::string_view reading, std::string_view text, std::string_view device) {
  countUse(reading, text, device,
           [](std::uint64_t held, std::uint64_t) { return std::min(held, LearningEntry::maximumCount - 1) + 1; }, 0);
}

void LearningModel::setDeviceCount(std::string_view reading, std::string_view text, std::string_view device,
                                   std::uint64_t count) {
  countUse(reading, text, device, [](std::uint64_t held, std::uint64_t given) { return std::max(held, given); },
           count);
}

void LearningModel::remove(std::string_view id) {
  if (auto held = entries_.find(canonicalText(id)); held != entries_.end()) held->second.deleted = true;
}

void LearningModel::setPinned(std::string_view reading, std::string_view text, bool pinned,
                              std::string_view device) {
  Slot slot = slotFor(reading, text);
  if (slot.entry.deleted) fail(InputDataError::invalidRecord);
  auto sequence = nextPinSequence();
  if (!sequence) fail(InputDataError::oversized);
  slot.entry.pinned = pinned;
  slot.entry.pinVersion = {*sequence, std::string(device)};
  slot.entry.validate();
  storeMakingRoom(std::move(slot), false, InputDataError::oversized);
}

void LearningModel::resetFrequency(std::string_view reading, std::string_view text,
                                   std::uint64_t knownCloudGeneration) {
  Slot slot = slotFor(reading, text);
  if (slot.entry.deleted) fail(InputDataError::invalidRecord);
  const auto generation = std::max(slot.entry.generation, knownCloudGeneration);
  if (generation == lastValue) fail(InputDataError::invalidRecord);
  slot.entry.generation = generation + 1;
  slot.entry.counts.clear();
  slot.entry.validate();
  storeMakingRoom(std::move(slot), false, InputDataError::invalidRecord);
}

void LearningModel::forget(std::string_view reading, std::string_view text, std::uint64_t knownCloudGeneration,
                           std::optional<std::string_view> device) {
  Slot slot = slotFor(reading, text);
  const auto generation = std::max(slot.entry.generation, knownCloudGeneration);
  if (generation == lastValue) fail(InputDataError::invalidRecord);
  if (slot.entry.pinned) {
    // The unpin must win against older pins held by other replicas.
    auto sequence = nextPinSequence();
    if (!sequence) fail(InputDataError::invalidRecord);
    slot.entry.pinVersion = {*sequence, device ? std::string(*device) : slot.entry.pinVersion.device};
  }
  slot.entry.generation = generation + 1;
  slot.entry.deleted = true;
  slot.entry.counts.clear();
  slot.entry.pinned = false;
  slot.entry.validate();
  storeMakingRoom(std::move(slot), false, InputDataError::invalidRecord);
}

void LearningModel::restore(std::string_view id, std::uint64_t knownCloudGeneration) {
  auto held = entries_.find(canonicalText(id));
  if (held == entries_.end() || !held->second.deleted) return;
  const auto generation = std::max(held->second.generation, knownCloudGeneration);
  if (generation == lastValue) fail(InputDataError::invalidRecord);
  held->second.generation = generation + 1;
  held->second.deleted = false;
  held->second.counts.clear();
}

bool LearningModel::relearnDeleted(std::string_view reading, std::string_view text, std::string_view device,
                                   std::uint64_t knownCloudGeneration, bool cloudDeleted) {
  Slot slot = slotFor(reading, text);
  const bool needed = slot.entry.deleted || (cloudDeleted && knownCloudGeneration >= slot.entry.generation);
  if (!needed) return false;
  const auto generation = std::max(slot.entry.generation, knownCloudGeneration);
  if (generation == lastValue) fail(InputDataError::oversized);
  slot.entry.generation = generation + 1;
  slot.entry.deleted = false;
  slot.entry.counts = {{std::string(device), 1}};
  slot.entry.validate();
  storeMakingRoom(std::move(slot), false, InputDataError::oversized);
  return true;
}

bool operator==(const LearningModel& a, const LearningModel& b) {
  return a.entries_ == b.entries_ && a.learningEnabled_ == b.learningEnabled_ &&
         a.personalLexicon_ == b.personalLexicon_ && *a.capacityProfile_ == *b.capacityProfile_;
}

}  // namespace quillix
