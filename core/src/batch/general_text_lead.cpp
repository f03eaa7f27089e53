#include "batch/general_text_lead.h"

#include <algorithm>

#include "text/reading_keys.h"

namespace quillix::bridge {
namespace {

// General text's count at which a word is common enough to lead.
constexpr std::uint64_t commonCount = 3000;

}  // namespace

void leadByGeneralText(std::vector<StreamCandidate>& stream, std::string_view readingKey,
                       const std::set<std::int64_t>& front, const files::PhraseCountFile& counts, double factor) {
  if (readingKey.empty()) return;
  std::vector<std::size_t> words;
  const auto reach = std::min(stream.size(), generalLeadReach);
  for (std::size_t i = 0; i < reach; ++i)
    if (!front.contains(stream[i].index) && normalized_reading(stream[i].comment) == readingKey) words.push_back(i);
  if (words.size() < 2) return;

  const auto firstCount = counts.count(stream[words.front()].text);
  if (firstCount == 0) return;
  auto best = words.front();
  auto bestCount = firstCount;
  for (const auto i : words) {
    const auto count = counts.count(stream[i].text);
    if (count > bestCount) {
      best = i;
      bestCount = count;
    }
  }
  if (bestCount < commonCount || static_cast<double>(bestCount) < factor * static_cast<double>(firstCount)) return;
  auto lead = std::move(stream[best]);
  for (auto k = words.size(); k-- > 1;)
    if (words[k] <= best) stream[words[k]] = std::move(stream[words[k - 1]]);
  stream[words.front()] = std::move(lead);
}

}  // namespace quillix::bridge
