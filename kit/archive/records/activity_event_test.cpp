#include "kit/archive/records/activity_event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kit/archive/records/activity_input_diagnostic.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/activity_failure.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using testing::activityFailureOf;
using Object = ActivityJSONValue::Object;
using Array = ActivityJSONValue::Array;

const auto group = encoding::Uuid::parse("11111111-2222-3333-4444-555555555555");
const auto device = encoding::Uuid::parse("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
const auto installation = encoding::Uuid::parse("00000000-0000-4000-8000-000000000001");
constexpr double noon = 1'720'008'000;  // 2024-07-03T12:00:00Z

TimeZone zone(const char* name) { return *TimeZone::named(name); }

// A commit draft without any optional field.
ActivityEventDraft plainDraft() {
  return ActivityEventDraft("ime.commit.v1", ActivityEventType::inputCommit, "你好", noon, zone("Asia/Shanghai"),
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, ActivityCommitConfirmation::insertRequested, {}, std::nullopt, std::nullopt);
}

ActivityEvent build(const ActivityEventDraft& draft) { return ActivityEvent(draft, group, device, installation, 7, 2); }

std::string verdict(const ActivityEventDraft& draft) {
  return activityFailureOf([&] { build(draft); });
}

TEST(ActivityEvent, DraftRules) {
  using Change = std::function<void(ActivityEventDraft&)>;
  struct Case {
    const char* name;
    Change change;
    const char* outcome;
  };
  const auto text = [](std::size_t bytes) { return [=](ActivityEventDraft& d) { d.text = std::string(bytes, 't'); }; };
  const auto links = [](std::size_t count) {
    return [=](ActivityEventDraft& d) { d.links = std::vector<ActivityJSONValue>(count, Object{{"id", "x"}}); };
  };
  const auto optionals = [](std::size_t bytes) {
    return [=](ActivityEventDraft& d) {
      for (auto* field : {&d.inputSession, &d.editorEpoch, &d.spanID, &d.sourceKind, &d.sourceApp, &d.documentID,
                          &d.observationID}) {
        *field = std::string(bytes, 'o');
      }
    };
  };
  const auto one = [](std::optional<std::string> ActivityEventDraft::*field, std::size_t bytes) {
    return [=](ActivityEventDraft& d) { d.*field = std::string(bytes, 'o'); };
  };
  const auto at = [](double seconds) { return [=](ActivityEventDraft& d) { d.observedAt = seconds; }; };
  const auto provider = [](std::string id) { return [=](ActivityEventDraft& d) { d.providerID = id; }; };
  const Case cases[] = {
      {"plain", [](auto&) {}, "none"},
      {"text of 262144 bytes", text(262'144), "eventTooLarge"},
      {"text of 262145 bytes", text(262'145), "invalidEvent"},
      {"text under the encoded limit", text(261'000), "none"},
      {"empty commit text", text(0), "none"},
      {"128 links", links(128), "none"},
      {"129 links", links(129), "invalidEvent"},
      {"optional strings of 1024 bytes", optionals(1'024), "none"},
      {"empty optional strings", optionals(0), "none"},
      {"input session of 1025 bytes", one(&ActivityEventDraft::inputSession, 1'025), "invalidEvent"},
      {"editor epoch of 1025 bytes", one(&ActivityEventDraft::editorEpoch, 1'025), "invalidEvent"},
      {"span of 1025 bytes", one(&ActivityEventDraft::spanID, 1'025), "invalidEvent"},
      {"source kind of 1025 bytes", one(&ActivityEventDraft::sourceKind, 1'025), "invalidEvent"},
      {"source app of 1025 bytes", one(&ActivityEventDraft::sourceApp, 1'025), "invalidEvent"},
      {"document of 1025 bytes", one(&ActivityEventDraft::documentID, 1'025), "invalidEvent"},
      {"observation of 1025 bytes", one(&ActivityEventDraft::observationID, 1'025), "invalidEvent"},
      {"empty coverage gap",
       [](auto& d) { d.eventType = ActivityEventType::coverageGap; d.text.clear(); }, "none"},
      {"coverage gap with text",
       [](auto& d) { d.eventType = ActivityEventType::coverageGap; d.text = "a"; }, "invalidEvent"},
      {"observed at +inf", at(std::numeric_limits<double>::infinity()), "invalidEvent"},
      {"observed at -inf", at(-std::numeric_limits<double>::infinity()), "invalidEvent"},
      {"observed at NaN", at(std::nan("")), "invalidEvent"},
      {"observed in the year 0", at(-62'167'219'200), "none"},
      {"observed before the year 0", at(-62'167'219'200.5), "invalidEvent"},
      {"observed after the year 9999", at(253'402'300'800), "invalidEvent"},
      {"provider ime.commit.v1", provider("ime.commit.v1"), "none"},
      {"provider with a space", provider("ime commit"), "invalidEvent"},
      {"provider of 97 bytes", provider(std::string(97, 'p')), "invalidEvent"},
      {"empty provider", provider(""), "invalidEvent"},
      {"provider with a Chinese character", provider("ime.提交"), "invalidEvent"},
      {"diagnostic key on a commit",
       [](auto& d) { d.extensions = Object{{std::string(ActivityInputDiagnostic::extensionKey), Object{}}}; },
       "invalidEvent"},
      {"decision link on a clipboard text",
       [](auto& d) {
         d.eventType = ActivityEventType::clipboardObserved;
         d.extensions = Object{{std::string(decisionLinkRecordKey), Object{{"state_id", "s"}}}};
       },
       "invalidEvent"},
      {"empty decision link",
       [](auto& d) { d.extensions = Object{{std::string(decisionLinkRecordKey), Object{}}}; }, "invalidEvent"},
      // Rules run in order: the provider is checked before the text.
      {"bad provider and long text",
       [](auto& d) { d.providerID = ""; d.text = std::string(262'144, 't'); }, "invalidEvent"},
  };
  for (const auto& c : cases) {
    auto draft = plainDraft();
    c.change(draft);
    EXPECT_EQ(verdict(draft), c.outcome) << c.name;
  }
}

TEST(ActivityEvent, AnInputDiagnosticOfItsOwnEnvelopeIsBuilt) {
  const auto record = ActivityInputDiagnostic::make("key", "n", "", "n", {"你"});
  ActivityEventDraft draft("ime.diagnostic.v1", ActivityEventType::sourceImport, "", noon, zone("UTC"), "s", "s",
                           std::nullopt, std::nullopt, "ime_diagnostic", std::nullopt, std::nullopt,
                           ActivityCommitConfirmation::notApplicable, {},
                           Object{{std::string(ActivityInputDiagnostic::extensionKey), record->fields}}, std::nullopt);
  EXPECT_EQ(verdict(draft), "none");
}

TEST(ActivityEvent, OffsetsAreMinutesOfTheZoneAtTheInstantTruncatedTowardZero) {
  struct Case {
    const char* zone;
    double at;
    std::int64_t minutes;
  };
  const Case cases[] = {
      {"Asia/Kolkata", noon, 330},
      {"America/St_Johns", noon, -150},
      {"America/St_Johns", 1'705'000'000, -210},
      {"UTC", noon, 0},
      // Monrovia kept 44 minutes 30 seconds behind UTC until 1972.
      {"Africa/Monrovia", -300'000'000, -44},
  };
  for (const auto& c : cases) {
    auto draft = plainDraft();
    draft.timeZone = zone(c.zone);
    draft.observedAt = c.at;
    const auto event = build(draft);
    EXPECT_EQ(event.utcOffsetMinutes(), c.minutes) << c.zone;
    EXPECT_EQ(event.timezoneID(), c.zone);
  }
}

TEST(ActivityEvent, APlainEventEncodesToItsEighteenKeys) {
  auto draft = plainDraft();
  draft.text = "a/b \"q\" 你";
  draft.observedAt = -0.5;
  const auto event = build(draft);
  const std::string expected =
      R"({"commit_confirmation":"insert_requested","consent_version":2,"content":{"text":"a/b \"q\" 你"},)"
      R"("delivery_state":"draft_unknown","device_group":"11111111-2222-3333-4444-555555555555",)"
      R"("device_id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","device_seq":7,"event_id":")" +
      event.eventID().text() +
      R"(","event_type":"input_commit","installation_id":"00000000-0000-4000-8000-000000000001","links":[],)"
      R"("observed_at":"1969-12-31T23:59:59.500Z","provider_id":"ime.commit.v1","schema_version":1,)"
      R"("sensitivity":"personal","time_quality":"device_clock_unverified","timezone_id":"Asia/Shanghai",)"
      R"("utc_offset_minutes":480})";
  EXPECT_EQ(event.encoded(), expected);
  EXPECT_EQ(json::parse(event.encoded()).size(), 18u);
}

TEST(ActivityEvent, OptionalFieldsAndNestedObjectsAreWrittenWithSortedKeys) {
  ActivityEventDraft draft("ime.paste.v1", ActivityEventType::pasteAction, "x", noon, zone("UTC"), "is", "ee", "sp",
                           Object{{"z", 1}, {"a", Object{{"y", "/"}, {"b", nullptr}}}}, "ime", "org.app", "doc",
                           ActivityCommitConfirmation::observedMatch, {Object{{"k", 2}, {"c", 1}}},
                           Object{{"x.b", Array{true}}, {"x.a", Object{}}}, "obs-1");
  const auto event = build(draft);
  const auto text = event.encoded();
  for (const char* part : {R"("document_id":"doc","edit_op":{"a":{"b":null,"y":"/"},"z":1},"editor_epoch":"ee",)"
                           R"("event_id")",
                           R"("extensions":{"x.a":{},"x.b":[true]},"input_session":"is",)",
                           R"("links":[{"c":1,"k":2}],"observed_at")",
                           R"("source_app":"org.app","source_kind":"ime","span_id":"sp","time_quality")"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(text.find("obs-1"), std::string::npos);
}

TEST(ActivityEvent, TwoEventsOfOneDraftDifferOnlyInTheirIdentifier) {
  const auto draft = plainDraft();
  const auto first = build(draft);
  const auto second = build(draft);
  EXPECT_NE(first.eventID(), second.eventID());
  auto text = second.encoded();
  const auto id = second.eventID().text();
  text.replace(text.find(id), id.size(), first.eventID().text());
  EXPECT_EQ(text, first.encoded());
}

TEST(ActivityEvent, ReadingBackGivesAnEqualEventAndTheSameBytes) {
  const auto extreme = std::numeric_limits<std::int64_t>::min();
  std::vector<ActivityEventDraft> drafts;
  drafts.push_back(plainDraft());
  {
    auto draft = plainDraft();
    draft.text = "控制\u0001\t\n\"\\ \u2028 😀 é";
    draft.sourceApp = "";
    drafts.push_back(draft);
  }
  drafts.push_back(ActivityEventDraft(
      "clipboard.observed.v1", ActivityEventType::clipboardObserved, "/path/a", 1e9 + 0.25, zone("America/St_Johns"),
      "s", "e", "p", Object{{"kind", "replace"}, {"range", Array{0, extreme, std::numeric_limits<std::int64_t>::max()}}},
      "clipboard", "org.x", "d", ActivityCommitConfirmation::unknown,
      {Object{{"event", "E"}}, nullptr, -1, "text", Array{}},
      Object{{"k.device.v1", Object{{"nested", Object{{"deeper", Array{Object{{"n", -42}}}}}}}}, {"empty", Object{}}},
      "observation"));
  {
    auto draft = plainDraft();
    draft.eventType = ActivityEventType::coverageGap;
    draft.text.clear();
    draft.editOperation = ActivityJSONValue(false);
    draft.extensions = Object{};
    drafts.push_back(draft);
  }
  for (const auto& draft : drafts) {
    const auto event = build(draft);
    const auto text = event.encoded();
    const auto read = ActivityEvent::decoded(text);
    EXPECT_EQ(read, event) << text;
    EXPECT_EQ(read.encoded(), text);
  }
}

TEST(ActivityEvent, ReadingChecksTypesOnly) {
  const auto stored = json::parse(build(plainDraft()).encoded());
  {
    auto value = stored;
    value["schema_version"] = 2;
    value["provider_id"] = "not a provider";
    value["sensitivity"] = "public";
    value["unknown"] = {{"a", 1.5}};
    value["source_app"] = nullptr;
    value["extensions"] = nullptr;
    value["edit_op"] = nullptr;
    value["content"]["other"] = 1;
    const auto event = ActivityEvent::decoded(json::write(value));
    EXPECT_EQ(event.schemaVersion(), 2);
    EXPECT_EQ(event.providerID(), "not a provider");
    EXPECT_EQ(event.sensitivity(), "public");
    EXPECT_FALSE(event.sourceApp() || event.extensions() || event.editOp());
  }
  struct Case {
    const char* key;
    json::Value value;  // null: the key is removed
    json::JsonError error;
  };
  const Case cases[] = {
      {"event_id", nullptr, json::JsonError::missingKey},
      {"links", nullptr, json::JsonError::missingKey},
      {"time_quality", nullptr, json::JsonError::missingKey},
      {"event_id", "not-a-uuid", json::JsonError::invalidValue},
      {"device_seq", -1, json::JsonError::invalidValue},
      {"consent_version", "2", json::JsonError::wrongType},
      {"event_type", "Input_Commit", json::JsonError::invalidValue},
      {"commit_confirmation", "maybe", json::JsonError::invalidValue},
      {"content", "text", json::JsonError::wrongType},
      {"content", json::Value::object(), json::JsonError::missingKey},
      {"links", {1.5}, json::JsonError::wrongType},
      {"source_kind", 3, json::JsonError::wrongType},
      {"extensions", {1}, json::JsonError::wrongType},
      {"utc_offset_minutes", 0.5, json::JsonError::invalidValue},
  };
  for (const auto& c : cases) {
    auto value = stored;
    c.value.is_null() ? static_cast<void>(value.erase(c.key)) : static_cast<void>(value[c.key] = c.value);
    EXPECT_FAILURE(ActivityEvent::decoded(json::write(value)), c.error);
  }
}

}  // namespace
}  // namespace quillix
