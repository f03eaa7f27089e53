// Learning refresh: the context a preparation is valid in, the check that an
// earlier preparation still describes this engine, the preparation on the
// learning queue, and the adoption of learned words at an idle moment.
#include <cmath>

#include "app/coordination/refresh/learning_refresh_reader.h"
#include "app/engine/native_engine.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/serial_queue.h"

namespace quillix {
namespace {

constexpr std::uint64_t secondsPerDay = 86'400;

const char* flag(bool value) { return value ? "true" : "false"; }

std::string publisherPart(const std::optional<SnapshotPublisher>& publish) {
  if (!publish) return "local";
  switch (publish->kind()) {
    case SnapshotPublisher::Kind::containingApp:
      return "app";
    case SnapshotPublisher::Kind::containingAppLocal:
      return "app-local";
    case SnapshotPublisher::Kind::keyboard:
      break;
  }
  return std::string("keyboard-") + flag(publish->fullAccess()) + "-" + flag(publish->remote());
}

std::optional<double> numberOf(const defaults::Defaults& suite, std::string_view key) {
  const auto value = suite.object(key);
  if (!value) return std::nullopt;
  if (const auto* integer = value->as<std::int64_t>()) return static_cast<double>(*integer);
  if (const auto* number = value->as<double>()) return *number;
  return std::nullopt;
}

// A whole number from 0 to 2^64 - 1; anything else reads 0.
std::uint64_t unsignedOf(const defaults::Defaults& suite, std::string_view key) {
  const auto value = suite.object(key);
  if (!value) return 0;
  if (const auto* integer = value->as<std::int64_t>()) return *integer < 0 ? 0 : static_cast<std::uint64_t>(*integer);
  if (const auto* number = value->as<double>())
    if (*number >= 0 && *number == std::floor(*number) && *number < 18'446'744'073'709'551'616.0)
      return static_cast<std::uint64_t>(*number);
  return 0;
}

// What the shared suite says about learning leaving this device, read afresh.
std::string sharingPart(double now) {
  const auto suite = defaults::Defaults::appGroup();
  const auto expiry = numberOf(suite, "mobile-group-expiry");
  const bool leased = expiry && *expiry > 0;
  return std::string(flag(suite.boolean("learning-sharing-enabled").value_or(false))) + "|" +
         suite.text("privacy-departed-reason").value_or("") + "|leased:" + flag(leased) +
         "|expired:" + flag(leased && now >= *expiry) + "|cloud:" +
         flag(suite.boolean("cloud-learning-enabled").value_or(false)) + "|" +
         suite.text("cloud-learning-group").value_or("") + "|" +
         std::to_string(unsignedOf(suite, "cloud-learning-epoch"));
}

}  // namespace

// One queue of the process serves every engine: a checkpoint keeps using it
// after its engine is gone, so it must outlive them all.
dispatch::SerialQueue& NativeEngine::learningRefreshQueue() {
  static dispatch::SerialQueue queue(dispatch::queueLabel(".learning-preflight"));
  return queue;
}

const Clock& NativeEngine::clock() const { return services_.clock ? *services_.clock : Clock::system(); }

std::string NativeEngine::learningRefreshContext(const std::optional<SnapshotPublisher>& publish) const {
  const auto& clock = this->clock();
  const std::string sharing = options_.storageBase ? "isolated" : sharingPart(clock.wallTime());
  return composition_.personalEpoch + "|" + publisherPart(publish) + "|" + flag(composition_.privacyMode) + "|" +
         std::to_string(clock.now() / secondsPerDay) + "|" + sharing;
}

bool NativeEngine::learningRefreshIdentityIsCurrent(const LearningRefreshPreparation& preparation,
                                                    const std::optional<SnapshotPublisher>& publish) const {
  const auto& request = preparation.request;
  return runtimeReady() && composition_.personalEpoch == startRecord().initializedEpoch && request.owner == learningRefreshOwner_ &&
         request.generation == learningCheckpointGate_.mutation && request.context == learningRefreshContext(publish) &&
         composition_.personalEpoch == currentPersonalEpoch();
}

LearningRefreshRequest NativeEngine::learningRefreshRequest(const std::optional<SnapshotPublisher>& publish) const {
  LearningRefreshRequest request;
  request.owner = learningRefreshOwner_;
  request.generation = learningCheckpointGate_.mutation;
  request.validationGeneration = learningCheckpointGate_.validationGeneration;
  request.context = learningRefreshContext(publish);
  if (words_.coordinator()) request.sources = words_.coordinator()->learningRefreshSources();
  return request;
}

bool NativeEngine::preparationStillValid(const LearningRefreshPreparation& preparation) const {
  return preparation.request.validationGeneration == learningCheckpointGate_.validationGeneration &&
         (!preparation.validUntilUptime || *preparation.validUntilUptime >= uptime()) &&
         (!preparation.stamps || LearningRefreshReader::unchangedFiles(preparation));
}

void NativeEngine::prepareLearningRefresh(const std::optional<SnapshotPublisher>& publish,
                                          std::function<bool()> maintenancePermitted,
                                          std::function<void(LearningRefreshPreparation)> completion) {
  if (!maintenancePermitted) maintenancePermitted = [] { return true; };
  auto request = learningRefreshRequest(publish);
  const Clock* clock = &this->clock();
  learningRefreshQueue().async([weak = weak_from_this(), post = services_.postToMain, clock, request = std::move(request),
                                permitted = std::move(maintenancePermitted), completion = std::move(completion)] {
    auto pending = LearningRefreshPreparation::unknown(request);
    auto evaluated = permitted() ? LearningRefreshReader::evaluate(request, *clock) : pending;
    post([weak, permitted, completion, pending = std::move(pending), evaluated = std::move(evaluated)] {
      if (!weak.lock()) return;
      completion(permitted() ? evaluated : pending);
    });
  });
}

bool NativeEngine::idle() const {
  return runtimeReady() && composition_.personalEpoch == startRecord().initializedEpoch && bridge_.rawInput(composition_.session).empty() &&
         preedit().empty();
}

void NativeEngine::adoptPendingLearningMetadataIfIdle() {
  if (!pendingLearningMetadata_) return;
  if (pendingLearningMetadata_->epoch != composition_.personalEpoch || pendingLearningMetadata_->epoch != currentPersonalEpoch()) {
    pendingLearningMetadata_.reset();
    return;
  }
  if (!idle()) return;
  words_.adoptManagedEntries(std::move(pendingLearningMetadata_->entries));
  pendingLearningMetadata_.reset();
}

}  // namespace quillix
