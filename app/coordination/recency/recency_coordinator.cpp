#include "app/coordination/recency/recency_coordinator.h"

#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {

namespace {

const RecentLearningPolicy initialPolicy(RecentLearningPolicy::smallestReferenceDay,
                                         RecentLearningPolicy::largestWindowDays);

void requireStillValid(const RecencyCoordinator::Validating& validating) {
  if (!validating()) fail(SnapshotStoreError::busy);
}

std::uint64_t countFor(const LearningEntry& word, std::string_view replica) {
  auto found = word.counts.find(std::string(replica));
  return found == word.counts.end() ? 0 : found->second;
}

}  // namespace

json::Value RecencyCoordinator::Persisted::toJson() const {
  return {{"archive", encoding::base64(archive)}, {"referenceDay", referenceDay}, {"windowDays", windowDays}};
}

RecencyCoordinator::Persisted RecencyCoordinator::Persisted::fromJson(const json::Value& value) {
  json::asObject(value);
  return {json::read<Bytes>(value, "archive"), json::read<std::int64_t>(value, "referenceDay"),
          json::read<std::int64_t>(value, "windowDays")};
}

RecencyCoordinator::RecencyCoordinator(const std::optional<Persisted>& persisted,
                                       const LearningCapacityProfile& capacityProfile)
    : model_(capacityProfile), policy_(initialPolicy) {
  if (!persisted) return;
  policy_ = RecentLearningPolicy(persisted->referenceDay, persisted->windowDays);
  model_ = RecentLearningModel(persisted->archive, policy_);
}

RecencyCoordinator::Persisted RecencyCoordinator::persisted() const {
  return {model_.exported(policy_), policy_.referenceDay(), policy_.windowDays()};
}

std::optional<std::int64_t> RecencyCoordinator::trustedDay(double wall, double uptime, std::string_view boot) {
  if (!permit_ || !clock_) return std::nullopt;
  return clock_->day(wall, uptime, boot);
}

RecencyCoordinator::Snapshot RecencyCoordinator::snapshot(double wall, double uptime, std::string_view boot) {
  const std::optional<std::int64_t> day = trustedDay(wall, uptime, boot);
  Snapshot snapshot;
  snapshot.authenticated = day && policy_.accepts(*day);
  snapshot.expiresUptime = clockValidityDeadline_.value_or(uptime);
  if (!snapshot.authenticated) return snapshot;
  for (const auto& [id, entry] : model_.entries()) {
    try {
      if (std::optional<RecentLearningScore> score = model_.score(id, policy_)) {
        snapshot.scores[id] = score->historical + score->recent;
      }
    } catch (const Failure<InputDataError>&) {
      // A word whose stored entry cannot be scored is left out.
    }
  }
  return snapshot;
}

void RecencyCoordinator::acceptAuthenticated(const RecentLearningPolicy& policy, RecentLearningClock clock,
                                             std::optional<double> validUntilUptime) {
  if (policy.referenceDay() < policy_.referenceDay()) fail(InputDataError::invalidRecord);
  RecentLearningModel moved(model_.capacityProfile());
  moved.merge(model_.exported(policy_), policy);
  const bool restartChain = !permit_ || policy.referenceDay() != policy_.referenceDay();
  model_ = std::move(moved);
  policy_ = policy;
  clock_ = std::move(clock);
  clockValidityDeadline_ = validUntilUptime;
  permit_ = true;
  if (restartChain) forgetPreviousObservation();
}

void RecencyCoordinator::forgetPreviousObservation() {
  previousObservationDay_.reset();
  previousObservationUptime_.reset();
  previousBoot_.reset();
}

std::optional<RecencyCoordinator::Chain> RecencyCoordinator::chain() const {
  if (!previousObservationDay_ || !previousObservationUptime_ || !previousBoot_) return std::nullopt;
  return Chain{policy_.referenceDay(), *previousObservationDay_, *previousObservationUptime_, *previousBoot_};
}

void RecencyCoordinator::resumeChain(const Chain& chain) {
  if (!permit_ || previousObservationDay_ || chain.referenceDay != policy_.referenceDay()) return;
  previousObservationDay_ = chain.day;
  previousObservationUptime_ = chain.uptime;
  previousBoot_ = chain.boot;
}

void RecencyCoordinator::dropClock() {
  clock_.reset();
  permit_ = false;
  forgetPreviousObservation();
}

void RecencyCoordinator::observe(const RimeLearningCheckpoint& before, const RimeLearningCheckpoint& after,
                                 std::string_view replica, double wall, double uptime, std::string_view boot,
                                 bool canDate, const Validating& validating) {
  const std::optional<std::int64_t> day = canDate ? trustedDay(wall, uptime, boot) : std::nullopt;
  const bool chained = day && previousObservationDay_ == day && previousBoot_ && *previousBoot_ == boot &&
                       previousObservationUptime_ && *previousObservationUptime_ <= uptime;
  const std::optional<std::int64_t> datingDay = chained ? day : std::nullopt;

  std::vector<RecentLearningDelta> deltas;
  for (const auto& [id, word] : after.model().entries()) {
    std::uint64_t baseline = 0;
    const auto earlier = before.model().entries().find(id);
    if (earlier != before.model().entries().end() && earlier->second.generation == word.generation) {
      baseline = countFor(earlier->second, replica);
    }
    const RecentLearningEntry* held = model_.find(id);
    const bool sameGeneration = held == nullptr || held->word.generation == word.generation;
    if (held != nullptr && sameGeneration && held->word.counts.contains(std::string(replica))) {
      baseline = std::max(baseline, countFor(held->word, replica));
    }
    const std::uint64_t count = countFor(word, replica);
    if (sameGeneration && word.counts.contains(std::string(replica)) && count > baseline) {
      deltas.push_back({word.reading, word.text, std::string(replica), count - baseline, datingDay});
    }
  }

  requireStillValid(validating);
  model_.mergeLegacy(before.model().exported(), policy_);
  requireStillValid(validating);
  model_.recordLocalDeltas(deltas, policy_);
  requireStillValid(validating);
  model_.mergeLegacy(after.model().exported(), policy_);
  requireStillValid(validating);

  previousObservationDay_ = day;
  if (day) {
    previousObservationUptime_ = uptime;
    previousBoot_ = std::string(boot);
  } else {
    previousObservationUptime_.reset();
    previousBoot_.reset();
  }
}

}  // namespace quillix
