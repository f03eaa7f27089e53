#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "kit/archive/records/activity_json_value.h"
#include "kit/archive/records/activity_vocabulary.h"
#include "kit/archive/records/record_keys.h"

namespace quillix {

// The record of one decision of the composition engine: a stage, its
// candidates, the chosen one and hashes of what decided. Every rule it
// breaks fails with `ActivityError::invalidEvent`.
class ActivityInputDecisionDiagnostic {
 public:
  static constexpr std::string_view extensionKey = decisionRecordKey;
  static inline const std::set<std::string, std::less<>> stages = {
      "input", "candidates", "press", "release", "selection", "commit", "cancel", "feedback", "error", "marked_text",
  };
  static inline const std::set<std::string, std::less<>> sources = {
      "exact", "public", "personal", "cloud", "correction", "semantic", "literal", "unknown",
  };

  // `details` with the seven required members set from the arguments, checked.
  ActivityInputDecisionDiagnostic(const std::string& compositionID, std::int64_t revision,
                                  const std::string& stateID, const std::string& stage,
                                  const std::string& clockDomain, std::int64_t monotonicUS,
                                  ActivityJSONValue::Object details);

  const ActivityJSONValue::Object& fields() const { return fields_; }
  ActivityJSONValue extensionValue() const { return fields_; }

  // The rules of a decision body.
  static void validate(const ActivityJSONValue::Object& body);
  // The rules that tie diagnostic and decision extensions to the event
  // that carries them.
  static void validateEnvelope(std::string_view provider, ActivityEventType eventType,
                               const std::optional<std::string>& sourceKind, ActivityCommitConfirmation confirmation,
                               const std::optional<ActivityJSONValue::Object>& extensions);

 private:
  ActivityJSONValue::Object fields_;
};

}  // namespace quillix
