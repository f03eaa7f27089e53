#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/json/json.h"

namespace quillix {

// The vocabulary of the input method's runtime diagnostics, and the one
// diagnostic that is written: the slow-operation log.
struct KeyboardRuntimeDiagnostics {
  // Phases of the input method's life. The raw value is the case name.
  enum class Phase {
    loadViewBegin,
    loadViewEnd,
    viewLoadBegin,
    engineCreateBegin,
    engineCreateEnd,
    viewLoadEnd,
    viewWillAppear,
    viewDidAppear,
    viewWillDisappear,
    viewDidDisappear,
    nativeStart,
    nativeResourcesReady,
    nativeLocalStateReady,
    nativeInitializeBegin,
    nativeInitializeEnd,
    nativeSessionBegin,
    nativeSessionEnd,
    nativeLanguageBegin,
    nativeLanguageEnd,
    nativeJournalReady,
    nativeStartEnd,
    checkpointScheduled,
    checkpointPreflight,
    checkpointPreflightEnd,
    checkpointBegin,
    checkpointEnd,
    checkpointFailed,
    checkpointSkipped,
    sharedPublishSkipped,
    sharedPublished,
    sharedPublishFailed,
    checkpointNativeExported,
    checkpointObservationReady,
    checkpointPersisted,
    checkpointPublishParts,
    candidateBatchSlow,
    nativeBatchSlow,
    clipboardReadSlow,
    clipboardWriteSlow,
    hostContextSlow,
    checkpointSlow,
  };

  // Names of measured values. The raw value is the case name.
  enum class Metric {
    ready,
    elapsedMilliseconds,
    persistedBytes,
    skippedWriteBytes,
    nativeImports,
    nativeResets,
    completed,
    skipped,
    sourceCount,
    owner,
    nativeSessionCount,
    failureStage,
    failureClass,
    validationReasons,
    fullAccess,
    learningSharing,
    privacyEpochPresent,
    publisherAvailable,
    publishedBytes,
    queueWaitMilliseconds,
    preflightMilliseconds,
    nativeMilliseconds,
    ioMilliseconds,
    publishMilliseconds,
    observationMilliseconds,
    persistMilliseconds,
    sharedPublishMilliseconds,
    cloudPublishMilliseconds,
    recencyPublishMilliseconds,
  };

  static constexpr std::size_t kPhaseCount = 41;
  static constexpr std::size_t kMetricCount = 29;

  static std::string_view rawValue(Phase phase);
  static std::string_view rawValue(Metric metric);
  // Nothing for a text that names no case (names are case-sensitive).
  static std::optional<Phase> phase(std::string_view rawValue);
  static std::optional<Metric> metric(std::string_view rawValue);
  // Every phase and every metric, in case order.
  static std::span<const Phase> allPhases();
  static std::span<const Metric> allMetrics();

  // Reports an operation that has just ended and began at `startedUptime`
  // (seconds of `Clock::uptime()`); written to the slow-operation log when
  // it took 32 ms or more, at most once per phase every 5 s. Never fails.
  static void recordSlow(Phase phase, double startedUptime);
};

// A phase is coded in JSON as its raw value; any other JSON fails to decode
// with the reader errors of the JSON layer.
void to_json(json::Value& value, KeyboardRuntimeDiagnostics::Phase phase);
void from_json(const json::Value& value, KeyboardRuntimeDiagnostics::Phase& phase);

}  // namespace quillix
