#include "app/services/keyboard_runtime_diagnostics.h"

#include <array>

#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

using Phase = KeyboardRuntimeDiagnostics::Phase;
using Metric = KeyboardRuntimeDiagnostics::Metric;

constexpr std::array<std::string_view, KeyboardRuntimeDiagnostics::kPhaseCount> kPhaseNames = {
    "loadViewBegin",        "loadViewEnd",           "viewLoadBegin",
    "engineCreateBegin",    "engineCreateEnd",       "viewLoadEnd",
    "viewWillAppear",       "viewDidAppear",         "viewWillDisappear",
    "viewDidDisappear",     "nativeStart",           "nativeResourcesReady",
    "nativeLocalStateReady", "nativeInitializeBegin", "nativeInitializeEnd",
    "nativeSessionBegin",   "nativeSessionEnd",      "nativeLanguageBegin",
    "nativeLanguageEnd",    "nativeJournalReady",    "nativeStartEnd",
    "checkpointScheduled",  "checkpointPreflight",   "checkpointPreflightEnd",
    "checkpointBegin",      "checkpointEnd",         "checkpointFailed",
    "checkpointSkipped",    "sharedPublishSkipped",  "sharedPublished",
    "sharedPublishFailed",  "checkpointNativeExported", "checkpointObservationReady",
    "checkpointPersisted",  "checkpointPublishParts", "candidateBatchSlow",
    "nativeBatchSlow",      "clipboardReadSlow",     "clipboardWriteSlow",
    "hostContextSlow",      "checkpointSlow",
};

constexpr std::array<std::string_view, KeyboardRuntimeDiagnostics::kMetricCount> kMetricNames = {
    "ready",
    "elapsedMilliseconds",
    "persistedBytes",
    "skippedWriteBytes",
    "nativeImports",
    "nativeResets",
    "completed",
    "skipped",
    "sourceCount",
    "owner",
    "nativeSessionCount",
    "failureStage",
    "failureClass",
    "validationReasons",
    "fullAccess",
    "learningSharing",
    "privacyEpochPresent",
    "publisherAvailable",
    "publishedBytes",
    "queueWaitMilliseconds",
    "preflightMilliseconds",
    "nativeMilliseconds",
    "ioMilliseconds",
    "publishMilliseconds",
    "observationMilliseconds",
    "persistMilliseconds",
    "sharedPublishMilliseconds",
    "cloudPublishMilliseconds",
    "recencyPublishMilliseconds",
};

template <typename Case, std::size_t count>
constexpr std::array<Case, count> allCases() {
  std::array<Case, count> cases{};
  for (std::size_t i = 0; i < count; ++i) cases[i] = static_cast<Case>(i);
  return cases;
}

constexpr auto kPhases = allCases<Phase, KeyboardRuntimeDiagnostics::kPhaseCount>();
constexpr auto kMetrics = allCases<Metric, KeyboardRuntimeDiagnostics::kMetricCount>();

template <typename Case, std::size_t count>
std::optional<Case> caseNamed(const std::array<std::string_view, count>& names, std::string_view rawValue) {
  for (std::size_t i = 0; i < count; ++i) {
    if (names[i] == rawValue) return static_cast<Case>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view KeyboardRuntimeDiagnostics::rawValue(Phase phase) {
  return kPhaseNames.at(static_cast<std::size_t>(phase));
}

std::string_view KeyboardRuntimeDiagnostics::rawValue(Metric metric) {
  return kMetricNames.at(static_cast<std::size_t>(metric));
}

std::optional<Phase> KeyboardRuntimeDiagnostics::phase(std::string_view rawValue) {
  return caseNamed<Phase>(kPhaseNames, rawValue);
}

std::optional<Metric> KeyboardRuntimeDiagnostics::metric(std::string_view rawValue) {
  return caseNamed<Metric>(kMetricNames, rawValue);
}

std::span<const Phase> KeyboardRuntimeDiagnostics::allPhases() { return kPhases; }

std::span<const Metric> KeyboardRuntimeDiagnostics::allMetrics() { return kMetrics; }

void to_json(json::Value& value, Phase phase) { value = std::string(KeyboardRuntimeDiagnostics::rawValue(phase)); }

void from_json(const json::Value& value, Phase& phase) {
  std::optional<Phase> named = KeyboardRuntimeDiagnostics::phase(json::read<std::string>(value));
  if (!named) fail(json::JsonError::invalidValue);
  phase = *named;
}

}  // namespace quillix
