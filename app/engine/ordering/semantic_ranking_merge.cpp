#include <cstddef>

#include "app/engine/native_engine.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"

namespace quillix {

namespace {

int matchTier(const InputCandidate& row, const std::optional<std::string>& input) {
  const bool corrected = row.pinyinRepair.has_value();
  if (!input) return corrected ? 1 : 0;
  return PinyinInputMatch::candidatePriority(*input, row.comment, corrected);
}

bool sameRow(const InputCandidate& a, const InputCandidate& b) { return a.index == b.index && a.text == b.text; }

}  // namespace

std::vector<InputCandidate> NativeEngine::mergingSemanticRanking(const std::vector<InputCandidate>& base,
                                                                 const std::vector<InputCandidate>& ranked,
                                                                 const std::optional<std::string>& input) {
  auto merged = base;
  for (int tier = 0; tier <= 3; ++tier) {
    // Ranked rows of this tier that name a shown row, in ranked order, and
    // the places those shown rows hold; a ranked row naming no shown row
    // takes no place.
    std::vector<const InputCandidate*> order;
    for (const auto& row : ranked) {
      if (matchTier(row, input) != tier) continue;
      for (const auto& shown : base) {
        if (sameRow(row, shown)) {
          order.push_back(&row);
          break;
        }
      }
    }
    std::vector<std::size_t> places;
    for (std::size_t position = 0; position < base.size(); ++position) {
      for (const auto* row : order) {
        if (sameRow(*row, base[position])) {
          places.push_back(position);
          break;
        }
      }
    }
    for (std::size_t j = 0; j < order.size() && j < places.size(); ++j) merged[places[j]] = *order[j];
  }
  return merged;
}

}  // namespace quillix
