#include "kit/archive/records/activity_event.h"

#include <algorithm>
#include <cmath>

#include "kit/archive/activity_error.h"
#include "kit/archive/records/activity_input_decision_diagnostic.h"
#include "kit/archive/records/internet_date.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "platform/json/json_stream_read.h"

namespace quillix {
namespace {

void require(bool condition) {
  if (!condition) fail(ActivityError::invalidEvent);
}

bool withinOptionalBound(const std::optional<std::string>& text) {
  return !text || text->size() <= ActivityEvent::maxOptionalStringBytes;
}

void put(json::Value& object, const char* key, const std::optional<std::string>& text) {
  if (text) object[key] = *text;
}

// An optional member: null reads as absent.
template <typename T, typename Read>
void readOptional(json::Reader& reader, std::optional<T>& slot, Read read) {
  if (reader.peek() == json::Reader::Kind::null) {
    reader.null();
    return;
  }
  slot = read();
}

void readOptionalString(json::Reader& reader, std::optional<std::string>& slot) {
  readOptional(reader, slot, [&] { return json::next<std::string>(reader); });
}

template <typename Enum>
Enum readRaw(json::Reader& reader, std::optional<Enum> (*fromRaw)(std::string_view)) {
  const auto value = fromRaw(json::next<std::string>(reader));
  if (!value) fail(json::JsonError::invalidValue);
  return *value;
}

}  // namespace

bool ActivityEvent::validProvider(std::string_view identifier) {
  if (identifier.empty() || identifier.size() > 96) return false;
  return std::all_of(identifier.begin(), identifier.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

ActivityEvent::ActivityEvent(const ActivityEventDraft& draft, const encoding::Uuid& group,
                             const encoding::Uuid& device, const encoding::Uuid& installation,
                             std::uint64_t sequence, std::uint64_t consent) {
  require(validProvider(draft.providerID));
  require(draft.text.size() <= maxTextBytes);
  // A finite instant that a four-digit year can still write.
  const auto observedAt = internetDateText(draft.observedAt);
  require(observedAt.has_value());
  require(draft.links.size() <= maxLinks);
  require(draft.eventType != ActivityEventType::coverageGap || draft.text.empty());
  for (const auto* text : {&draft.inputSession, &draft.editorEpoch, &draft.spanID, &draft.sourceKind,
                           &draft.sourceApp, &draft.documentID, &draft.observationID}) {
    require(withinOptionalBound(*text));
  }
  ActivityInputDecisionDiagnostic::validateEnvelope(draft.providerID, draft.eventType, draft.sourceKind,
                                                    draft.commitConfirmation, draft.extensions);

  eventID_ = encoding::Uuid::random();
  deviceGroup_ = group;
  deviceID_ = device;
  installationID_ = installation;
  deviceSeq_ = sequence;
  providerID_ = draft.providerID;
  eventType_ = draft.eventType;
  observedAt_ = *observedAt;
  timezoneID_ = draft.timeZone.identifier();
  // Integer division truncates toward zero, as the offset in minutes must.
  utcOffsetMinutes_ = draft.timeZone.offsetSeconds(draft.observedAt) / 60;
  inputSession_ = draft.inputSession;
  editorEpoch_ = draft.editorEpoch;
  spanID_ = draft.spanID;
  editOp_ = draft.editOperation;
  sourceKind_ = draft.sourceKind;
  sourceApp_ = draft.sourceApp;
  documentID_ = draft.documentID;
  content_.text = draft.text;
  deliveryState_ = "draft_unknown";
  commitConfirmation_ = draft.commitConfirmation;
  consentVersion_ = consent;
  sensitivity_ = "personal";
  links_ = draft.links;
  timeQuality_ = "device_clock_unverified";
  extensions_ = draft.extensions;

  if (encoded().size() > maxEncodedBytes) fail(ActivityError::eventTooLarge);
}

std::string ActivityEvent::encoded() const {
  json::Value links = json::Value::array();
  for (const auto& link : links_) links.push_back(link.toJson());
  json::Value object = {
      {"schema_version", schemaVersion_},
      {"event_id", eventID_.text()},
      {"device_group", deviceGroup_.text()},
      {"device_id", deviceID_.text()},
      {"installation_id", installationID_.text()},
      {"device_seq", deviceSeq_},
      {"provider_id", providerID_},
      {"event_type", rawValue(eventType_)},
      {"observed_at", observedAt_},
      {"timezone_id", timezoneID_},
      {"utc_offset_minutes", utcOffsetMinutes_},
      {"content", {{"text", content_.text}}},
      {"delivery_state", deliveryState_},
      {"commit_confirmation", rawValue(commitConfirmation_)},
      {"consent_version", consentVersion_},
      {"sensitivity", sensitivity_},
      {"links", std::move(links)},
      {"time_quality", timeQuality_},
  };
  put(object, "input_session", inputSession_);
  put(object, "editor_epoch", editorEpoch_);
  put(object, "span_id", spanID_);
  if (editOp_) object["edit_op"] = editOp_->toJson();
  put(object, "source_kind", sourceKind_);
  put(object, "source_app", sourceApp_);
  put(object, "document_id", documentID_);
  if (extensions_) object["extensions"] = toJson(*extensions_);
  return json::write(object);
}

ActivityEvent ActivityEvent::read(json::Reader& reader) {
  ActivityEvent event;
  const auto readContent = [&] {
    json::Field fields[] = {{"text", [&] { event.content_.text = json::next<std::string>(reader); }, {}}};
    json::readFields(reader, fields);
    fields[0].member.require();
  };
  const auto readLinks = [&] {
    json::readArray(reader, [&] { event.links_.push_back(ActivityJSONValue::read(reader)); });
  };
  json::Field fields[] = {
      {"schema_version", [&] { event.schemaVersion_ = json::next<std::int64_t>(reader); }, {}},
      {"event_id", [&] { event.eventID_ = json::next<encoding::Uuid>(reader); }, {}},
      {"device_group", [&] { event.deviceGroup_ = json::next<encoding::Uuid>(reader); }, {}},
      {"device_id", [&] { event.deviceID_ = json::next<encoding::Uuid>(reader); }, {}},
      {"installation_id", [&] { event.installationID_ = json::next<encoding::Uuid>(reader); }, {}},
      {"device_seq", [&] { event.deviceSeq_ = json::next<std::uint64_t>(reader); }, {}},
      {"provider_id", [&] { event.providerID_ = json::next<std::string>(reader); }, {}},
      {"event_type", [&] { event.eventType_ = readRaw(reader, activityEventTypeFromRaw); }, {}},
      {"observed_at", [&] { event.observedAt_ = json::next<std::string>(reader); }, {}},
      {"timezone_id", [&] { event.timezoneID_ = json::next<std::string>(reader); }, {}},
      {"utc_offset_minutes", [&] { event.utcOffsetMinutes_ = json::next<std::int64_t>(reader); }, {}},
      {"content", readContent, {}},
      {"delivery_state", [&] { event.deliveryState_ = json::next<std::string>(reader); }, {}},
      {"commit_confirmation",
       [&] { event.commitConfirmation_ = readRaw(reader, activityCommitConfirmationFromRaw); },
       {}},
      {"consent_version", [&] { event.consentVersion_ = json::next<std::uint64_t>(reader); }, {}},
      {"sensitivity", [&] { event.sensitivity_ = json::next<std::string>(reader); }, {}},
      {"links", readLinks, {}},
      {"time_quality", [&] { event.timeQuality_ = json::next<std::string>(reader); }, {}},
      {"input_session", [&] { readOptionalString(reader, event.inputSession_); }, {}},
      {"editor_epoch", [&] { readOptionalString(reader, event.editorEpoch_); }, {}},
      {"span_id", [&] { readOptionalString(reader, event.spanID_); }, {}},
      {"edit_op", [&] { readOptional(reader, event.editOp_, [&] { return ActivityJSONValue::read(reader); }); }, {}},
      {"source_kind", [&] { readOptionalString(reader, event.sourceKind_); }, {}},
      {"source_app", [&] { readOptionalString(reader, event.sourceApp_); }, {}},
      {"document_id", [&] { readOptionalString(reader, event.documentID_); }, {}},
      {"extensions",
       [&] { readOptional(reader, event.extensions_, [&] { return ActivityJSONValue::readObject(reader); }); },
       {}},
  };
  constexpr std::size_t alwaysPresent = 18;
  json::readFields(reader, fields);
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i < alwaysPresent) {
      fields[i].member.require();
    } else {
      fields[i].member.take();
    }
  }
  return event;
}

ActivityEvent ActivityEvent::decoded(std::string_view text) {
  return json::decodeStrictly(text, [](json::Reader& reader) { return read(reader); });
}

}  // namespace quillix
