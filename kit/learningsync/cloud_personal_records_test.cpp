#include "kit/learningsync/cloud_personal_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learning/input_data_error.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/learning_sync_fixtures.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

using testing::uuidOf;

const std::string kDevice = "00000000-0000-4000-8000-000000000101";

PersonalLexiconSync::Record recordOf(unsigned id, std::string trigger = "ab", std::string text = "a/b") {
  return {testing::wordEntry(id, std::move(trigger), std::move(text)), false, {3, kDevice}, {1, kDevice}};
}

std::vector<std::string> idsOf(const std::vector<CloudPersonalRecord>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.id);
  return ids;
}

TEST(CloudPersonalDigest, IsTheBase64OfTheRecordWithEscapedSlashes) {
  // Written out by hand: sorted keys, no whitespace, "/" as "\/", no "id".
  const std::string expected =
      R"({"created":{"device":"00000000-0000-4000-8000-000000000101","sequence":1},"deleted":false,)"
      R"("entry":{"id":"00000000-0000-4000-8000-000000000007","kind":"word","text":"a\/b","trigger":"ab"},)"
      R"("revision":{"device":"00000000-0000-4000-8000-000000000101","sequence":3}})";
  EXPECT_EQ(json::write(toJson(CloudPersonalRecord(uuidOf(7).text(), recordOf(7)).record()),
                        json::WriteOptions{.escapeSlashes = true}),
            expected);
  EXPECT_EQ(CloudPersonalProgress::digest(recordOf(7)), "FUX1wtnkRa8vrD56TT3XLkhxMleI1tpNAq4Ke4A6QNw=");
}

TEST(CloudPersonalDigest, FollowsEveryPartOfTheRecordButNotItsKey) {
  const std::string original = CloudPersonalProgress::digest(recordOf(7));
  EXPECT_EQ(original.size(), 44u);
  EXPECT_TRUE(original.ends_with("="));
  const std::vector<std::pair<const char*, std::function<void(PersonalLexiconSync::Record&)>>> changes = {
      {"deleted", [](auto& r) { r.deleted = true; }},
      {"revision", [](auto& r) { r.revision.sequence = 4; }},
      {"revision device", [](auto& r) { r.revision.device = uuidOf(0x102).text(); }},
      {"created", [](auto& r) { r.created.sequence = 2; }},
      {"trigger", [](auto& r) { r.entry.trigger = "abc"; }},
      {"text", [](auto& r) { r.entry.text = "a/c"; }},
      {"kind", [](auto& r) { r.entry.kind = PersonalLexiconEntry::Kind::phrase; }},
  };
  for (const auto& [name, change] : changes) {
    PersonalLexiconSync::Record changed = recordOf(7);
    change(changed);
    EXPECT_NE(CloudPersonalProgress::digest(changed), original) << name;
  }
}

TEST(CloudPersonalProgressPending, SkipsWhatWasAcknowledgedInKeyOrder) {
  PersonalLexiconSync set;
  for (const unsigned id : {9u, 3u, 0xAu, 1u}) set.records.emplace(uuidOf(id).text(), recordOf(id));
  CloudPersonalProgress progress("scope");
  EXPECT_TRUE(progress.pending(PersonalLexiconSync{}).empty());
  EXPECT_EQ(idsOf(progress.pending(set)),
            (std::vector<std::string>{uuidOf(1).text(), uuidOf(3).text(), uuidOf(9).text(), uuidOf(0xA).text()}));

  for (const auto& [key, record] : set.records) progress.acked[key] = CloudPersonalProgress::digest(record);
  progress.acked[uuidOf(0x77).text()] = "gone";
  const CloudPersonalProgress before = progress;
  EXPECT_TRUE(progress.pending(set).empty());

  // One changed trigger and one tombstone are due again; the stale entry stays.
  set.records[uuidOf(3).text()].entry.trigger = "cd";
  set.records[uuidOf(9).text()].deleted = true;
  const auto pending = progress.pending(set);
  EXPECT_EQ(idsOf(pending), (std::vector<std::string>{uuidOf(3).text(), uuidOf(9).text()}));
  EXPECT_EQ(pending[1].record(), set.records[uuidOf(9).text()]);
  EXPECT_EQ(progress, before);
}

TEST(CloudPersonalProgressIncoming, KeysRecordsByTheirEntryInUpperCase) {
  EXPECT_EQ(CloudPersonalProgress::incoming({}), PersonalLexiconSync{});
  EXPECT_NO_THROW(CloudPersonalProgress::incoming({}).validate());

  const CloudPersonalRecord lower(testing::lowerCased(uuidOf(0xB).text()), recordOf(0xB));
  CloudPersonalRecord first(uuidOf(5).text(), recordOf(5));
  CloudPersonalRecord later = first;
  later.revision.sequence = 9;
  const PersonalLexiconSync set = CloudPersonalProgress::incoming({first, lower, later});
  ASSERT_EQ(set.records.size(), 2u);
  EXPECT_EQ(set.records.at(uuidOf(5).text()), later.record());
  EXPECT_EQ(set.records.at(uuidOf(0xB).text()), lower.record());
}

TEST(CloudPersonalProgressIncoming, RefusesThePageForOneBadRecord) {
  const CloudPersonalRecord valid(uuidOf(1).text(), recordOf(1));
  CloudPersonalRecord notUuid(uuidOf(2).text(), recordOf(2));
  notUuid.id = "00000000-0000-4000-8000-00000000000G";
  const CloudPersonalRecord otherEntry(uuidOf(4).text(), recordOf(3));
  CloudPersonalRecord badStamp(uuidOf(5).text(), recordOf(5));
  badStamp.revision.sequence = 0;
  EXPECT_FAILURE(CloudPersonalProgress::incoming({valid, notUuid}), CloudLearningError::invalid);
  EXPECT_FAILURE(CloudPersonalProgress::incoming({otherEntry, valid}), CloudLearningError::invalid);
  EXPECT_FAILURE(CloudPersonalProgress::incoming({valid, badStamp}), InputDataError::invalidRecord);

  std::vector<CloudPersonalRecord> tooMany;
  for (unsigned id = 1; id <= 4001; ++id) tooMany.emplace_back(uuidOf(id).text(), recordOf(id, "t", "w"));
  EXPECT_FAILURE(CloudPersonalProgress::incoming(tooMany), InputDataError::oversized);
}

TEST(CloudPersonalJson, RoundTripsAndRequiresEveryMember) {
  CloudPersonalProgress progress("G/D/I/2/3/E");
  progress.pulled = 17;
  progress.acked = {{uuidOf(1).text(), "d1"}, {uuidOf(2).text(), "d2"}};
  const CloudPersonalRecord record(uuidOf(1).text(), recordOf(1));
  const CloudPersonalPage page{{record}, 5, 9, true};
  const CloudPersonalPutResult put{true, 1, 4};
  EXPECT_EQ(CloudPersonalProgress::fromJson(json::parse(json::write(toJson(progress)))), progress);
  EXPECT_EQ(CloudPersonalPage::fromJson(json::parse(json::write(toJson(page)))), page);
  EXPECT_EQ(CloudPersonalPutResult::fromJson(toJson(put)), put);
  EXPECT_TRUE(toJson(page).contains("next_version") && toJson(page).contains("has_more"));

  // Unknown members are ignored; UUIDs are read in either case.
  json::Value extended = toJson(record);
  extended["extra"] = 1;
  extended["entry"]["id"] = testing::lowerCased(uuidOf(1).text());
  EXPECT_EQ(CloudPersonalRecord::fromJson(extended), record);

  const std::vector<std::pair<json::Value, std::function<void(const json::Value&)>>> missing = {
      {toJson(page), [](const json::Value& v) { CloudPersonalPage::fromJson(v); }},
      {toJson(progress), [](const json::Value& v) { CloudPersonalProgress::fromJson(v); }},
      {toJson(put), [](const json::Value& v) { CloudPersonalPutResult::fromJson(v); }},
      {toJson(record), [](const json::Value& v) { CloudPersonalRecord::fromJson(v); }},
      {toJson(record)["entry"], [](const json::Value& v) { CloudPersonalRecord::fromJson({{"id", "x"}, {"entry", v}}); }},
  };
  for (const auto& [whole, read] : missing) {
    for (const auto& [key, member] : whole.items()) {
      json::Value without = whole;
      without.erase(key);
      SCOPED_TRACE(key);
      EXPECT_FAILURE(read(without), json::JsonError::missingKey);
    }
  }
  json::Value wrongKind = toJson(record);
  wrongKind["entry"]["kind"] = "letter";
  EXPECT_FAILURE(CloudPersonalRecord::fromJson(wrongKind), json::JsonError::invalidValue);
  json::Value stringCount = toJson(put);
  stringCount["applied"] = "1";
  EXPECT_FAILURE(CloudPersonalPutResult::fromJson(stringCount), json::JsonError::wrongType);
}

}  // namespace
}  // namespace quillix
