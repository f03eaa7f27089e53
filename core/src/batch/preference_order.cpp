#include "batch/preference_order.h"

#include "nine_key/nine_path.h"
#include "runtime/bridge_state.h"
#include "text/reading_keys.h"

namespace quillix::bridge {

std::string readingKey(const Snapshot& snapshot, const std::string& input) {
  return snapshot.nine_key ? pinyin::nine_reading(input) : normalized_reading(input);
}

std::uint64_t LearnedWeights::of(std::string_view text) const {
  const auto found = std::lower_bound(weights_.begin(), weights_.end(), text,
                                      [](const TextWeight& entry, std::string_view t) { return entry.text < t; });
  return found != weights_.end() && found->text == text ? found->weight : 0;
}

LearnedWeights learnedWeights(const Snapshot& snapshot, const std::string& input) {
  const auto& preferences = state().preferences;
  if (snapshot.private_mode || preferences.empty()) return {};
  const auto key = readingKey(snapshot, input);
  if (key.empty()) return {};
  if (!snapshot.nine_key) return LearnedWeights(preferences.underReading(key));
  const auto found = preferences.underDigits(key);
  return LearnedWeights({found.begin(), found.end()});
}

}  // namespace quillix::bridge
