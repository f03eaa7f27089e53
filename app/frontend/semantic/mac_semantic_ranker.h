#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/frontend/semantic/semantic_model.h"
#include "app/frontend/session/candidate_reranker.h"
#include "platform/dispatch/dispatch_queue.h"

namespace quillix {

// Scores how well each of a few candidate texts fits between the text
// before and after the caret with a masked language model: the mean log
// probability the model gives the candidate's tokens in place. The model
// loads on first use and is dropped after a minute without requests; a
// load that fails is not tried again. Only the newest request is answered.
// `evaluate`, `cancel` and `releaseAfterIdle` are called on the main thread;
// loading and scoring run on the ranker's own serial queue, completions on
// the main queue.
class MacSemanticRanker final : public CandidateReranker {
 public:
  static constexpr std::string_view resourceFolderName = "semantic-mac";
  static constexpr std::string_view modelFolderName = "MacBERT.mlmodelc";
  static constexpr std::string_view queueSuffix = ".macbert";
  static constexpr std::size_t maximumItems = 12;
  static constexpr std::size_t contextCharacters = 20;
  static constexpr std::size_t shortestItem = 2;
  static constexpr std::size_t longestItem = 32;
  static constexpr double idleSeconds = 60;

  struct Options {
    // Null: this platform's loader.
    std::shared_ptr<SemanticModelLoader> loader;
    // Null: a serial queue of the ranker's own.
    dispatch::DispatchQueue* queue = nullptr;
    // Null: the main queue.
    dispatch::DispatchQueue* mainQueue = nullptr;
  };

  // Loads nothing yet.
  static std::shared_ptr<MacSemanticRanker> make(std::filesystem::path directory, Options options);
  ~MacSemanticRanker() override;
  MacSemanticRanker(const MacSemanticRanker&) = delete;
  MacSemanticRanker& operator=(const MacSemanticRanker&) = delete;

  const std::filesystem::path& directory() const override;
  // Replaces any pending request, whose completion never runs; considers
  // the first twelve items and twenty characters of context each side.
  void evaluate(const std::vector<Item>& items, const std::string& before, const std::string& after,
                Completion completion) override;
  // Drops the pending request and cuts short the one being scored.
  void cancel() override;
  // Drops the model a minute from now unless a request or a cancellation
  // comes first.
  void releaseAfterIdle() override;

 private:
  struct Core;

  MacSemanticRanker(std::filesystem::path directory, Options options);

  // Destroyed last: its thread finishes what it runs before the state goes.
  std::unique_ptr<dispatch::DispatchQueue> ownQueue_;
  dispatch::DispatchQueue& queue_;
  std::shared_ptr<Core> core_;
};

}  // namespace quillix
