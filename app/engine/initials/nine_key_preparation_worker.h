#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/lexicon/nine_key/nine_key_lexicon.h"
#include "platform/dispatch/serial_queue.h"

namespace quillix {

// The background preparation of nine-key spans, one per engine. Its queue
// takes no work on this platform; the engine only makes earlier requests
// stale, which advances the generation and drops what is pending.
class NineKeyPreparationWorker {
 public:
  struct Result {
    struct Seed {
      std::string input;
      double cost = 0;
      std::uint32_t frequency = 0;
    };
    struct Legacy {
      std::string input;
      double cost = 0;
    };
    std::vector<Seed> seeds;
    std::vector<Legacy> legacy;
  };
  struct Work {
    std::int64_t generation = 0;
    std::string code;
    std::int64_t limit = 0;
    bool local = false;
    std::shared_ptr<const NineKeyLexicon> lexicon;
    std::function<void(const Result&)> completion;
  };

  NineKeyPreparationWorker();

  std::int64_t generation() const;
  bool hasPendingWork() const;
  bool running() const;
  const std::string& queueLabel() const { return queue_.label(); }

  // Every request so far becomes stale; pending work is dropped without its
  // completion.
  void invalidate();

 private:
  dispatch::SerialQueue queue_;
  mutable std::mutex lock_;
  std::int64_t generation_ = 0;
  std::optional<Work> pending_;
  bool running_ = false;
};

}  // namespace quillix
