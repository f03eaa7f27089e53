#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillix {

// The on-device semantic re-ranker the session asks to score its first
// multi-character rows. Main thread only on this side; the completion
// arrives on the main queue.
class CandidateReranker {
 public:
  struct Item {
    std::string id;
    std::string text;
  };
  struct Metrics {
    bool available = false;
    std::int64_t batches = 0;
    double elapsedMS = 0;
    double footprintMB = 0;
  };
  using Scores = std::map<std::string, double>;
  using Completion = std::function<void(const Scores&, const Metrics&)>;

  virtual ~CandidateReranker() = default;

  virtual const std::filesystem::path& directory() const = 0;
  // The latest request replaces a pending one.
  virtual void evaluate(const std::vector<Item>& items, const std::string& before, const std::string& after,
                        Completion completion) = 0;
  // No completion follows for the pending request.
  virtual void cancel() = 0;
  virtual void releaseAfterIdle() = 0;
};

}  // namespace quillix
