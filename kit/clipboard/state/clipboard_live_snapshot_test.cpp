#include "kit/clipboard/state/clipboard_live_snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/json/json_error.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidOf;

std::set<std::string> keysOf(const json::Value& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// A state with every field set, the lists holding one item each.
ClipboardLiveSnapshot fullSnapshot(const testing::LiveClipboardGroup& group) {
  ClipboardLiveSnapshot snapshot(group.configuration());
  snapshot.cursor = 41;
  snapshot.pending.emplace_back(group.seal("queued"));
  snapshot.received.push_back({uuidOf(1), group.receiver.device(), "received", liveNow + 600, uuidOf(2)});
  snapshot.compat.push_back({uuidOf(3), group.sender.device(), "copied", liveNow + 600, std::nullopt});
  snapshot.failed.emplace_back(group.seal("refused"));
  snapshot.seen = {{"A/B", liveNow + 600}};
  snapshot.receipts = {{"live/A/B", Bytes(32, 0xD1)}};
  snapshot.revision = 18'446'744'073'709'551'615u;
  snapshot.lease = uuidOf(4);
  snapshot.leaseUntil = liveNow + 30;
  snapshot.lastLocalVersion = -7;
  snapshot.lastLocalDigest = Bytes(32, 0xD2);
  snapshot.lastLocalEvent = uuidOf(5);
  return snapshot;
}

const std::vector<std::string> optionalKeys{"cursor",           "lease",           "leaseUntil",
                                            "lastLocalVersion", "lastLocalDigest", "lastLocalEvent"};

TEST(ClipboardLiveSnapshot, AFreshStateHoldsOnlyTheRequiredKeys) {
  const testing::LiveClipboardGroup group;
  const ClipboardLiveSnapshot fresh(group.configuration());
  EXPECT_EQ(fresh.revision, 0u);
  EXPECT_FALSE(fresh.cursor);
  const json::Value object = fresh.toJson();
  EXPECT_EQ(keysOf(object), (std::set<std::string>{"compat", "configuration", "failed", "pending", "received",
                                                   "receipts", "revision", "seen"}));
  EXPECT_EQ(keysOf(object["configuration"]),
            (std::set<std::string>{"certificate", "delegatePrivate", "endpoint", "scope", "senders"}));
  EXPECT_TRUE(object["seen"].is_object());
  EXPECT_TRUE(object["receipts"].is_object());
  EXPECT_EQ(ClipboardLiveSnapshot::fromJson(object), fresh);
}

TEST(ClipboardLiveSnapshot, EveryFieldReadsBackAsWritten) {
  const testing::LiveClipboardGroup group;
  const ClipboardLiveSnapshot full = fullSnapshot(group);
  const json::Value object = full.toJson();
  EXPECT_EQ(ClipboardLiveSnapshot::fromJson(json::parse(json::write(object))), full);
  // UUIDs in capitals, bytes in standard Base64, the endpoint as given.
  EXPECT_EQ(object["lease"], "00000000-0000-4000-8000-000000000004");
  EXPECT_EQ(object["lastLocalDigest"], "0tLS0tLS0tLS0tLS0tLS0tLS0tLS0tLS0tLS0tLS0tI=");
  EXPECT_EQ(object["receipts"]["live/A/B"], "0dHR0dHR0dHR0dHR0dHR0dHR0dHR0dHR0dHR0dHR0dE=");
  EXPECT_EQ(object["configuration"]["endpoint"], "https://clipboard.example");
  EXPECT_EQ(object["revision"].get<std::uint64_t>(), 18'446'744'073'709'551'615u);
  EXPECT_EQ(object["pending"][0]["envelope"], full.pending[0].envelope().toJson());
  EXPECT_EQ(full.pending[0].id(), full.pending[0].envelope().event);
}

TEST(ClipboardLiveSnapshot, AbsentFieldsLeaveNoKeyAndMissingOrNullReadsAsAbsent) {
  const testing::LiveClipboardGroup group;
  const ClipboardLiveSnapshot full = fullSnapshot(group);
  ClipboardLiveSnapshot snapshot = full;
  snapshot.cursor.reset();
  snapshot.lease.reset();
  snapshot.leaseUntil.reset();
  snapshot.lastLocalVersion.reset();
  snapshot.lastLocalDigest.reset();
  snapshot.lastLocalEvent.reset();
  const json::Value object = snapshot.toJson();
  for (const auto& key : optionalKeys) EXPECT_FALSE(object.contains(key)) << key;
  EXPECT_EQ(ClipboardLiveSnapshot::fromJson(object), snapshot);

  json::Value nulls = full.toJson();
  for (const auto& key : optionalKeys) nulls[key] = nullptr;
  EXPECT_EQ(ClipboardLiveSnapshot::fromJson(nulls), snapshot);
}

TEST(ClipboardLiveSnapshot, EveryOtherKeyIsRequiredAndUnknownKeysAreIgnored) {
  const testing::LiveClipboardGroup group;
  const json::Value object = fullSnapshot(group).toJson();
  for (const std::string key :
       {"configuration", "pending", "received", "compat", "failed", "seen", "receipts", "revision"}) {
    SCOPED_TRACE(key);
    json::Value without = object;
    without.erase(key);
    EXPECT_FAILURE(ClipboardLiveSnapshot::fromJson(without), json::JsonError::missingKey);
    json::Value nulled = object;
    nulled[key] = nullptr;
    EXPECT_FAILURE(ClipboardLiveSnapshot::fromJson(nulled), json::JsonError::nullValue);
  }
  for (const std::string key : {"scope", "endpoint", "certificate", "delegatePrivate", "senders"}) {
    SCOPED_TRACE(key);
    json::Value without = object;
    without["configuration"].erase(key);
    EXPECT_FAILURE(ClipboardLiveSnapshot::fromJson(without), json::JsonError::missingKey);
  }
  json::Value withoutEnvelope = object;
  withoutEnvelope["failed"][0].erase("envelope");
  EXPECT_FAILURE(ClipboardLiveSnapshot::fromJson(withoutEnvelope), json::JsonError::missingKey);

  json::Value extended = object;
  extended["later"] = "ignored";
  extended["configuration"]["later"] = 1;
  extended["pending"][0]["later"] = true;
  EXPECT_EQ(ClipboardLiveSnapshot::fromJson(extended), ClipboardLiveSnapshot::fromJson(object));
}

TEST(ClipboardLiveSnapshot, ReadingChecksTheJsonTypes) {
  const testing::LiveClipboardGroup group;
  const json::Value object = fullSnapshot(group).toJson();
  struct Case {
    std::string name;
    std::function<void(json::Value&)> change;
    json::JsonError expected;
  };
  const std::vector<Case> cases{
      {"a negative revision", [](json::Value& o) { o["revision"] = -1; }, json::JsonError::invalidValue},
      {"a cursor as text", [](json::Value& o) { o["cursor"] = "41"; }, json::JsonError::wrongType},
      {"seen as a list", [](json::Value& o) { o["seen"] = json::Value::array(); }, json::JsonError::wrongType},
      {"a seen expiry as text", [](json::Value& o) { o["seen"]["A/B"] = "1"; }, json::JsonError::wrongType},
      {"a receipt that is no Base64", [](json::Value& o) { o["receipts"]["live/A/B"] = "#"; },
       json::JsonError::invalidValue},
      {"a lease that is no UUID", [](json::Value& o) { o["lease"] = "lease"; }, json::JsonError::invalidValue},
      {"pending as an object", [](json::Value& o) { o["pending"] = json::Value::object(); },
       json::JsonError::wrongType},
  };
  for (const auto& c : cases) {
    json::Value changed = object;
    c.change(changed);
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(ClipboardLiveSnapshot::fromJson(changed), c.expected);
  }
}

TEST(ClipboardLiveSnapshot, KeepNewestClipsDropsTheOldestUntilBothBoundsHold) {
  auto clip = [](unsigned n, std::size_t length) {
    return ReceivedClipboard{uuidOf(n), uuidOf(100), std::string(length, 'c'), liveNow, std::nullopt};
  };
  auto encodedLength = [](const std::vector<ReceivedClipboard>& clips) {
    json::Value array = json::Value::array();
    for (const auto& c : clips) array.push_back(c.toJson());
    return json::write(array).size();
  };
  std::vector<ReceivedClipboard> clips{clip(1, 10), clip(2, 10), clip(3, 10), clip(4, 10)};
  keepNewestClips(clips, 3, 1'000'000);
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips.front().id, uuidOf(2));

  // A bound of exactly the list's length keeps it; one byte less drops the oldest.
  const std::size_t whole = encodedLength(clips);
  keepNewestClips(clips, 3, whole);
  EXPECT_EQ(clips.size(), 3u);
  keepNewestClips(clips, 3, whole - 1);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips.front().id, uuidOf(3));
  EXPECT_LE(encodedLength(clips), whole - 1);

  keepNewestClips(clips, 3, 1);
  EXPECT_TRUE(clips.empty());
}

}  // namespace
}  // namespace quillix
