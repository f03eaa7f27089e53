#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/coordination/local_learning_coordinator.h"
#include "app/engine/choice/choice_memory_keeper.h"
#include "app/engine/storage_epoch.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/bytes.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"

namespace quillix {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* memoryFileName = "nine-choice-memory-v4.json";
constexpr auto synchronousLockWait = std::chrono::seconds(2);
constexpr auto lockRetryPause = std::chrono::milliseconds(20);

// Every write of the memory file by any engine of the process, in order.
dispatch::SerialQueue& choicePersistence() {
  static dispatch::SerialQueue queue(dispatch::queueLabel(".choice-persistence"));
  return queue;
}

// Under the lock, the epoch as the write sees it now: a reset in between
// leaves the file as the reset left it.
void writeUnderLock(const std::string& data, const std::filesystem::path& base, const std::string& epoch,
                    const std::optional<std::filesystem::path>& storage, PersonalResetAccess& reset) {
  const auto current = storage ? epochOfStorageFolder(*storage) : reset.generation();
  if (current != epoch) fail(InputDataError::invalidRecord);
  files::writeAtomically(base / memoryFileName, bytesOf(data));
}

std::string encodedForWriting(const NineKeyChoiceMemory& memory) {
  auto data = memory.encoded();
  if (data.size() > NineKeyChoiceMemory::maximumBytes) fail(InputDataError::oversized);
  return data;
}

// The write with the lock taken by retries until `deadline`, so that the
// caller never waits longer for another holder.
void persistBefore(SteadyClock::time_point deadline, const NineKeyChoiceMemory& memory,
                   const std::filesystem::path& base, const std::string& epoch,
                   const std::optional<std::filesystem::path>& storage, PersonalResetAccess& reset) {
  const auto data = encodedForWriting(memory);
  for (;;) {
    try {
      LocalLearningCoordinator::withAuthorityLock(base, false, [&] { writeUnderLock(data, base, epoch, storage, reset); });
      return;
    } catch (const Failure<SnapshotStoreError>&) {
      if (SteadyClock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(lockRetryPause);
  }
}

}  // namespace

void ChoiceMemoryKeeper::persist(const NineKeyChoiceMemory& memory, const std::filesystem::path& base,
                                 const std::string& epoch, const std::optional<std::filesystem::path>& isolatedStorage,
                                 PersonalResetAccess& reset) {
  const auto data = encodedForWriting(memory);
  LocalLearningCoordinator::withAuthorityLock(base, true,
                                              [&] { writeUnderLock(data, base, epoch, isolatedStorage, reset); });
}

void ChoiceMemoryKeeper::queueWrite(NineKeyChoiceMemory memory) const {
  choicePersistence().async([memory = std::move(memory), base = *storage_, epoch = composition_.personalEpoch,
                             storage = isolatedStorage_, reset = reset_] {
    try {
      persist(memory, base, epoch, storage, *reset);
    } catch (...) {
      // A write that fails is dropped; the memory stays in the engine.
    }
  });
}

void ChoiceMemoryKeeper::save(const NineKeyChoiceMemory& memory) const {
  if (!storage_) fail(InputDataError::invalidRecord);
  const auto deadline = SteadyClock::now() + synchronousLockWait;
  // The write runs after every write queued before it. Waiting behind one
  // that waits for the lock ends at the same deadline: a write that has not
  // begun by then is called off.
  enum State { queued, running, calledOff };
  auto state = std::make_shared<std::atomic<int>>(queued);
  auto task = std::make_shared<std::packaged_task<void()>>(
      [state, deadline, memory, base = *storage_, epoch = composition_.personalEpoch, storage = isolatedStorage_,
       reset = reset_] {
        int expected = queued;
        if (!state->compare_exchange_strong(expected, running)) return;
        persistBefore(deadline, memory, base, epoch, storage, *reset);
      });
  auto done = task->get_future();
  choicePersistence().async([task] { (*task)(); });
  if (done.wait_until(deadline) == std::future_status::timeout) {
    int expected = queued;
    if (state->compare_exchange_strong(expected, calledOff)) fail(SnapshotStoreError::busy);
  }
  done.get();
}

void ChoiceMemoryKeeper::waitForQueuedWrites() {
  choicePersistence().sync([] {});
}

}  // namespace quillix
