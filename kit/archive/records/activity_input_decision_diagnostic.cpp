#include "kit/archive/records/activity_input_decision_diagnostic.h"

#include <algorithm>
#include <array>
#include <utility>

#include "kit/archive/activity_error.h"
#include "kit/archive/records/activity_input_diagnostic.h"

namespace quillix {
namespace {

using Object = ActivityJSONValue::Object;

constexpr std::int64_t maxSafeInteger = (std::int64_t{1} << 53) - 1;
constexpr std::size_t maxCandidates = 5;
constexpr std::size_t maxFilterReasons = 8;
constexpr std::size_t maxMarkedTextBytes = 4'096;
constexpr std::size_t maxCandidateTextBytes = 256;

constexpr std::array<std::string_view, 7> requiredKeys = {
    "version", "composition_id", "revision", "state_id", "stage", "clock_domain", "monotonic_us",
};
constexpr std::array<std::string_view, 38> bodyKeys = {
    "version",          "composition_id",      "revision",           "state_id",
    "stage",            "clock_domain",        "monotonic_us",       "snapshot_id",
    "decision_id",      "press_state_id",      "release_state_id",   "selected_candidate_id",
    "output_event_id",  "related_decision_id", "core_hash",          "resource_hash",
    "policy_hash",      "model_hash",          "total_count",        "observed_count",
    "selected_rank",    "recall_count",        "filtered_count",     "press_monotonic_us",
    "release_monotonic_us", "reason",          "model_version",      "truncated",
    "local_overlay",    "method",              "label_source",       "marked_text",
    "marked_status",    "intended_text",       "filter_reason_counts", "selected_candidate",
    "candidates",       "coverage",
};
constexpr std::array<std::string_view, 10> identifierKeys = {
    "composition_id", "state_id",         "clock_domain",          "snapshot_id",     "decision_id",
    "press_state_id", "release_state_id", "selected_candidate_id", "output_event_id", "related_decision_id",
};
constexpr std::array<std::string_view, 4> hashKeys = {"core_hash", "resource_hash", "policy_hash", "model_hash"};
constexpr std::array<std::string_view, 9> countKeys = {
    "revision",       "monotonic_us",   "total_count",        "observed_count",       "selected_rank",
    "recall_count",   "filtered_count", "press_monotonic_us", "release_monotonic_us",
};
constexpr std::array<std::string_view, 7> methods = {"touch", "mouse", "space", "number", "enter", "gesture", "unknown"};
constexpr std::array<std::string_view, 3> labelSources = {"user_confirmed", "weak_signal", "synthetic"};
constexpr std::array<std::string_view, 5> markedStatuses = {
    "not_used", "insert_requested", "host_acknowledged", "host_rejected", "unknown",
};
constexpr std::array<std::string_view, 3> coverages = {"published_subset", "visible_subset", "complete_set"};
constexpr std::array<std::string_view, 5> candidateKeys = {"candidate_id", "text", "absolute_rank", "source", "reading"};
constexpr std::array<std::string_view, 3> decisionLinkKeys = {"composition_id", "decision_id", "state_id"};
constexpr std::array<ActivityEventType, 4> linkedEventTypes = {
    ActivityEventType::inputCommit, ActivityEventType::pasteAction, ActivityEventType::textRevise,
    ActivityEventType::textRetract,
};

void require(bool condition) {
  if (!condition) fail(ActivityError::invalidEvent);
}

template <typename List, typename Value>
bool contains(const List& list, const Value& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

const ActivityJSONValue* find(const Object& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  return found == object.end() ? nullptr : &found->second;
}

bool isIdentifierToken(const ActivityJSONValue& value) {
  const auto* text = value.string();
  return text != nullptr && !text->empty() && text->size() <= 96 &&
         std::all_of(text->begin(), text->end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

bool isHash(const ActivityJSONValue& value) {
  const auto* text = value.string();
  return text != nullptr && text->size() == 64 &&
         std::all_of(text->begin(), text->end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isSafeInteger(const ActivityJSONValue& value) {
  const auto* number = value.integer();
  return number != nullptr && *number >= 0 && *number <= maxSafeInteger;
}

bool isStringWithin(const ActivityJSONValue& value, std::size_t bytes) {
  const auto* text = value.string();
  return text != nullptr && text->size() <= bytes;
}

template <typename List>
bool isStringOf(const ActivityJSONValue& value, const List& list) {
  const auto* text = value.string();
  return text != nullptr && contains(list, std::string_view(*text));
}

// Each of `keys` that the body holds passes `check`.
template <typename List, typename Check>
void requireEachPresent(const Object& body, const List& keys, Check check) {
  for (const auto key : keys) {
    if (const auto* value = find(body, key)) require(check(*value));
  }
}

// A valid candidate's identifier and rank.
std::pair<std::string, std::int64_t> checkCandidate(const ActivityJSONValue& value) {
  const auto* candidate = value.object();
  require(candidate != nullptr);
  for (const auto key : {"candidate_id", "text", "absolute_rank", "source"}) require(find(*candidate, key) != nullptr);
  for (const auto& [key, member] : *candidate) require(contains(candidateKeys, std::string_view(key)));
  const auto& id = *find(*candidate, "candidate_id");
  const auto& rank = *find(*candidate, "absolute_rank");
  require(isIdentifierToken(id));
  require(isStringWithin(*find(*candidate, "text"), maxCandidateTextBytes));
  require(isSafeInteger(rank));
  require(isStringOf(*find(*candidate, "source"), ActivityInputDecisionDiagnostic::sources));
  if (const auto* reading = find(*candidate, "reading")) require(isStringWithin(*reading, maxCandidateTextBytes));
  return {*id.string(), *rank.integer()};
}

void checkDecisionLink(const ActivityJSONValue& value) {
  const auto* link = value.object();
  require(link != nullptr && !link->empty());
  for (const auto& [key, member] : *link) {
    require(contains(decisionLinkKeys, std::string_view(key)) && isIdentifierToken(member));
  }
}

}  // namespace

ActivityInputDecisionDiagnostic::ActivityInputDecisionDiagnostic(const std::string& compositionID,
                                                                 std::int64_t revision, const std::string& stateID,
                                                                 const std::string& stage,
                                                                 const std::string& clockDomain,
                                                                 std::int64_t monotonicUS, Object details)
    : fields_(std::move(details)) {
  fields_["version"] = 1;
  fields_["composition_id"] = compositionID;
  fields_["revision"] = revision;
  fields_["state_id"] = stateID;
  fields_["stage"] = stage;
  fields_["clock_domain"] = clockDomain;
  fields_["monotonic_us"] = monotonicUS;
  validate(fields_);
}

void ActivityInputDecisionDiagnostic::validate(const Object& body) {
  for (const auto key : requiredKeys) require(find(body, key) != nullptr);
  for (const auto& [key, value] : body) require(contains(bodyKeys, std::string_view(key)));
  require(*find(body, "version") == ActivityJSONValue(1));
  require(isStringOf(*find(body, "stage"), stages));
  requireEachPresent(body, identifierKeys, isIdentifierToken);
  requireEachPresent(body, hashKeys, isHash);
  requireEachPresent(body, countKeys, isSafeInteger);
  requireEachPresent(body, std::array{"reason", "model_version"}, isIdentifierToken);
  requireEachPresent(body, std::array{"truncated", "local_overlay"},
                     [](const ActivityJSONValue& value) { return value.boolean() != nullptr; });
  requireEachPresent(body, std::array{"method"}, [](const auto& value) { return isStringOf(value, methods); });
  requireEachPresent(body, std::array{"label_source"}, [](const auto& value) { return isStringOf(value, labelSources); });
  requireEachPresent(body, std::array{"marked_text"},
                     [](const auto& value) { return isStringWithin(value, maxMarkedTextBytes); });
  requireEachPresent(body, std::array{"marked_status"},
                     [](const auto& value) { return isStringOf(value, markedStatuses); });
  if (const auto* intended = find(body, "intended_text")) {
    require(*find(body, "stage") == ActivityJSONValue("feedback") && find(body, "label_source") != nullptr);
    require(isStringWithin(*intended, maxCandidateTextBytes));
  }
  if (const auto* counts = find(body, "filter_reason_counts")) {
    const auto* object = counts->object();
    require(object != nullptr && object->size() <= maxFilterReasons);
    for (const auto& [reason, count] : *object) require(isIdentifierToken(reason) && isSafeInteger(count));
  }
  if (const auto* selected = find(body, "selected_candidate")) {
    const auto [id, rank] = checkCandidate(*selected);
    if (const auto* selectedID = find(body, "selected_candidate_id")) require(*selectedID == ActivityJSONValue(id));
    if (const auto* selectedRank = find(body, "selected_rank")) require(*selectedRank == ActivityJSONValue(rank));
  }

  const auto* total = find(body, "total_count");
  const auto* truncated = find(body, "truncated");
  const auto* coverage = find(body, "coverage");
  const auto* candidatesValue = find(body, "candidates");
  if (candidatesValue == nullptr) {
    require(total == nullptr && find(body, "observed_count") == nullptr && truncated == nullptr && coverage == nullptr);
    return;
  }
  const auto* candidates = candidatesValue->array();
  require(candidates != nullptr && candidates->size() <= maxCandidates);
  const auto count = static_cast<std::int64_t>(candidates->size());
  const auto* observed = find(body, "observed_count");
  require(observed != nullptr && *observed == ActivityJSONValue(count));
  require(coverage != nullptr && isStringOf(*coverage, coverages));
  require(truncated != nullptr && truncated->boolean() != nullptr);
  std::set<std::string> ids;
  std::set<std::int64_t> ranks;
  for (const auto& candidate : *candidates) {
    const auto [id, rank] = checkCandidate(candidate);
    require(ids.insert(id).second && ranks.insert(rank).second);
    if (total != nullptr) require(rank < *total->integer());
  }
  const bool complete = *coverage == ActivityJSONValue("complete_set");
  if (total != nullptr) {
    require(*total->integer() >= count);
    if (count < *total->integer()) require(*truncated->boolean());
    if (complete) require(count == *total->integer());
  }
  require(!(complete && *truncated->boolean()));
}

void ActivityInputDecisionDiagnostic::validateEnvelope(std::string_view provider, ActivityEventType eventType,
                                                       const std::optional<std::string>& sourceKind,
                                                       ActivityCommitConfirmation confirmation,
                                                       const std::optional<Object>& extensions) {
  if (!extensions || extensions->empty()) return;
  if (const auto* link = find(*extensions, decisionLinkRecordKey)) {
    require(contains(linkedEventTypes, eventType));
    checkDecisionLink(*link);
  }
  const auto* decision = find(*extensions, decisionRecordKey);
  if (decision != nullptr || find(*extensions, inputRecordKey) != nullptr) {
    require(provider == ActivityInputDiagnostic::provider && eventType == ActivityEventType::sourceImport &&
            sourceKind == "ime_diagnostic" && confirmation == ActivityCommitConfirmation::notApplicable);
  }
  if (decision != nullptr) {
    const auto* body = decision->object();
    require(body != nullptr);
    validate(*body);
  }
}

}  // namespace quillix
