#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/engine/cycle/composition_state.h"
#include "app/engine/personal_reset_access.h"
#include "app/engine/prediction/prediction_state.h"
#include "app/engine/rows/input_candidate.h"
#include "kit/lexicon/nine_key/nine_key_choice_memory.h"

namespace quillix {

// Owns the nine-key choice memory and the writes of its file, so that what a
// choice records and how it reaches the disk are decided in one place.
class ChoiceMemoryKeeper {
 public:
  // `storage`: the folder of the memory file, none while the engine has no
  // storage folder; `isolatedStorage` and `reset` tell a write the personal
  // epoch at the time it runs. All three are the engine's and outlive this.
  ChoiceMemoryKeeper(const CompositionState& composition, const std::optional<std::filesystem::path>& storage,
                     const std::optional<std::filesystem::path>& isolatedStorage, PersonalResetAccess* reset);
  ChoiceMemoryKeeper(const ChoiceMemoryKeeper&) = delete;
  ChoiceMemoryKeeper& operator=(const ChoiceMemoryKeeper&) = delete;

  const NineKeyChoiceMemory& memory() const { return memory_; }
  // False while a memory file could not be taken as it is.
  bool writable() const { return writable_; }

  // Takes the newest memory file of `folder` there is; a file of an older
  // version is saved again in the current one.
  void load(const std::filesystem::path& folder);
  // A new personal epoch: nothing remembered, and the file writable again.
  void discard();
  // Records the choice of `candidate` for the typed `code` and queues the
  // write. `replacement` is the pending own-commit replacement the choice
  // ends, judged at `now` (seconds since 1 January 2001).
  void remember(const std::string& code, const InputCandidate& candidate, const std::string& context, bool corrected,
                const std::optional<PendingReplacement>& replacement, double now);
  // Drops a word and saves at once; on a failed write the memory stays as
  // it was and the error is thrown.
  void forget(const std::string& text, const std::string& reading);

  // Writes at once, waiting at most 2 s for another holder of the learning
  // lock; throws, and leaves the held memory for the caller to replace.
  void save(const NineKeyChoiceMemory& memory) const;
  // The write of one memory under the learning lock of `base`, skipped when
  // the personal epoch is no longer `epoch`; waits for the lock.
  static void persist(const NineKeyChoiceMemory& memory, const std::filesystem::path& base, const std::string& epoch,
                      const std::optional<std::filesystem::path>& isolatedStorage, PersonalResetAccess& reset);
  // Returns once every write queued so far has run.
  static void waitForQueuedWrites();

 private:
  void queueWrite(NineKeyChoiceMemory memory) const;

  const CompositionState& composition_;
  const std::optional<std::filesystem::path>& storage_;
  const std::optional<std::filesystem::path>& isolatedStorage_;
  PersonalResetAccess* reset_;
  NineKeyChoiceMemory memory_;
  bool writable_ = true;
};

}  // namespace quillix
