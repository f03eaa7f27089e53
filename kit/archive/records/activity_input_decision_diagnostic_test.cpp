#include "kit/archive/records/activity_input_decision_diagnostic.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/archive/records/activity_input_diagnostic.h"
#include "testing/activity_failure.h"

namespace quillix {
namespace {

using testing::activityFailureOf;
using Object = ActivityJSONValue::Object;
using Array = ActivityJSONValue::Array;

constexpr std::int64_t maxSafe = (std::int64_t{1} << 53) - 1;
const std::string hash(64, 'a');

ActivityJSONValue candidate(const char* id, std::int64_t rank) {
  return Object{{"candidate_id", id}, {"text", "你好"}, {"absolute_rank", rank}, {"source", "personal"}};
}

// A body with three candidates out of ten, valid as it stands.
Object listed() {
  return {
      {"version", 1},
      {"composition_id", "c-1"},
      {"revision", 4},
      {"state_id", "s-9"},
      {"stage", "candidates"},
      {"clock_domain", "boot:1"},
      {"monotonic_us", 1'000},
      {"core_hash", hash},
      {"candidates", Array{candidate("a", 0), candidate("b", 1), candidate("c", 2)}},
      {"observed_count", 3},
      {"total_count", 10},
      {"truncated", true},
      {"coverage", "visible_subset"},
      {"selected_candidate", candidate("b", 1)},
      {"selected_candidate_id", "b"},
      {"selected_rank", 1},
      {"filter_reason_counts", Object{{"blocked", 2}}},
  };
}

// The seven required members only.
Object bare() {
  Object body = listed();
  for (const char* key : {"core_hash", "candidates", "observed_count", "total_count", "truncated", "coverage",
                          "selected_candidate", "selected_candidate_id", "selected_rank", "filter_reason_counts"}) {
    body.erase(key);
  }
  return body;
}

TEST(ActivityInputDecisionDiagnostic, DecisionBodyRules) {
  using Change = std::function<void(Object&)>;
  const auto set = [](const char* key, ActivityJSONValue value) { return [=](Object& b) { b[key] = value; }; };
  const auto drop = [](const char* key) { return [=](Object& b) { b.erase(key); }; };
  struct Case {
    const char* name;
    Object (*base)();
    Change change;
    bool valid;
  };
  const Case cases[] = {
      {"listed", listed, [](Object&) {}, true},
      {"bare", bare, [](Object&) {}, true},
      {"unknown key", bare, set("extra", 1), false},
      {"missing clock_domain", bare, drop("clock_domain"), false},
      {"version 2", bare, set("version", 2), false},
      {"version as text", bare, set("version", "1"), false},
      {"stage outside the list", bare, set("stage", "typing"), false},
      {"stage marked_text", bare, set("stage", "marked_text"), true},
      {"identifier with a space", bare, set("state_id", "s 9"), false},
      {"empty identifier", bare, set("composition_id", ""), false},
      {"identifier of 96 bytes", bare, set("snapshot_id", std::string(96, 'x')), true},
      {"identifier of 97 bytes", bare, set("snapshot_id", std::string(97, 'x')), false},
      {"identifier not ASCII", bare, set("decision_id", "é"), false},
      {"reason with a tab", bare, set("reason", "a\tb"), false},
      {"upper-case hash", bare, set("model_hash", std::string(64, 'A')), false},
      {"hash of 63 digits", bare, set("policy_hash", std::string(63, 'a')), false},
      {"hash of 64 digits", bare, set("resource_hash", "0123456789abcdef" + std::string(48, 'f')), true},
      {"monotonic_us -1", bare, set("monotonic_us", -1), false},
      {"monotonic_us 2^53", bare, set("monotonic_us", maxSafe + 1), false},
      {"monotonic_us 2^53 - 1", bare, set("monotonic_us", maxSafe), true},
      {"revision as text", bare, set("revision", "4"), false},
      {"truncated as integer", bare, set("local_overlay", 1), false},
      {"method of its list", bare, set("method", "gesture"), true},
      {"method outside its list", bare, set("method", "voice"), false},
      {"marked_text of 4096 bytes", bare, set("marked_text", std::string(4'096, 'm')), true},
      {"marked_text of 4097 bytes", bare, set("marked_text", std::string(4'097, 'm')), false},
      {"marked_status outside", bare, set("marked_status", "done"), false},
      {"intended_text at commit", bare,
       [](Object& b) { b["stage"] = "commit"; b["label_source"] = "synthetic"; b["intended_text"] = "你"; }, false},
      {"intended_text at feedback without label", bare,
       [](Object& b) { b["stage"] = "feedback"; b["intended_text"] = "你"; }, false},
      {"intended_text at feedback with label", bare,
       [](Object& b) { b["stage"] = "feedback"; b["label_source"] = "user_confirmed"; b["intended_text"] = "你"; }, true},
      {"nine filter reasons", bare,
       set("filter_reason_counts",
           Object{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"f", 1}, {"g", 1}, {"h", 1}, {"i", 1}}),
       false},
      {"filter reason with a space", bare, set("filter_reason_counts", Object{{"a b", 1}}), false},
      {"total_count without candidates", bare, set("total_count", 3), false},
      {"truncated without candidates", bare, set("truncated", false), false},
      {"six candidates", listed,
       [](Object& b) {
         Array six;
         for (int i = 0; i < 6; ++i) six.push_back(candidate(std::to_string(i).c_str(), i));
         b["candidates"] = six;
         b["observed_count"] = 6;
       },
       false},
      {"observed_count off by one", listed, set("observed_count", 2), false},
      {"observed_count missing", listed, drop("observed_count"), false},
      {"coverage missing", listed, drop("coverage"), false},
      {"truncated missing", listed, drop("truncated"), false},
      {"two candidates with one rank", listed,
       set("candidates", Array{candidate("a", 0), candidate("b", 0), candidate("c", 2)}), false},
      {"two candidates with one identifier", listed,
       set("candidates", Array{candidate("a", 0), candidate("a", 1), candidate("c", 2)}), false},
      {"rank equal to total_count", listed,
       set("candidates", Array{candidate("a", 0), candidate("b", 1), candidate("c", 10)}), false},
      {"total_count below the candidates", listed,
       [](Object& b) { b["total_count"] = 2; b["candidates"] = Array{candidate("a", 0), candidate("b", 1), candidate("c", 1)}; },
       false},
      {"more to come but not truncated", listed, set("truncated", false), false},
      {"complete_set with total_count 10", listed, set("coverage", "complete_set"), false},
      {"complete_set truncated without total_count", listed,
       [](Object& b) { b.erase("total_count"); b["coverage"] = "complete_set"; }, false},
      {"complete_set of all three", listed,
       [](Object& b) { b["total_count"] = 3; b["truncated"] = false; b["coverage"] = "complete_set"; }, true},
      {"candidate with an unknown key", listed,
       set("selected_candidate", Object{{"candidate_id", "b"}, {"text", ""}, {"absolute_rank", 1},
                                        {"source", "exact"}, {"score", 1}}),
       false},
      {"candidate without a source", listed,
       set("selected_candidate", Object{{"candidate_id", "b"}, {"text", ""}, {"absolute_rank", 1}}), false},
      {"candidate source outside", listed,
       set("selected_candidate", Object{{"candidate_id", "b"}, {"text", ""}, {"absolute_rank", 1}, {"source", "web"}}),
       false},
      {"candidate reading of 257 bytes", listed,
       set("selected_candidate", Object{{"candidate_id", "b"}, {"text", ""}, {"absolute_rank", 1},
                                        {"source", "exact"}, {"reading", std::string(257, 'r')}}),
       false},
      {"candidate that is no object", listed, set("candidates", Array{"a", "b", "c"}), false},
      {"selected id of another candidate", listed, set("selected_candidate_id", "a"), false},
      {"selected rank of another candidate", listed, set("selected_rank", 0), false},
  };
  for (const auto& c : cases) {
    auto body = c.base();
    c.change(body);
    EXPECT_EQ(activityFailureOf([&] { ActivityInputDecisionDiagnostic::validate(body); }),
              c.valid ? "none" : "invalidEvent")
        << c.name;
  }
}

TEST(ActivityInputDecisionDiagnostic, TheConstructorSetsTheRequiredMembersOverTheDetails) {
  const ActivityInputDecisionDiagnostic record("c-2", 7, "s-1", "commit", "boot:2", 55,
                                               {{"version", 9}, {"stage", "bogus"}, {"reason", "enter"}});
  const Object expected = {
      {"version", 1}, {"composition_id", "c-2"}, {"revision", 7},       {"state_id", "s-1"},
      {"stage", "commit"}, {"clock_domain", "boot:2"}, {"monotonic_us", 55}, {"reason", "enter"},
  };
  EXPECT_EQ(record.fields(), expected);
  EXPECT_EQ(record.extensionValue(), ActivityJSONValue(expected));
  EXPECT_EQ(activityFailureOf([] { ActivityInputDecisionDiagnostic("c", -1, "s", "commit", "d", 0, {}); }),
            "invalidEvent");
  EXPECT_EQ(activityFailureOf([] { ActivityInputDecisionDiagnostic("c", 0, "s", "commit", "d", 0, {{"x", 1}}); }),
            "invalidEvent");
}

TEST(ActivityInputDecisionDiagnostic, EnvelopeRules) {
  const std::string decision(ActivityInputDecisionDiagnostic::extensionKey);
  const std::string input(ActivityInputDiagnostic::extensionKey);
  const std::string link(decisionLinkRecordKey);
  struct Case {
    const char* name;
    std::string provider;
    ActivityEventType type;
    std::optional<std::string> sourceKind;
    ActivityCommitConfirmation confirmation;
    std::optional<Object> extensions;
    bool valid;
  };
  const auto diagnostic = [](std::optional<Object> extensions, bool valid, const char* name) {
    return Case{name, "ime.diagnostic.v1", ActivityEventType::sourceImport, "ime_diagnostic",
                ActivityCommitConfirmation::notApplicable, std::move(extensions), valid};
  };
  const auto commit = [](std::optional<Object> extensions, bool valid, const char* name,
                         ActivityEventType type = ActivityEventType::inputCommit) {
    return Case{name, "ime.commit.v1", type, "ime", ActivityCommitConfirmation::insertRequested, std::move(extensions),
                valid};
  };
  const Object linked = {{"composition_id", "c-1"}, {"state_id", "s-1"}};
  Case withWrongKind = diagnostic(Object{{input, Object{}}}, false, "diagnostic with another source kind");
  withWrongKind.sourceKind = "ime";
  Case withoutKind = diagnostic(Object{{input, Object{}}}, false, "diagnostic without a source kind");
  withoutKind.sourceKind.reset();
  Case confirmed = diagnostic(Object{{input, Object{}}}, false, "diagnostic with a confirmation");
  confirmed.confirmation = ActivityCommitConfirmation::unknown;
  Case otherProvider = diagnostic(Object{{decision, listed()}}, false, "decision of another provider");
  otherProvider.provider = "ime.commit.v1";
  const Case cases[] = {
      commit(std::nullopt, true, "no extensions"),
      commit(Object{}, true, "empty extensions"),
      commit(Object{{"other", 1}}, true, "foreign extension"),
      diagnostic(Object{{input, Object{}}}, true, "input diagnostic"),
      diagnostic(Object{{decision, listed()}}, true, "decision"),
      diagnostic(Object{{decision, bare()}, {input, Object{}}}, true, "decision and diagnostic"),
      commit(Object{{input, Object{}}}, false, "input diagnostic on a commit"),
      commit(Object{{decision, listed()}}, false, "decision on a commit"),
      withWrongKind,
      withoutKind,
      confirmed,
      otherProvider,
      diagnostic(Object{{decision, "listed"}}, false, "decision that is no object"),
      diagnostic(Object{{decision, Object{{"version", 1}}}}, false, "decision that breaks its rules"),
      commit(Object{{link, linked}}, true, "decision link on a commit"),
      commit(Object{{link, linked}}, true, "decision link on a retraction", ActivityEventType::textRetract),
      commit(Object{{link, Object{{"decision_id", "d"}}}}, true, "decision link on a paste",
             ActivityEventType::pasteAction),
      commit(Object{{link, linked}}, false, "decision link on a clipboard text", ActivityEventType::clipboardObserved),
      commit(Object{{link, Object{}}}, false, "empty decision link"),
      commit(Object{{link, Object{{"revision", "1"}}}}, false, "decision link with another key"),
      commit(Object{{link, Object{{"state_id", "s 1"}}}}, false, "decision link with a broken token"),
      commit(Object{{link, "c-1"}}, false, "decision link that is no object"),
  };
  for (const auto& c : cases) {
    EXPECT_EQ(activityFailureOf([&] {
                ActivityInputDecisionDiagnostic::validateEnvelope(c.provider, c.type, c.sourceKind, c.confirmation,
                                                                  c.extensions);
              }),
              c.valid ? "none" : "invalidEvent")
        << c.name;
  }
}

}  // namespace
}  // namespace quillix
