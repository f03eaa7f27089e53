#include "app/engine/ordering/semantic_ranker.h"

#include <system_error>

namespace quillix {

SemanticRanker::SemanticRanker(std::filesystem::path directory)
    : queue_(dispatch::queueLabel(".semantic")), directory_(std::move(directory)) {
  std::error_code error;
  configured_ = std::filesystem::exists(std::filesystem::symlink_status(directory_ / modelName, error));
}

std::uint64_t SemanticRanker::generation() const {
  std::lock_guard guard(lock_);
  return generation_;
}

bool SemanticRanker::hasPendingWork() const {
  std::lock_guard guard(lock_);
  return pending_.has_value();
}

void SemanticRanker::cancel() {
  std::lock_guard guard(lock_);
  ++generation_;
  pending_.reset();
}

}  // namespace quillix
