#include "app/engine/initials/nine_key_preparation_worker.h"

namespace quillix {

NineKeyPreparationWorker::NineKeyPreparationWorker() : queue_(dispatch::queueLabel(".spelling-preparation")) {}

std::int64_t NineKeyPreparationWorker::generation() const {
  std::lock_guard guard(lock_);
  return generation_;
}

bool NineKeyPreparationWorker::hasPendingWork() const {
  std::lock_guard guard(lock_);
  return pending_.has_value();
}

bool NineKeyPreparationWorker::running() const {
  std::lock_guard guard(lock_);
  return running_;
}

void NineKeyPreparationWorker::invalidate() {
  std::lock_guard guard(lock_);
  ++generation_;
  pending_.reset();
}

}  // namespace quillix
