#include <gtest/gtest.h>

#include <functional>

#include "kit/learning/input_data_error.h"
#include "kit/learningsync/recency_operation.h"
#include "kit/learningsync/recent_learning_server_status.h"
#include "kit/learningsync/recent_learning_sync_error.h"
#include "kit/learningsync/signed_recency_request.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/learning_sync_fixtures.h"
#include "testing/read_alike.h"

namespace quillix {
namespace {

using testing::fixedIdentity;
using testing::uuidOf;
using Error = RecentLearningSyncError;

constexpr std::uint64_t kNow = 1'800'000'000;
constexpr std::uint64_t kLastSecond = 259'200'086'399;

class RecentLearningServerStatusTest : public ::testing::Test {
 protected:
  DeviceIdentity a = fixedIdentity(1);
  DeviceIdentity b = fixedIdentity(2);
  GroupSetup setup = GroupSetup::create(a).changingMembers(
      {GroupMember(a, DevicePermissions::all), GroupMember(b, DevicePermissions::all)}, a);
  RecentLearningPolicy policy = testing::recencyPolicyAt(kNow);
  Bytes archive = testing::smallRecencyArchive(policy.referenceDay());
  RecentLearningEnvelope own = RecentLearningEnvelope::seal(archive, setup, a, kNow, policy);
  RecentLearningEnvelope peer = RecentLearningEnvelope::seal(archive, setup, b, kNow, policy);

  SignedRecencyRequest request(std::uint8_t operation, const std::string& body = "{}",
                               std::uint64_t issuedAt = kNow) const {
    return SignedRecencyRequest::sign(setup.membership().statement().group, a, operation, viewOf(body), issuedAt);
  }

  // A valid answer to `request`.
  RecentLearningServerStatus answer(const SignedRecencyRequest& to) const {
    const auto& statement = setup.membership().statement();
    RecentLearningServerStatus status;
    status.group = to.group;
    status.sender = to.sender;
    status.nonce = to.nonce;
    status.epoch = statement.epoch;
    status.membershipRevision = statement.revision;
    status.serverTime = to.issuedAt;
    status.referenceDay = static_cast<std::int64_t>(to.issuedAt / 86'400);
    status.ready = true;
    if (to.operation == RecencyOperation::push) {
      status.accepted = true;
      status.event = own.event;
      status.publishedEvent = own.event.text();
    }
    if (to.operation == RecencyOperation::pull) status.next = "";
    return status;
  }
};

std::vector<encoding::Uuid> distinctIds(unsigned count) {
  std::vector<encoding::Uuid> ids;
  for (unsigned i = 0; i < count; ++i) ids.push_back(uuidOf(0x7000 + i));
  return ids;
}

TEST_F(RecentLearningServerStatusTest, ValidationTable) {
  using Change = std::function<void(RecentLearningServerStatus&)>;
  struct Case {
    const char* name;
    std::uint8_t operation;
    Change change;
    std::optional<Error> error;
    std::string body = "{}";
    std::uint64_t issuedAt = kNow;
  };
  const std::string ownEvent = own.event.text();
  const std::string peerText = b.device().text();
  const Case cases[] = {
      {"hello as answered", RecencyOperation::hello, [](auto&) {}, std::nullopt},
      {"push as answered", RecencyOperation::push, [](auto&) {}, std::nullopt},
      {"pull at the end", RecencyOperation::pull, [](auto&) {}, std::nullopt},
      // Context.
      {"version 2", RecencyOperation::hello, [](auto& s) { s.version = 2; }, Error::wrongContext},
      {"another group", RecencyOperation::hello, [](auto& s) { s.group = uuidOf(9); }, Error::wrongContext},
      {"another sender", RecencyOperation::hello, [&](auto& s) { s.sender = b.device(); }, Error::wrongContext},
      {"another nonce", RecencyOperation::hello, [](auto& s) { s.nonce = uuidOf(9); }, Error::wrongContext},
      {"another epoch", RecencyOperation::hello, [](auto& s) { s.epoch += 1; }, Error::wrongContext},
      {"another revision", RecencyOperation::hello, [](auto& s) { s.membershipRevision -= 1; }, Error::wrongContext},
      {"64 missing, not ready", RecencyOperation::hello, [](auto& s) { s.missing = distinctIds(64), s.ready = false; },
       std::nullopt},
      {"65 missing", RecencyOperation::hello, [](auto& s) { s.missing = distinctIds(65), s.ready = false; },
       Error::wrongContext},
      {"a missing id twice", RecencyOperation::hello,
       [](auto& s) { s.missing = {uuidOf(5), uuidOf(6), uuidOf(5)}, s.ready = false; }, Error::wrongContext},
      {"none missing, not ready", RecencyOperation::hello, [](auto& s) { s.ready = false; }, Error::wrongContext},
      {"missing, yet ready", RecencyOperation::hello, [](auto& s) { s.missing = distinctIds(1); }, Error::wrongContext},
      {"another group and a bad clock", RecencyOperation::hello,
       [](auto& s) { s.group = uuidOf(9), s.serverTime += 1000; }, Error::wrongContext},
      // The published event is read before the clock.
      {"published event no UUID", RecencyOperation::pull,
       [](auto& s) { s.publishedEvent = "event", s.serverTime += 1000; }, Error::invalidWire},
      {"published event no UUID, push", RecencyOperation::push, [](auto& s) { s.publishedEvent = "x"; },
       Error::invalidWire},
      // Time.
      {"the last second of day 3,000,000", RecencyOperation::pull,
       [](auto& s) { s.serverTime = kLastSecond, s.referenceDay = 3'000'000; }, std::nullopt, "{}", kLastSecond},
      {"one second later", RecencyOperation::pull,
       [](auto& s) { s.serverTime = kLastSecond + 1, s.referenceDay = 3'000'001; }, Error::invalidTime, "{}",
       kLastSecond + 1},
      {"day 89", RecencyOperation::pull,
       [](auto& s) { s.serverTime = 89 * 86'400 + 5, s.referenceDay = 89; }, Error::invalidTime, "{}", 89 * 86'400},
      {"day 90", RecencyOperation::pull, [](auto& s) { s.serverTime = 90 * 86'400, s.referenceDay = 90; },
       std::nullopt, "{}", 90 * 86'400},
      {"reference day one behind", RecencyOperation::pull, [](auto& s) { s.referenceDay -= 1; }, Error::invalidTime},
      {"reference day one ahead", RecencyOperation::pull, [](auto& s) { s.referenceDay += 1; }, Error::invalidTime},
      {"server 299 s behind", RecencyOperation::pull, [](auto& s) { s.serverTime -= 299; }, std::nullopt},
      {"server 299 s ahead", RecencyOperation::pull, [](auto& s) { s.serverTime += 299; }, std::nullopt},
      {"server 300 s behind", RecencyOperation::pull, [](auto& s) { s.serverTime -= 300; }, Error::invalidTime},
      {"server 300 s ahead", RecencyOperation::pull, [](auto& s) { s.serverTime += 300; }, Error::invalidTime},
      // Hello.
      {"hello with the own envelope", RecencyOperation::hello,
       [&](auto& s) { s.envelope = own, s.publishedEvent = ownEvent; }, std::nullopt},
      {"hello, envelope left out as known", RecencyOperation::hello,
       [&](auto& s) { s.publishedEvent = ownEvent, s.conditionalSnapshots = true; }, std::nullopt,
       R"({"knownEvent":")" + ownEvent + "\"}"},
      {"hello, known event in lower case", RecencyOperation::hello,
       [&](auto& s) { s.publishedEvent = ownEvent, s.conditionalSnapshots = true; }, Error::invalidWire,
       R"({"knownEvent":")" + testing::lowerCased(ownEvent) + "\"}"},
      {"hello, another event known", RecencyOperation::hello,
       [&](auto& s) { s.publishedEvent = ownEvent, s.conditionalSnapshots = true; }, Error::invalidWire,
       R"({"knownEvent":")" + peer.event.text() + "\"}"},
      {"hello, nothing known", RecencyOperation::hello,
       [&](auto& s) { s.publishedEvent = ownEvent, s.conditionalSnapshots = true; }, Error::invalidWire},
      {"hello, known but not conditional", RecencyOperation::hello, [&](auto& s) { s.publishedEvent = ownEvent; },
       Error::invalidWire, R"({"knownEvent":")" + ownEvent + "\"}"},
      {"hello, known but conditional false", RecencyOperation::hello,
       [&](auto& s) { s.publishedEvent = ownEvent, s.conditionalSnapshots = false; }, Error::invalidWire,
       R"({"knownEvent":")" + ownEvent + "\"}"},
      {"hello, envelope without published event", RecencyOperation::hello, [&](auto& s) { s.envelope = own; },
       Error::invalidWire},
      {"hello, published event in lower case", RecencyOperation::hello,
       [&](auto& s) { s.envelope = own, s.publishedEvent = testing::lowerCased(ownEvent); }, Error::invalidWire},
      {"hello, another device's envelope", RecencyOperation::hello,
       [&](auto& s) { s.envelope = peer, s.publishedEvent = peer.event.text(); }, Error::invalidWire},
      {"hello, envelope of another event", RecencyOperation::hello,
       [&](auto& s) { s.envelope = own, s.publishedEvent = peer.event.text(); }, Error::invalidWire},
      // Push.
      {"push not accepted", RecencyOperation::push, [](auto& s) { s.accepted = false; }, Error::invalidWire},
      {"push acceptance absent", RecencyOperation::push, [](auto& s) { s.accepted.reset(); }, Error::invalidWire},
      {"push without event", RecencyOperation::push, [](auto& s) { s.event.reset(); }, Error::invalidWire},
      // Pull.
      {"pull with a peer", RecencyOperation::pull, [&](auto& s) { s.envelope = peer, s.next = peerText; },
       std::nullopt},
      {"pull without next", RecencyOperation::pull, [](auto& s) { s.next.reset(); }, Error::invalidWire},
      {"pull, next no UUID", RecencyOperation::pull, [&](auto& s) { s.envelope = peer, s.next = "next"; },
       Error::invalidWire},
      {"pull, next without envelope", RecencyOperation::pull, [&](auto& s) { s.next = peerText; },
       Error::invalidWire},
      {"pull, envelope at the end", RecencyOperation::pull, [&](auto& s) { s.envelope = peer; }, Error::invalidWire},
      {"pull, next in lower case", RecencyOperation::pull,
       [&](auto& s) {
         s.envelope = peer;
         s.envelope->sender = uuidOf(0xABC);
         s.next = testing::lowerCased(uuidOf(0xABC).text());
       },
       Error::invalidWire},
      {"pull, next names another sender", RecencyOperation::pull,
       [&](auto& s) { s.envelope = peer, s.next = a.device().text(); }, Error::invalidWire},
      {"pull of the own envelope", RecencyOperation::pull,
       [&](auto& s) { s.envelope = own, s.next = a.device().text(); }, Error::invalidWire},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SignedRecencyRequest sent = request(c.operation, c.body, c.issuedAt);
    RecentLearningServerStatus status = answer(sent);
    c.change(status);
    if (c.error) {
      Error error = *c.error;
      EXPECT_FAILURE(status.validate(sent, setup), error);
    } else {
      EXPECT_NO_THROW(status.validate(sent, setup)) << c.name;
      EXPECT_NO_THROW(status.policy()) << c.name;
    }
  }
}

TEST_F(RecentLearningServerStatusTest, AHelloBodyThatIsNoJsonPassesItsError) {
  const SignedRecencyRequest sent = request(RecencyOperation::hello, "not json");
  RecentLearningServerStatus status = answer(sent);
  status.publishedEvent = own.event.text();
  status.conditionalSnapshots = true;
  EXPECT_FAILURE(status.validate(sent, setup), json::JsonError::malformed);
}

TEST_F(RecentLearningServerStatusTest, PolicyHoldsTheServersDayAndTheWindow) {
  RecentLearningServerStatus status = answer(request(RecencyOperation::pull));
  EXPECT_EQ(status.policy(), RecentLearningPolicy(status.referenceDay, 90));
  for (std::int64_t day : {89, 3'000'001}) {
    status.referenceDay = day;
    EXPECT_FAILURE(status.policy(), InputDataError::invalidRecord);
  }
  for (std::int64_t day : {90, 3'000'000}) {
    status.referenceDay = day;
    EXPECT_EQ(status.policy().referenceDay(), day);
  }
}

// The answer is read for the members the status reads, its envelope's too:
// changed in every way, it reads or fails as the whole tree.
TEST_F(RecentLearningServerStatusTest, ReadsTheAnswerAsTheWholeTree) {
  RecentLearningServerStatus status = answer(request(RecencyOperation::push));
  status.missing = distinctIds(2);
  status.envelope = peer;
  testing::expectReadsAsTheTree<RecentLearningServerStatus, Error>(status.toJson(), RecentLearningServerStatus::decode);
}

TEST_F(RecentLearningServerStatusTest, JsonFormLeavesOutWhatIsAbsentAndReadsNullAsAbsent) {
  RecentLearningServerStatus status = answer(request(RecencyOperation::pull));
  status.missing = distinctIds(2);
  status.ready = false;
  const json::Value bare = status.toJson();
  EXPECT_EQ(bare.size(), 12u);  // "next" beside the eleven
  EXPECT_EQ(RecentLearningServerStatus::fromJson(bare), status);

  status.accepted = true;
  status.event = own.event;
  status.envelope = peer;
  status.conditionalSnapshots = false;
  EXPECT_EQ(RecentLearningServerStatus::fromJson(json::parse(json::write(status.toJson()))), status);

  json::Value nulls = bare;
  for (const char* key : {"accepted", "event", "envelope", "next", "conditionalSnapshots"}) nulls[key] = nullptr;
  nulls["unknown"] = {{"x", 1}};
  nulls["missing"] = {testing::lowerCased(uuidOf(0xAB).text())};
  const RecentLearningServerStatus read = RecentLearningServerStatus::fromJson(nulls);
  EXPECT_FALSE(read.accepted || read.event || read.envelope || read.next || read.conditionalSnapshots);
  EXPECT_EQ(read.missing, std::vector<encoding::Uuid>{uuidOf(0xAB)});

  for (const char* key : {"version", "group", "sender", "nonce", "epoch", "membershipRevision", "serverTime",
                          "referenceDay", "ready", "missing", "publishedEvent"}) {
    json::Value without = bare;
    without.erase(key);
    EXPECT_FAILURE(RecentLearningServerStatus::fromJson(without), json::JsonError::missingKey);
    json::Value nullValue = bare;
    nullValue[key] = nullptr;
    EXPECT_FAILURE(RecentLearningServerStatus::fromJson(nullValue), json::JsonError::nullValue);
  }
  json::Value badEvent = bare;
  badEvent["event"] = "no uuid";
  EXPECT_FAILURE(RecentLearningServerStatus::fromJson(badEvent), json::JsonError::invalidValue);
}

}  // namespace
}  // namespace quillix
