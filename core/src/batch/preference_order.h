#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "batch/learned_preferences.h"
#include "session/snapshot.h"

namespace quillix::bridge {

// The reading key of an input: nine_reading in a nine-key session,
// normalized_reading otherwise.
std::string readingKey(const Snapshot& snapshot, const std::string& input);

// Learned weight of each text under a reading key: the greatest weight among
// the learned entries of that text whose reading (spelled in digits in a
// nine-key session) equals the key. Empty for private sessions and an empty
// key.
class LearnedWeights {
 public:
  LearnedWeights() = default;
  explicit LearnedWeights(std::vector<TextWeight> weights) : weights_(std::move(weights)) {}

  bool empty() const { return weights_.empty(); }
  // 0 for a text without a learned weight.
  std::uint64_t of(std::string_view text) const;

 private:
  std::vector<TextWeight> weights_;  // sorted by text
};

// The learned weights under the reading key of `input`; the key is not
// made for a session that learns nothing.
LearnedWeights learnedWeights(const Snapshot& snapshot, const std::string& input);

// Stable sort of rows by a key, greatest first. Each row's key is taken once,
// and rows already in order are not touched.
template <class Row, class KeyOf>
void orderRowsByKey(std::vector<Row>& rows, KeyOf keyOf) {
  using Key = decltype(keyOf(rows.front()));
  if (rows.size() < 2) return;
  std::vector<Key> keys;
  keys.reserve(rows.size());
  for (const auto& row : rows) keys.push_back(keyOf(row));
  if (std::is_sorted(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a > b; })) return;
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

}  // namespace quillix::bridge
