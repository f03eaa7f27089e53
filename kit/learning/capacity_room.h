#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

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

}  // namespace quillix
