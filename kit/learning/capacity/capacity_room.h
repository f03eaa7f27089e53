#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "kit/learning/model/learning_entry.h"

namespace quillix {

// Which learned words give way when a record would pass its capacity. The
// rank is a function of each word's own state alone, so every replica that
// holds the same words drops the same ones: two devices that merge each
// other's full models in either order keep the same set. Models, engine
// texts and observed counts all rank this way:
//   1. forgotten words (tombstones) first, the lowest generation first: a
//      forget spreads with the first merges, so the oldest has done its work;
//   2. then live words of the least weight (frequency, or the engine's
//      count), then of the lowest generation, the oldest state;
//   3. ties by id, the greater first.
// A pinned word never gives way; the caller leaves it out of the ranking.
struct RoomRank {
  bool tombstone = false;
  std::uint64_t weight = 0;
  std::uint64_t generation = 0;
  std::string_view id;

  // True when `a` gives way before `b`.
  friend bool givesWayBefore(const RoomRank& a, const RoomRank& b) {
    return std::tuple(!a.tombstone, a.weight, a.generation, b.id) <
           std::tuple(!b.tombstone, b.weight, b.generation, a.id);
  }
};

// The rank of a learned word held under `id`.
inline RoomRank roomRankOf(std::string_view id, const LearningEntry& entry) {
  return {entry.deleted, entry.deleted ? 0 : entry.frequency(), entry.generation, id};
}

// The `count` candidates that give way first, in that order; `rank` gives
// each candidate's RoomRank.
template <typename Item, typename Rank>
std::vector<Item> firstToGiveWay(std::vector<Item> candidates, std::size_t count, Rank rank) {
  count = std::min(count, candidates.size());
  const auto end = candidates.begin() + static_cast<std::ptrdiff_t>(count);
  std::partial_sort(candidates.begin(), end, candidates.end(),
                    [&](const Item& a, const Item& b) { return givesWayBefore(rank(a), rank(b)); });
  candidates.erase(end, candidates.end());
  return candidates;
}

}  // namespace quillix
