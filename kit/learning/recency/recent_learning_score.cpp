#include <cmath>

#include "kit/learning/recency/recent_learning_model.h"

namespace quillix {
namespace {

constexpr double historicalWeight = 0.2;
constexpr double lnOfLargestFrequency = 20.72326583794641;  // ln(1 + 1,000,000,000)
constexpr double longHalfLifeDays = 30;
constexpr double shortHalfLifeDays = 2;
constexpr std::int64_t shortWindowAge = 6;

}  // namespace

std::optional<RecentLearningScore> RecentLearningModel::score(
    std::string_view id, const std::optional<RecentLearningPolicy>& policy) const {
  const RecentLearningEntry* entry = find(id);
  if (entry == nullptr) return std::nullopt;
  entry->validate();
  if (entry->word.deleted) return std::nullopt;

  RecentLearningScore score;
  score.pinned = entry->word.pinned;
  const auto frequency = static_cast<double>(entry->word.frequency());
  score.historical = (std::log(1 + frequency) * historicalWeight) / lnOfLargestFrequency;
  if (!policy) return score;

  // Two saturating sums: a long one over the window and a short one over
  // the last week, so that recent stays below 0.25 + 0.55.
  double longSum = 0;
  double shortSum = 0;
  for (const auto& bucket : entry->buckets) {
    if (!policy->accepts(bucket.day)) continue;
    const auto age = policy->referenceDay() - bucket.day;
    double uses = 0;
    for (const auto& [replica, count] : bucket.counts) uses += static_cast<double>(count);
    longSum += std::exp2(-static_cast<double>(age) / longHalfLifeDays) * uses;
    if (age <= shortWindowAge) shortSum += std::exp2(-static_cast<double>(age) / shortHalfLifeDays) * uses;
  }
  score.recent = (0.25 * longSum) / (longSum + 30) + (0.55 * shortSum) / (shortSum + 4);
  return score;
}

}  // namespace quillix
