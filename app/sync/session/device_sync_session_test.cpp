#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/identity/identity_store_error.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/sync_session_fixture.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using testing::SyncSessionTest;

fs::perms modeOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

std::string fileText(const fs::path& file) { return textOf(files::read(file, 1 << 22)); }

class SessionTest : public SyncSessionTest {};

TEST_F(SessionTest, FirstStartMakesAPrivateFolderAndTouchesNothingElse) {
  auto& session = open();
  EXPECT_EQ(modeOf(base), fs::perms::owner_all);
  EXPECT_EQ(modeOf(base.parent_path()), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(base / kConfigurationFileName));
  EXPECT_EQ(session.cloudPhase(), "未迁移");
  EXPECT_FALSE(keychainItemExists());
  EXPECT_FALSE(session.configuration().group);
}

TEST_F(SessionTest, AnExistingFolderIsMadePrivateAndItsConfigurationRead) {
  fs::create_directories(base);
  fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  SyncConfiguration stored;
  stored.cloudMigrationRequested = true;
  stored.learning = true;
  writeConfiguration(stored);
  auto& session = open();
  EXPECT_EQ(modeOf(base), fs::perms::owner_all);
  EXPECT_EQ(session.cloudPhase(), "待同步");
  EXPECT_EQ(session.authorization().withLease(session.authorization().lease(), [](SyncConsent c) { return c; }),
            (SyncConsent{true, false}));
}

TEST_F(SessionTest, AConfigurationThatDoesNotDecodeFailsTheCreation) {
  fs::create_directories(base);
  for (const char* text : {"{", R"({"clipboard":true})"}) {
    SCOPED_TRACE(text);
    files::writeAtomically(base / kConfigurationFileName, bytesOf(text));
    EXPECT_THROW(open(), Failure<json::JsonError>);
  }
}

TEST_F(SessionTest, WithoutAnIdentityARefreshFailsAndOpensNoReplica) {
  SyncConfiguration stored;
  stored.group = encoding::Uuid::random();
  stored.endpoint = Url::parse(server.baseUrl());
  writeConfiguration(stored);
  EXPECT_FAILURE(open().refreshDeviceStatus(), IdentityStoreError::absent);
  EXPECT_FALSE(fs::exists(base / "Database"));
  EXPECT_TRUE(server.log().empty());
}

TEST_F(SessionTest, WithoutAGroupRefreshesDoNothing) {
  auto& session = open();
  session.refreshDeviceStatus();
  session.refreshMembership();
  EXPECT_TRUE(server.log().empty());
  EXPECT_FALSE(fs::exists(base / kConfigurationFileName));
}

// ---- Device status --------------------------------------------------------

TEST_F(SessionTest, TheFirstRefreshAfterJoiningRegistersThisDeviceAsADesktop) {
  joinGroup([](SyncConfiguration& c) {
    c.profileRegistered.reset();
    c.personalEpoch.reset();
  });
  auto& session = open();
  session.refreshDeviceStatus();
  EXPECT_EQ(operations(),
            (std::vector{RelayOperation::deviceStatus, RelayOperation::registerProfile, RelayOperation::deviceStatus}));
  EXPECT_EQ(relayRow(self->device()).kind, "macos");
  const auto stored = session.configuration();
  EXPECT_EQ(stored.profileRegistered, true);
  EXPECT_EQ(stored.personalEpoch, PersonalDataReset::generation());
  EXPECT_EQ(session.deviceStatuses().size(), 2u);
  server.clearLog();
  session.refreshDeviceStatus();
  EXPECT_EQ(operations(), std::vector{RelayOperation::deviceStatus});
}

TEST_F(SessionTest, ActivityIsSavedOnlyWhenAMinuteHasPassedOrTheIdleDaysMoved) {
  joinGroup();
  auto& session = open();
  session.refreshDeviceStatus();
  EXPECT_EQ(session.configuration().lastActivity, kNow);
  EXPECT_EQ(session.configuration().idleDays, 30);
  struct Step {
    std::uint64_t after;  // seconds since the first refresh
    std::optional<std::int64_t> relayIdleDays;
    std::uint64_t lastActivity;
  };
  for (const auto& step : {Step{30, {}, kNow}, Step{59, {}, kNow}, Step{60, {}, kNow + 60},
                           Step{70, 45, kNow + 70}, Step{80, {}, kNow + 70}}) {
    SCOPED_TRACE(step.after);
    if (step.relayIdleDays) {
      auto row = relayRow(self->device());
      row.idleDays = *step.relayIdleDays;
      relay.setDevice(id, row);
    }
    clock.setWallTime(static_cast<double>(kNow + step.after));
    relay.setClock(kNow + step.after);
    session.refreshDeviceStatus();
    EXPECT_EQ(session.configuration().lastActivity, step.lastActivity);
  }
  EXPECT_EQ(session.configuration().idleDays, 45);
}

TEST_F(SessionTest, WithoutItsOwnRowEveryRefreshSavesAndKeepsTheIdleDays) {
  joinGroup([](SyncConfiguration& c) { c.idleDays = 12; });
  const GroupSetup other = GroupSetup::create(a.identity);
  replicaA.initializeGroup(other);
  client.registerGroup(other.membership());
  relay.answerStatusWithGroup(id, other.membership().anchor().group);
  auto& session = open();
  for (std::uint64_t after : {0u, 10u}) {
    clock.setWallTime(static_cast<double>(kNow + after));
    session.refreshDeviceStatus();
    EXPECT_EQ(session.configuration().lastActivity, kNow + after);
    EXPECT_EQ(session.configuration().idleDays, 12);
  }
}

TEST_F(SessionTest, ANewGroupsSharingDefaultsAreAppliedOnce) {
  joinGroup([](SyncConfiguration& c) {
    c.learning = c.clipboard = false;
    c.newGroupSharingDefaultsPending = true;
  });
  auto& session = open();
  session.refreshDeviceStatus();
  const auto stored = session.configuration();
  EXPECT_TRUE(stored.learning && stored.clipboard);
  EXPECT_EQ(stored.automaticClipboard, true);
  ASSERT_TRUE(stored.automaticClipboardGeneration);
  EXPECT_EQ(*stored.automaticClipboardGeneration, encoding::Uuid::parse(*stored.automaticClipboardGeneration).text());
  EXPECT_FALSE(stored.newGroupSharingDefaultsPending);
  EXPECT_EQ(session.authorization().withLease(session.authorization().lease(), [](SyncConsent c) { return c; }),
            (SyncConsent{true, true}));
  EXPECT_EQ(defaults::Defaults::appGroup().boolean("automatic-clipboard-enabled"), true);
  session.refreshDeviceStatus();
  EXPECT_EQ(session.configuration().automaticClipboardGeneration, stored.automaticClipboardGeneration);
}

TEST_F(SessionTest, GroupControlBelongsToDesktopsWhileEveryActiveDeviceIsOne) {
  joinGroup();
  auto& session = open();
  EXPECT_FALSE(session.permitsGroupControl());
  struct Case {
    const char* otherKind;
    bool otherInactive;
    bool permitted;
  };
  for (const auto& c : {Case{"macos", false, true}, Case{"windows", false, true}, Case{"ios", true, true},
                        Case{"ios", false, false}, Case{"android", false, false}}) {
    SCOPED_TRACE(std::string(c.otherKind) + (c.otherInactive ? " inactive" : ""));
    auto row = relayRow(a.identity.device());
    row.kind = c.otherKind;
    row.inactive = c.otherInactive;
    relay.setDevice(id, row);
    auto own = relayRow(self->device());
    own.kind = "macos";
    relay.setDevice(id, own);
    session.refreshDeviceStatus();
    EXPECT_EQ(session.permitsGroupControl(), c.permitted);
  }
}

// ---- Departures the relay reports -----------------------------------------

struct DepartureCase {
  const char* name;
  // Makes the relay report this device departed; the reason it then records.
  std::function<void(SyncSessionTest&)> arrange;
  std::optional<std::string> wipedWith;  // nothing: refused, nothing deleted
};

const DepartureCase kDepartureCases[] = {
    {"RemovedBySignedStatement",
     [](SyncSessionTest& t) { t.changeAtA({GroupMember(t.a.identity, DevicePermissions::all)}); },
     "removed"},
    {"RemovedWithTheRelaysReason",
     [](SyncSessionTest& t) {
       t.changeAtA({GroupMember(t.a.identity, DevicePermissions::all)});
       auto row = t.relayRow(t.self->device());
       row.reason = "移除";
       t.relay.setDevice(t.id, row);
     },
     "移除"},
    {"RemovedWithAnOverlongReason",
     [](SyncSessionTest& t) {
       t.changeAtA({GroupMember(t.a.identity, DevicePermissions::all)});
       auto row = t.relayRow(t.self->device());
       row.reason = std::string(1 << 20, 'x');
       t.relay.setDevice(t.id, row);
     },
     "removed"},
    {"DepartedButStillListed",
     [](SyncSessionTest& t) {
       auto row = t.relayRow(t.self->device());
       row.departed = true;
       row.reason = "removed";
       t.relay.setDevice(t.id, row);
     },
     std::nullopt},
    {"DepartedAndTheMembershipRefused",
     [](SyncSessionTest& t) {
       t.changeAtA({GroupMember(t.a.identity, DevicePermissions::all)});
       t.relay.setHostility({.refused = {RelayOperation::membership}});
     },
     std::nullopt},
    {"DepartedAndTheMembershipRolledBack",
     [](SyncSessionTest& t) {
       t.changeAtA({GroupMember(t.a.identity, DevicePermissions::all)});
       // The founding statement, older than the one this device holds.
       t.relay.setHostility({.statement = t.relay.group(t.id).statement->history->front()});
     },
     std::nullopt},
};

void PrintTo(const DepartureCase& c, std::ostream* os) { *os << c.name; }

class ReportedDepartureTest : public SyncSessionTest, public ::testing::WithParamInterface<DepartureCase> {};

TEST_P(ReportedDepartureTest, WipesOnlyWhatTheSignedMembershipConfirms) {
  joinGroup();
  auto& session = open();
  GetParam().arrange(*this);
  if (GetParam().wipedWith) {
    session.refreshDeviceStatus();
    EXPECT_EQ(session.configuration().departed, GetParam().wipedWith);
    EXPECT_FALSE(session.configuration().group);
    EXPECT_FALSE(fs::exists(base / "Database"));
    EXPECT_FALSE(keychainItemExists());
  } else {
    const std::string before = fileText(base / kConfigurationFileName);
    EXPECT_ANY_THROW(session.refreshDeviceStatus());
    EXPECT_EQ(fileText(base / kConfigurationFileName), before);
    EXPECT_TRUE(fs::exists(base / "Database"));
    EXPECT_TRUE(keychainItemExists());
  }
}

INSTANTIATE_TEST_SUITE_P(Session, ReportedDepartureTest, ::testing::ValuesIn(kDepartureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, TheRefusalsOfAReportedDepartureAreTheirOwnErrors) {
  joinGroup();
  auto& session = open();
  auto row = relayRow(self->device());
  row.departed = true;
  relay.setDevice(id, row);
  EXPECT_FAILURE(session.refreshDeviceStatus(), RelayClientError::invalidResponse);
  relay.setHostility({.statement = relay.group(id).statement->history->front()});
  EXPECT_FAILURE(session.refreshDeviceStatus(), MembershipError::rollback);
  relay.setHostility({.refused = {RelayOperation::membership}});
  try {
    session.refreshDeviceStatus();
    ADD_FAILURE() << "no failure";
  } catch (const RelayClientFailure& failure) {
    EXPECT_EQ(failure.status(), 403);
  }
}

// ---- Membership ------------------------------------------------------------

TEST_F(SessionTest, TheMembershipFollowsTheRelayOnlyWithAMatchingPackage) {
  joinGroup();
  auto& session = open();
  session.refreshMembership();
  EXPECT_EQ(operations(), std::vector{RelayOperation::membership});

  const std::vector<GroupMember> both{GroupMember(a.identity, DevicePermissions::all),
                                      GroupMember(*self, DevicePermissions::all)};
  const auto other = replicaA.prepareMemberChange(
      id, {GroupMember(a.identity, DevicePermissions::all), GroupMember(*self, DevicePermissions::clipboard)}, kNow);
  changeAtA(both);
  relay.setPackage(id, other.packages.at(0));
  EXPECT_FAILURE(session.refreshMembership(), MembershipError::equivocation);

  changeAtA(both);
  server.clearLog();
  session.refreshMembership();
  EXPECT_EQ(operations(), (std::vector{RelayOperation::membership, RelayOperation::keyPackage}));
  server.clearLog();
  session.refreshMembership();
  EXPECT_EQ(operations(), std::vector{RelayOperation::membership});
}

}  // namespace
}  // namespace quillix::sync
