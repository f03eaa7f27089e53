#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// Makes the engine import two-phase: `prepare` records the checkpoint to
// hold once the engine has taken the import; `commit` makes it the
// committed one, re-based on what the engine holds afterwards. A journal
// stored while prepared lets a restarted process repeat and commit the
// import. Every operation is all or nothing.
class LearningImportJournal {
 public:
  enum class JournalError { importPending, noPendingImport, staleTransaction, incompatibleVersion };

  struct Intent {
    encoding::Uuid id;
    RimeLearningCheckpoint target;

    // The text the engine is to import between the two phases.
    Bytes nativeImportTSV() const { return target.engineImport(); }
    friend bool operator==(const Intent&, const Intent&) = default;
  };

  explicit LearningImportJournal(RimeLearningCheckpoint checkpoint);

  const RimeLearningCheckpoint& checkpoint() const { return checkpoint_; }
  const std::optional<Intent>& pending() const { return pending_; }

  void observeExport(ByteView engineExport, std::string_view device);
  Intent prepare(ByteView finalLocalExport, ByteView remoteArchive, std::string_view device,
                 const encoding::Uuid& transactionID);
  Intent prepare(const RimeLearningCheckpoint& observed, ByteView remoteArchive, std::string_view device,
                 const encoding::Uuid& transactionID);
  void commit(const encoding::Uuid& transactionID, ByteView actualEngineExport);
  void commit(const encoding::Uuid& transactionID, const RimeLearningCheckpoint::Counts& observedCounts);
  void commitThenUpgradeCapacity(const encoding::Uuid& transactionID, ByteView actualEngineExport,
                                 const LearningCapacityProfile& capacityProfile);
  void upgradeCapacity(const LearningCapacityProfile& capacityProfile);
  Bytes outboundArchive() const;

  Bytes persistedData() const;
  static LearningImportJournal restore(ByteView data);

  friend bool operator==(const LearningImportJournal&, const LearningImportJournal&) = default;

 private:
  LearningImportJournal() = default;

  void requireIdle() const;
  const Intent& requirePending(const encoding::Uuid& transactionID) const;
  // Commits the pending target once `rebase` has re-based a copy of it.
  template <typename Rebase>
  void commitWith(const encoding::Uuid& transactionID, Rebase rebase);
  // Every check a stored journal must pass.
  void validate() const;
  json::Value toJson() const;

  RimeLearningCheckpoint checkpoint_;
  std::optional<Intent> pending_;
  std::int64_t version_ = 1;
};

}  // namespace quillix
