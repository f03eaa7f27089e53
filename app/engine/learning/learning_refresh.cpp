// Learning refresh: the context a preparation is valid in, the check that an
// earlier preparation still describes this engine, the preparation on the
// learning queue, and the adoption of learned words at an idle moment.
#include <cmath>

#include "app/coordination/refresh/learning_refresh_reader.h"
#include "app/engine/learning/native_checkpoint_runner.h"
#include "platform/defaults/defaults.h"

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

std::string NativeCheckpointRunner::context(const std::optional<SnapshotPublisher>& publish) const {
  const std::string sharing = isolatedStorage_ ? "isolated" : sharingPart(clock_.wallTime());
  return composition_.personalEpoch + "|" + publisherPart(publish) + "|" + flag(composition_.privacyMode) + "|" +
         std::to_string(clock_.now() / secondsPerDay) + "|" + sharing;
}

bool NativeCheckpointRunner::identityIsCurrent(const LearningRefreshPreparation& preparation,
                                               const std::optional<SnapshotPublisher>& publish) const {
  const auto& request = preparation.request;
  return host_.usable() && request.owner == owner_ && request.generation == gate_.mutation &&
         request.context == context(publish) && composition_.personalEpoch == host_.currentEpoch();
}

LearningRefreshRequest NativeCheckpointRunner::request(const std::optional<SnapshotPublisher>& publish) const {
  LearningRefreshRequest request;
  request.owner = owner_;
  request.generation = gate_.mutation;
  request.validationGeneration = gate_.validationGeneration;
  request.context = context(publish);
  if (words_.coordinator()) request.sources = words_.coordinator()->learningRefreshSources();
  return request;
}

bool NativeCheckpointRunner::stillValid(const LearningRefreshPreparation& preparation) const {
  return preparation.request.validationGeneration == gate_.validationGeneration &&
         (!preparation.validUntilUptime || *preparation.validUntilUptime >= clock_.uptime()) &&
         (!preparation.stamps || LearningRefreshReader::unchangedFiles(preparation));
}

void NativeCheckpointRunner::prepare(const std::optional<SnapshotPublisher>& publish,
                                     std::function<bool()> maintenancePermitted,
                                     std::function<void(LearningRefreshPreparation)> completion,
                                     const WhileAlive& whileAlive) {
  if (!maintenancePermitted) maintenancePermitted = [] { return true; };
  auto request = this->request(publish);
  const Clock* clock = &clock_;
  queue_.async([whileAlive, post = postToMain_, clock, request = std::move(request),
                permitted = std::move(maintenancePermitted), completion = std::move(completion)] {
    auto pending = LearningRefreshPreparation::unknown(request);
    auto evaluated = permitted() ? LearningRefreshReader::evaluate(request, *clock) : pending;
    post([whileAlive, permitted, completion, pending = std::move(pending), evaluated = std::move(evaluated)] {
      whileAlive([&] { completion(permitted() ? evaluated : pending); });
    });
  });
}

bool NativeCheckpointRunner::idle() const { return host_.usable() && host_.nothingComposed(); }

void NativeCheckpointRunner::adoptPendingMetadataIfIdle() {
  if (!pendingMetadata_) return;
  if (pendingMetadata_->epoch != composition_.personalEpoch || pendingMetadata_->epoch != host_.currentEpoch()) {
    pendingMetadata_.reset();
    return;
  }
  if (!idle()) return;
  words_.adoptManagedEntries(std::move(pendingMetadata_->entries));
  pendingMetadata_.reset();
}

}  // namespace quillix
