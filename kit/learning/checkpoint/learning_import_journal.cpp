#include "kit/learning/checkpoint/learning_import_journal.h"

#include "kit/learning/input_data_error.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"

namespace quillix {
namespace {

using JournalError = LearningImportJournal::JournalError;

std::int64_t versionFor(const LearningCapacityProfile& profile) {
  return profile == LearningCapacityProfiles::legacy5000() ? 1 : 2;
}

// Stricter than the checkpoint's own state check: the model must export,
// and every breach of the key rules is a structural fault.
void journalCheck(const RimeLearningCheckpoint& checkpoint) {
  const auto& model = checkpoint.model();
  model.exported();
  for (const auto& [key, entry] : model.entries()) {
    if (key != canonicalText(entry.id())) fail(InputDataError::invalidRecord);
  }
  const auto& profile = checkpoint.capacityProfile();
  const auto& applied = checkpoint.appliedGenerations();
  if (checkpoint.observedCounts().size() > static_cast<std::size_t>(profile.observedCountKeys()) ||
      (applied && applied->size() > static_cast<std::size_t>(profile.appliedGenerationKeys())) ||
      !checkpoint.hasValidKeys()) {
    fail(InputDataError::invalidRecord);
  }
}

void deviceCheck(std::string_view device) {
  if (device.empty() || device.size() > 128) fail(InputDataError::invalidRecord);
}

}  // namespace

LearningImportJournal::LearningImportJournal(RimeLearningCheckpoint checkpoint)
    : checkpoint_(std::move(checkpoint)), version_(versionFor(checkpoint_.capacityProfile())) {
  journalCheck(checkpoint_);
}

void LearningImportJournal::requireIdle() const {
  if (pending_) fail(JournalError::importPending);
}

const LearningImportJournal::Intent& LearningImportJournal::requirePending(const encoding::Uuid& transactionID) const {
  if (!pending_) fail(JournalError::noPendingImport);
  if (pending_->id != transactionID) fail(JournalError::staleTransaction);
  return *pending_;
}

void LearningImportJournal::observeExport(ByteView engineExport, std::string_view device) {
  requireIdle();
  deviceCheck(device);
  RimeLearningCheckpoint observed = checkpoint_;
  observed.observeExport(engineExport, device);
  journalCheck(observed);
  checkpoint_ = std::move(observed);
}

LearningImportJournal::Intent LearningImportJournal::prepare(ByteView finalLocalExport, ByteView remoteArchive,
                                                             std::string_view device,
                                                             const encoding::Uuid& transactionID) {
  requireIdle();
  deviceCheck(device);
  RimeLearningCheckpoint observed = checkpoint_;
  observed.observeExport(finalLocalExport, device);
  return prepare(observed, remoteArchive, device, transactionID);
}

LearningImportJournal::Intent LearningImportJournal::prepare(const RimeLearningCheckpoint& observed,
                                                             ByteView remoteArchive, std::string_view device,
                                                             const encoding::Uuid& transactionID) {
  requireIdle();
  deviceCheck(device);
  journalCheck(observed);
  // Local growth first, the remote archive over it, the engine text from the result.
  RimeLearningCheckpoint target = observed;
  target.mergeRemoteArchive(remoteArchive);
  journalCheck(target);
  target.engineImport();
  LearningImportJournal prepared = *this;
  prepared.pending_ = Intent{transactionID, std::move(target)};
  prepared.persistedData();
  *this = std::move(prepared);
  return *pending_;
}

template <typename Rebase>
void LearningImportJournal::commitWith(const encoding::Uuid& transactionID, Rebase rebase) {
  RimeLearningCheckpoint target = requirePending(transactionID).target;
  rebase(target);
  journalCheck(target);
  checkpoint_ = std::move(target);
  pending_.reset();
}

void LearningImportJournal::commit(const encoding::Uuid& transactionID, ByteView actualEngineExport) {
  commitWith(transactionID, [&](auto& target) { target.establishBaselineAfterImport(actualEngineExport); });
}

void LearningImportJournal::commit(const encoding::Uuid& transactionID,
                                   const RimeLearningCheckpoint::Counts& observedCounts) {
  commitWith(transactionID, [&](auto& target) { target.establishBaselineAfterImport(observedCounts); });
}

void LearningImportJournal::commitThenUpgradeCapacity(const encoding::Uuid& transactionID,
                                                      ByteView actualEngineExport,
                                                      const LearningCapacityProfile& capacityProfile) {
  RimeLearningCheckpoint target = requirePending(transactionID).target;
  target.upgradeCapacity(capacityProfile);
  target.establishBaselineAfterImport(actualEngineExport);
  journalCheck(target);
  LearningImportJournal committed(std::move(target));
  committed.persistedData();
  *this = std::move(committed);
}

void LearningImportJournal::upgradeCapacity(const LearningCapacityProfile& capacityProfile) {
  requireIdle();
  RimeLearningCheckpoint upgraded = checkpoint_;
  upgraded.upgradeCapacity(capacityProfile);
  LearningImportJournal next(std::move(upgraded));
  next.persistedData();
  *this = std::move(next);
}

Bytes LearningImportJournal::outboundArchive() const {
  requireIdle();
  return checkpoint_.model().exported();
}

void LearningImportJournal::validate() const {
  if (version_ != versionFor(checkpoint_.capacityProfile())) fail(JournalError::incompatibleVersion);
  journalCheck(checkpoint_);
  if (pending_) {
    if (pending_->target.capacityProfile() != checkpoint_.capacityProfile()) fail(JournalError::incompatibleVersion);
    journalCheck(pending_->target);
  }
}

}  // namespace quillix
