#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/archive/records/activity_event_draft.h"
#include "kit/archive/records/activity_json_value.h"
#include "kit/archive/records/activity_vocabulary.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json_reader.h"

namespace quillix {

// One archive event as the queue stores it and the server receives it.
class ActivityEvent {
 public:
  struct Content {
    std::string text;
    friend bool operator==(const Content&, const Content&) = default;
  };

  static constexpr std::size_t maxTextBytes = 262'144;
  static constexpr std::size_t maxEncodedBytes = 262'144;
  static constexpr std::size_t maxLinks = 128;
  static constexpr std::size_t maxOptionalStringBytes = 1'024;

  // Checks the draft and fills the record with a fresh random event
  // identifier. Fails with `invalidEvent` for a draft that breaks a rule,
  // or `eventTooLarge` when the encoded record is over its limit.
  ActivityEvent(const ActivityEventDraft& draft, const encoding::Uuid& group, const encoding::Uuid& device,
                const encoding::Uuid& installation, std::uint64_t sequence, std::uint64_t consent);

  // 1 to 96 bytes, each an ASCII letter, digit, "-", "." or "_".
  static bool validProvider(std::string_view identifier);

  // Compact JSON, keys sorted at every depth, "/" not escaped, absent
  // fields left out.
  std::string encoded() const;
  // Types are checked, nothing else: a record reads back as it was written.
  static ActivityEvent read(json::Reader& reader);
  static ActivityEvent decoded(std::string_view text);

  std::int64_t schemaVersion() const { return schemaVersion_; }
  const encoding::Uuid& eventID() const { return eventID_; }
  const encoding::Uuid& deviceGroup() const { return deviceGroup_; }
  const encoding::Uuid& deviceID() const { return deviceID_; }
  const encoding::Uuid& installationID() const { return installationID_; }
  std::uint64_t deviceSeq() const { return deviceSeq_; }
  const std::string& providerID() const { return providerID_; }
  ActivityEventType eventType() const { return eventType_; }
  const std::string& observedAt() const { return observedAt_; }
  const std::string& timezoneID() const { return timezoneID_; }
  std::int64_t utcOffsetMinutes() const { return utcOffsetMinutes_; }
  const std::optional<std::string>& inputSession() const { return inputSession_; }
  const std::optional<std::string>& editorEpoch() const { return editorEpoch_; }
  const std::optional<std::string>& spanID() const { return spanID_; }
  const std::optional<ActivityJSONValue>& editOp() const { return editOp_; }
  const std::optional<std::string>& sourceKind() const { return sourceKind_; }
  const std::optional<std::string>& sourceApp() const { return sourceApp_; }
  const std::optional<std::string>& documentID() const { return documentID_; }
  const Content& content() const { return content_; }
  const std::string& deliveryState() const { return deliveryState_; }
  ActivityCommitConfirmation commitConfirmation() const { return commitConfirmation_; }
  std::uint64_t consentVersion() const { return consentVersion_; }
  const std::string& sensitivity() const { return sensitivity_; }
  const std::vector<ActivityJSONValue>& links() const { return links_; }
  const std::string& timeQuality() const { return timeQuality_; }
  const std::optional<ActivityJSONValue::Object>& extensions() const { return extensions_; }

  friend bool operator==(const ActivityEvent&, const ActivityEvent&) = default;

 private:
  ActivityEvent() = default;

  std::int64_t schemaVersion_ = 1;
  encoding::Uuid eventID_;
  encoding::Uuid deviceGroup_;
  encoding::Uuid deviceID_;
  encoding::Uuid installationID_;
  std::uint64_t deviceSeq_ = 0;
  std::string providerID_;
  ActivityEventType eventType_ = ActivityEventType::inputCommit;
  std::string observedAt_;
  std::string timezoneID_;
  std::int64_t utcOffsetMinutes_ = 0;
  std::optional<std::string> inputSession_;
  std::optional<std::string> editorEpoch_;
  std::optional<std::string> spanID_;
  std::optional<ActivityJSONValue> editOp_;
  std::optional<std::string> sourceKind_;
  std::optional<std::string> sourceApp_;
  std::optional<std::string> documentID_;
  Content content_;
  std::string deliveryState_;
  ActivityCommitConfirmation commitConfirmation_ = ActivityCommitConfirmation::unknown;
  std::uint64_t consentVersion_ = 0;
  std::string sensitivity_;
  std::vector<ActivityJSONValue> links_;
  std::string timeQuality_;
  std::optional<ActivityJSONValue::Object> extensions_;
};

}  // namespace quillix
