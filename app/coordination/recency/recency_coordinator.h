#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "kit/learning/recency/recent_learning_clock.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "kit/learning/recency/recent_learning_policy.h"
#include "platform/bytes.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// Recent use of the learned words by trusted day, and the scores that nudge
// candidates sharing a reading. Growth is dated only while an authenticated
// clock vouches for the day and the previous observation was on the same
// day of the same boot; all other growth counts as undated use. A value.
class RecencyCoordinator {
 public:
  struct Snapshot {
    // Learned-word id to score.
    std::unordered_map<std::string, double> scores;
    bool authenticated = false;
    // Usable while the uptime is at most this.
    double expiresUptime = 0;

    static Snapshot empty() { return {}; }
    // Ranking may use the scores at this uptime.
    bool isCurrent(double uptime) const { return authenticated && expiresUptime >= uptime; }
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };

  // The stored form: the archive under the policy; nothing of the clock.
  struct Persisted {
    Bytes archive;
    std::int64_t referenceDay = 0;
    std::int64_t windowDays = 0;

    json::Value toJson() const;
    // The JSON readers' errors for a missing or mistyped key.
    static Persisted fromJson(const json::Value& value);
    // The members fromJson reads: a reader of a larger text builds only these.
    static const json::Kept readMembers[3];
    friend bool operator==(const Persisted&, const Persisted&) = default;
  };

  // The last observation on a trusted day, under the reference day it was
  // made in: what the next observation must follow to be dated.
  struct Chain {
    std::int64_t referenceDay = 0;
    std::int64_t day = 0;
    double uptime = 0;
    std::string boot;
  };

  using Validating = std::function<bool()>;

  // Without `persisted`: policy (90, 90) over an empty model of the profile;
  // with it, the model restored under its own profile. Throws
  // Failure<InputDataError> (invalidRecord for a policy out of range).
  RecencyCoordinator(const std::optional<Persisted>& persisted, const LearningCapacityProfile& capacityProfile);

  const RecentLearningModel& model() const { return model_; }
  const RecentLearningPolicy& policy() const { return policy_; }
  const std::optional<RecentLearningClock>& clock() const { return clock_; }
  const std::optional<std::int64_t>& previousObservationDay() const { return previousObservationDay_; }
  const std::optional<double>& previousObservationUptime() const { return previousObservationUptime_; }
  const std::optional<std::string>& previousBoot() const { return previousBoot_; }
  bool permit() const { return permit_; }
  const std::optional<double>& clockValidityDeadline() const { return clockValidityDeadline_; }

  // The model exported under the policy.
  Persisted persisted() const;

  // Scores on a trusted day inside the window; none otherwise. Advances the
  // clock, or ends its trust when it gives no day.
  Snapshot snapshot(double wall, double uptime, std::string_view boot);
  // Moves the model into the new window and takes the clock; an older
  // reference day fails with invalidRecord. Unchanged on any failure.
  void acceptAuthenticated(const RecentLearningPolicy& policy, RecentLearningClock clock,
                           std::optional<double> validUntilUptime);
  // Forgets the previous observation, so the next one starts a new chain.
  void forgetPreviousObservation();
  // The previous observation when it had a trusted day.
  std::optional<Chain> chain() const;
  // Takes up the chain an earlier coordinator of the same learning left,
  // when this one may date, has no previous observation of its own and the
  // chain was made under the same reference day. Whether the next growth is
  // dated is still decided by `observe`.
  void resumeChain(const Chain& chain);
  // Withdraws the permission to date: no clock and no previous observation.
  // The validity deadline stays.
  void dropClock();
  // Learning archive bytes as undated cumulative history, under the policy.
  void mergeLegacy(ByteView learningArchive) { model_.mergeLegacy(learningArchive, policy_); }
  // A recency archive of the group, under the policy.
  void merge(ByteView recencyArchive) { model_.merge(recencyArchive, policy_); }
  void upgradeCapacity(const LearningCapacityProfile& capacityProfile) {
    model_.upgradeCapacity(capacityProfile, policy_);
  }
  // Folds the growth from `before` to `after` in for `replica`. Throws
  // Failure<SnapshotStoreError>(busy) when `validating` says no between
  // steps, and the model's errors; the previous observation is only
  // remembered on full success.
  void observe(const RimeLearningCheckpoint& before, const RimeLearningCheckpoint& after, std::string_view replica,
               double wall, double uptime, std::string_view boot, bool canDate, const Validating& validating);

  // Lets an item rise past a neighbour only when it scores more than 0.025
  // higher, never more than two places from where it started; equal scores
  // keep their order. Scores are clamped to 0…0.999 (not-a-number is 0).
  template <typename Item>
  static std::vector<Item> ordered(std::vector<Item> items, const std::function<double(const Item&)>& score);

 private:
  static constexpr double maximumScore = 0.999;
  static constexpr double moveThreshold = 0.025;
  static constexpr std::ptrdiff_t maximumShift = 2;

  std::optional<std::int64_t> trustedDay(double wall, double uptime, std::string_view boot);

  RecentLearningModel model_;
  RecentLearningPolicy policy_;
  std::optional<RecentLearningClock> clock_;
  std::optional<std::int64_t> previousObservationDay_;
  std::optional<double> previousObservationUptime_;
  std::optional<std::string> previousBoot_;
  bool permit_ = false;
  std::optional<double> clockValidityDeadline_;
};

inline constexpr json::Kept RecencyCoordinator::Persisted::readMembers[3] = {
    {"archive"}, {"referenceDay"}, {"windowDays"}};

template <typename Item>
std::vector<Item> RecencyCoordinator::ordered(std::vector<Item> items,
                                              const std::function<double(const Item&)>& score) {
  struct Working {
    std::ptrdiff_t start;
    double score;
  };
  std::vector<Working> working;
  working.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    double s = score(items[i]);
    if (std::isnan(s) || s < 0) s = 0;
    if (s > maximumScore) s = maximumScore;
    working.push_back({static_cast<std::ptrdiff_t>(i), s});
  }
  for (std::ptrdiff_t i = 1; i < static_cast<std::ptrdiff_t>(working.size()); ++i) {
    auto at = std::find_if(working.begin(), working.end(), [i](const Working& w) { return w.start == i; });
    for (std::ptrdiff_t j = at - working.begin(); j > 0; --j) {
      const Working& cur = working[static_cast<std::size_t>(j)];
      const Working& prev = working[static_cast<std::size_t>(j - 1)];
      if (!(cur.score - prev.score > moveThreshold)) break;
      if (std::abs(cur.start - (j - 1)) > maximumShift || std::abs(prev.start - j) > maximumShift) break;
      std::swap(working[static_cast<std::size_t>(j)], working[static_cast<std::size_t>(j - 1)]);
    }
  }
  std::vector<Item> result;
  result.reserve(items.size());
  for (const Working& w : working) result.push_back(std::move(items[static_cast<std::size_t>(w.start)]));
  return result;
}

}  // namespace quillix
