#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/lexicon/nine_key/nine_key_sentence_planner.h"

namespace quillix {

// Collects queries up to a cap, each code at most once.
class NineKeyQueryCollector {
 public:
  explicit NineKeyQueryCollector(std::size_t cap) : cap_(cap) {}

  // Codes that may not be produced, such as the typed code itself.
  void exclude(std::string code) { seen_.insert(std::move(code)); }
  bool full() const { return queries_.size() >= cap_; }
  // Appends the query when there is room and its code is new.
  void offer(std::string code, double cost) {
    if (full() || !seen_.insert(code).second) return;
    queries_.push_back({std::move(code), cost});
  }
  std::vector<NineKeySentencePlanner::Query> take() && { return std::move(queries_); }

 private:
  std::size_t cap_;
  std::unordered_set<std::string> seen_;
  std::vector<NineKeySentencePlanner::Query> queries_;
};

}  // namespace quillix
