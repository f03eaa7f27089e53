#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/frontend/session/candidate_reranker.h"
#include "platform/dispatch/dispatch_queue.h"

namespace quillix::testing {

// A re-ranker over no model: it keeps the latest request until the test
// answers it, and delivers the answer on the given queue.
class FakeCandidateReranker final : public CandidateReranker {
 public:
  struct Request {
    std::vector<Item> items;
    std::string before;
    std::string after;
    Completion completion;
  };

  FakeCandidateReranker(std::filesystem::path directory, dispatch::DispatchQueue& queue)
      : directory_(std::move(directory)), queue_(queue) {}

  const std::filesystem::path& directory() const override { return directory_; }
  void evaluate(const std::vector<Item>& items, const std::string& before, const std::string& after,
                Completion completion) override {
    ++evaluations;
    pending = Request{items, before, after, std::move(completion)};
  }
  void cancel() override {
    ++cancellations;
    pending.reset();
  }
  void releaseAfterIdle() override { ++releases; }

  // Answers the pending request, as the ranker's queue would.
  void answer(Scores scores, Metrics metrics = {true, 1, 2.5, 10}) {
    if (!pending) return;
    auto completion = std::move(pending->completion);
    pending.reset();
    queue_.async([completion, scores, metrics] { completion(scores, metrics); });
  }

  int evaluations = 0;
  int cancellations = 0;
  int releases = 0;
  std::optional<Request> pending;

 private:
  std::filesystem::path directory_;
  dispatch::DispatchQueue& queue_;
};

}  // namespace quillix::testing
