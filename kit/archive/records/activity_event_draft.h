#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/archive/records/activity_json_value.h"
#include "kit/archive/records/activity_vocabulary.h"
#include "platform/clock/time_zone.h"

namespace quillix {

// What a caller saw, before the queue turns it into an event.
struct ActivityEventDraft {
  ActivityEventDraft(std::string providerID, ActivityEventType eventType, std::string text, double observedAt,
                     TimeZone timeZone, std::optional<std::string> inputSession,
                     std::optional<std::string> editorEpoch, std::optional<std::string> spanID,
                     std::optional<ActivityJSONValue> editOperation, std::optional<std::string> sourceKind,
                     std::optional<std::string> sourceApp, std::optional<std::string> documentID,
                     ActivityCommitConfirmation commitConfirmation, std::vector<ActivityJSONValue> links,
                     std::optional<ActivityJSONValue::Object> extensions, std::optional<std::string> observationID)
      : providerID(std::move(providerID)),
        eventType(eventType),
        text(std::move(text)),
        observedAt(observedAt),
        timeZone(std::move(timeZone)),
        inputSession(std::move(inputSession)),
        editorEpoch(std::move(editorEpoch)),
        spanID(std::move(spanID)),
        editOperation(std::move(editOperation)),
        sourceKind(std::move(sourceKind)),
        sourceApp(std::move(sourceApp)),
        documentID(std::move(documentID)),
        commitConfirmation(commitConfirmation),
        links(std::move(links)),
        extensions(std::move(extensions)),
        observationID(std::move(observationID)) {}

  std::string providerID;
  ActivityEventType eventType;
  std::string text;
  // Unix seconds.
  double observedAt;
  TimeZone timeZone;
  std::optional<std::string> inputSession;
  std::optional<std::string> editorEpoch;
  std::optional<std::string> spanID;
  std::optional<ActivityJSONValue> editOperation;
  std::optional<std::string> sourceKind;
  std::optional<std::string> sourceApp;
  std::optional<std::string> documentID;
  ActivityCommitConfirmation commitConfirmation;
  std::vector<ActivityJSONValue> links;
  std::optional<ActivityJSONValue::Object> extensions;
  // Lets the queue refuse a second capture of one observation; never part
  // of the event.
  std::optional<std::string> observationID;
};

}  // namespace quillix
