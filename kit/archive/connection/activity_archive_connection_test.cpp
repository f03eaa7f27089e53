#include "kit/archive/connection/activity_archive_connection.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/identity/membership/membership_error.h"
#include "platform/json/json_error.h"
#include "testing/activity_failure.h"
#include "testing/archive_connection_fixture.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using testing::activityFailureOf;

TEST(ActivityArchiveConnection, VerifiesAgainstItsAnchorEpochAndMembership) {
  const testing::ArchiveConnectionGroup g;
  EXPECT_EQ(g.connection(2).verified("initial").statement().revision, 3u);

  struct Case {
    const char* name;
    std::function<void(ActivityArchiveConnection&)> spoil;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"another epoch", [](auto& c) { c.personalEpoch = "5B0C1F8E-6A4D-4C1E-9F2A-0E6D7C8B9A01"; }, "staleAuthorization"},
      {"another group", [](auto& c) { c.group = testing::uuidOf(0xA2); }, "staleAuthorization"},
      {"anchor of another group", [](auto& c) { c.anchor.group = testing::uuidOf(0xA2); }, "staleAuthorization"},
      {"membership of another group", [](auto& c) { c.membership.group = testing::uuidOf(0xA2); },
       "staleAuthorization"},
  };
  for (const Case& c : cases) {
    ActivityArchiveConnection connection = g.connection();
    c.spoil(connection);
    EXPECT_EQ(activityFailureOf([&] { connection.verified("initial"); }), c.expected) << c.name;
  }
  ActivityArchiveConnection otherOwner = g.connection();
  otherOwner.anchor.ownerPublic = testing::fixedIdentity(3, 2).ownerSigningKey().publicKey().raw();
  EXPECT_FAILURE(otherOwner.verified("initial"), MembershipError::wrongOwner);
  ActivityArchiveConnection stranger = g.connection();
  stranger.device = testing::uuidOf(0x777);
  EXPECT_FAILURE(stranger.verified("initial"), MembershipError::notMember);
}

TEST(ActivityArchiveConnection, JsonFormOfSixRequiredKeys) {
  const testing::ArchiveConnectionGroup g;
  const json::Value written = g.connection(1).toJson();
  EXPECT_EQ(written.size(), 6u);
  json::Value extended = written;
  extended["later"] = {{"x", 1}};
  const ActivityArchiveConnection read = ActivityArchiveConnection::fromJson(extended);
  EXPECT_EQ(read.toJson(), written);
  EXPECT_EQ(read.verified("initial").statement().revision, 2u);
  for (const auto& [key, value] : written.items()) {
    json::Value missing = written;
    missing.erase(key);
    EXPECT_FAILURE(ActivityArchiveConnection::fromJson(missing), json::JsonError::missingKey);
  }
  json::Value badEndpoint = written;
  badEndpoint["relayEndpoint"] = "https://relay example/";
  EXPECT_FAILURE(ActivityArchiveConnection::fromJson(badEndpoint), json::JsonError::invalidValue);
}

}  // namespace
}  // namespace quillix
