#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/serial_queue.h"

namespace quillix {

// The engine's holder of a semantic discriminator model. No model ships for
// this platform, so `configured` is false in the bundle and the holder never
// scores: the engine creates it and cancels its work, nothing more.
class SemanticRanker {
 public:
  struct Request {
    std::string id;
    std::string before;
    std::string text;
    std::string after;
    bool includeTokenScores = false;
  };
  struct Metrics {
    std::int64_t batches = 0;
    double elapsedMS = 0;
    bool available = false;
    double footprintMB = 0;
    double peakMB = 0;
    double headroomMB = 0;
    bool memoryLimited = false;
  };

  // The model folder the holder looks for in its directory.
  static constexpr const char* modelName = "SemanticDiscriminator.mlmodelc";

  explicit SemanticRanker(std::filesystem::path directory);

  const std::filesystem::path& directory() const { return directory_; }
  bool configured() const { return configured_; }
  std::uint64_t generation() const;
  bool hasPendingWork() const;

  // Makes every request so far stale: the generation advances and pending
  // work is dropped without its completion.
  void cancel();

 private:
  struct Work {
    std::uint64_t generation = 0;
    std::vector<Request> requests;
    std::function<void(const std::map<std::string, double>&, const Metrics&)> completion;
  };

  dispatch::SerialQueue queue_;
  mutable std::mutex lock_;
  std::filesystem::path directory_;
  std::uint64_t generation_ = 0;
  std::optional<Work> pending_;
  bool configured_ = false;
};

}  // namespace quillix
