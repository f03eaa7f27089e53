#include "batch/preference_order.h"

#include "nine_key/nine_path.h"
#include "runtime/bridge_state.h"
#include "text/reading_keys.h"

namespace quillix::bridge {

std::string readingKey(const Snapshot& snapshot, const std::string& input) {
  return snapshot.nine_key ? pinyin::nine_reading(input) : normalized_reading(input);
}

std::map<std::string, std::uint64_t> learnedWeights(const Snapshot& snapshot, const std::string& key) {
  std::map<std::string, std::uint64_t> weights;
  if (snapshot.private_mode || key.empty()) return weights;
  for (const auto& [word, weight] : state().preferences) {
    const auto& [reading, text] = word;
    const std::string stored = snapshot.nine_key ? pinyin::nine_reading(reading) : reading;
    if (stored != key) continue;
    auto& slot = weights[text];
    if (weight > slot) slot = weight;
  }
  return weights;
}

std::uint64_t weightOf(const std::map<std::string, std::uint64_t>& weights, const std::string& text) {
  auto found = weights.find(text);
  return found != weights.end() ? found->second : 0;
}

}  // namespace quillix::bridge
