#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "app/sync/sync_configuration_file.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/device_pairing.h"
#include "kit/identity/pairing/quick_pair_qr.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_sync_pass.h"
#include "platform/files/file_io.h"
#include "platform/paths/paths.h"
#include "testing/expect_failure.h"
#include "testing/sync_session_fixture.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using testing::SyncSessionTest;

constexpr const char* kOtherEpoch = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

class SnapshotTest : public SyncSessionTest {
 public:
  std::uint64_t epoch() { return replicaA.group(id).membership().statement().epoch; }
  QuickPairTicket ticketUntil(std::uint64_t expiresAt) const { return {encoding::Uuid::random(), "123456", expiresAt}; }
  QuickPairQR qrOf(const QuickPairTicket& ticket) {
    return {DeviceInvitation(Url::parse(server.baseUrl()), replicaA.group(id).membership().anchor()), ticket.ticket,
            Bytes(QuickPairQR::secretSize, 7), ticket.expiresAt};
  }
  // This device asks to join a group A founds apart, through its invitation.
  void joinAnother(SyncConfiguration& c, std::uint64_t requestExpiry) {
    other = GroupSetup::create(a.identity);
    c.group.reset();
    c.joining = DeviceInvitation(Url::parse("https://relay.example/other"), other->membership().anchor());
    c.request = PairRequest::create(*self, requestExpiry - PairRequest::longestLifetime);
  }
  void setCurrentEpoch(const std::string& epoch) const {
    files::writeAtomically(paths::storageFolder() / PersonalDataReset::epochFileName, viewOf(epoch));
  }
  SyncConfiguration stored() const { return loadConfiguration(base / kConfigurationFileName); }

  std::optional<GroupSetup> other;
};

// What one snapshot shows, and what it leaves in the configuration file.
struct Expected {
  bool configured = true;
  bool canManage = false;
  bool invitation = false;
  bool ticketShown = false;
  bool ticketKept = false;
  std::optional<std::string> departed = std::nullopt;
  bool joining = false;
  bool code = false;
  std::uint64_t joiningExpiresAt = 0;
  bool joiningExpired = false;
};

struct SnapshotCase {
  std::string name;
  std::function<void(SnapshotTest&, SyncConfiguration&)> configure;
  bool control = false;  // the device table gives this Mac group control
  std::optional<std::string> currentEpoch = std::nullopt;
  Expected expected;
};

void PrintTo(const SnapshotCase& c, std::ostream* out) { *out << c.name; }

class SnapshotCaseTest : public SnapshotTest, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(SnapshotCaseTest, ShowsAndChangesWhatTheStateCallsFor) {
  const auto& c = GetParam();
  joinGroup([&](SyncConfiguration& configuration) {
    if (c.configure) c.configure(*this, configuration);
  });
  if (c.currentEpoch) setCurrentEpoch(*c.currentEpoch);
  auto& session = open();
  if (c.control) {
    desktopsOnly();
    session.refreshDeviceStatus();
  }
  const DeviceSyncInfo info = session.info();
  const Expected& e = c.expected;
  EXPECT_EQ(info.configured, e.configured);
  EXPECT_EQ(info.count, e.configured ? 2 : 0);
  EXPECT_EQ(info.canManage, e.canManage);
  EXPECT_EQ(info.invitation.has_value(), e.invitation);
  EXPECT_EQ(info.ticket.has_value(), e.ticketShown);
  EXPECT_EQ(info.quickInvitation.has_value(), e.ticketShown);
  EXPECT_EQ(stored().ticket.has_value(), e.ticketKept);
  EXPECT_EQ(stored().quickQR.has_value(), e.ticketKept);
  EXPECT_EQ(info.departed, e.departed);
  EXPECT_EQ(info.joining, e.joining);
  EXPECT_EQ(info.code.has_value(), e.code);
  EXPECT_EQ(info.joiningExpiresAt, e.joiningExpiresAt);
  EXPECT_EQ(info.joiningExpired, e.joiningExpired);
  EXPECT_FALSE(info.automaticClipboardReadPaused);
  if (e.departed) {
    EXPECT_FALSE(session.configuration().group);
    EXPECT_FALSE(fs::exists(base / "Database"));
  }
}

using Now = SyncSessionTest;
const SnapshotCase kSnapshotCases[] = {
    {"Member", nullptr, false, std::nullopt, {}},
    {"MemberInControl", nullptr, true, std::nullopt, {.canManage = true, .invitation = true}},
    {"WipePendingFinishesAsRemoved",
     [](SnapshotTest&, SyncConfiguration& c) { c.wipePending = true; }, false, std::nullopt,
     {.configured = false, .departed = "removed"}},
    {"WipePendingKeepsItsReason",
     [](SnapshotTest&, SyncConfiguration& c) {
       c.wipePending = true;
       c.departed = "left";
     },
     false, std::nullopt, {.configured = false, .departed = "left"}},
    {"AnotherPersonalEpochEndsTheMembership",
     [](SnapshotTest&, SyncConfiguration& c) { c.personalEpoch = "initial"; }, false, kOtherEpoch,
     {.configured = false, .departed = "inactive"}},
    {"TheInitialEpochNeverEndsIt", [](SnapshotTest&, SyncConfiguration& c) { c.personalEpoch = kOtherEpoch; },
     false, std::nullopt, {}},
    {"NoStoredEpochNeverEndsIt", [](SnapshotTest&, SyncConfiguration& c) { c.personalEpoch.reset(); }, false,
     kOtherEpoch, {}},
    {"ValidTicketShownInControl",
     [](SnapshotTest& t, SyncConfiguration& c) {
       c.ticket = t.ticketUntil(Now::kNow + 60);
       c.quickQR = t.qrOf(*c.ticket);
       c.ticketEpoch = t.epoch();
     },
     true, std::nullopt, {.canManage = true, .invitation = true, .ticketShown = true, .ticketKept = true}},
    {"ValidTicketHiddenWithoutControl",
     [](SnapshotTest& t, SyncConfiguration& c) {
       c.ticket = t.ticketUntil(Now::kNow + 60);
       c.quickQR = t.qrOf(*c.ticket);
       c.ticketEpoch = t.epoch();
     },
     false, std::nullopt, {.ticketKept = true}},
    {"TicketExpiringNowIsDropped",
     [](SnapshotTest& t, SyncConfiguration& c) {
       c.ticket = t.ticketUntil(Now::kNow);
       c.quickQR = t.qrOf(*c.ticket);
       c.ticketEpoch = t.epoch();
     },
     false, std::nullopt, {}},
    {"TicketWithoutEpochIsDropped",
     [](SnapshotTest& t, SyncConfiguration& c) {
       c.ticket = t.ticketUntil(Now::kNow + 60);
       c.quickQR = t.qrOf(*c.ticket);
     },
     true, std::nullopt, {.canManage = true, .invitation = true}},
    {"TicketOfAnotherEpochIsDropped",
     [](SnapshotTest& t, SyncConfiguration& c) {
       c.ticket = t.ticketUntil(Now::kNow + 60);
       c.quickQR = t.qrOf(*c.ticket);
       c.ticketEpoch = t.epoch() - 1;
     },
     false, std::nullopt, {}},
    {"TicketWithoutAGroupStays",
     [](SnapshotTest& t, SyncConfiguration& c) {
       c.ticket = t.ticketUntil(Now::kNow - 60);
       c.quickQR = t.qrOf(*c.ticket);
       c.group.reset();
     },
     false, std::nullopt, {.configured = false, .ticketKept = true}},
    {"JoiningWithoutAChallenge", [](SnapshotTest& t, SyncConfiguration& c) { t.joinAnother(c, Now::kNow + 300); },
     false, std::nullopt, {.configured = false, .joining = true, .joiningExpiresAt = Now::kNow + 300}},
    {"JoiningWithAChallenge",
     [](SnapshotTest& t, SyncConfiguration& c) {
       t.joinAnother(c, Now::kNow + 300);
       c.challenge = DevicePairing::beginApproval(*c.request, *t.other, t.a.identity, DevicePermissions::all,
                                                  Now::kNow)
                         .challenge();
     },
     false, std::nullopt,
     {.configured = false, .joining = true, .code = true, .joiningExpiresAt = Now::kNow + 300}},
    {"JoiningAfterTheRequestExpired",
     [](SnapshotTest& t, SyncConfiguration& c) {
       t.joinAnother(c, Now::kNow);
       c.challenge = DevicePairing::beginApproval(*c.request, *t.other, t.a.identity, DevicePermissions::all,
                                                  Now::kNow - 10)
                         .challenge();
     },
     false, std::nullopt,
     {.configured = false, .joining = true, .joiningExpiresAt = Now::kNow, .joiningExpired = true}},
    {"QuickDeadlineOverTheRequestsExpiry",
     [](SnapshotTest& t, SyncConfiguration& c) {
       t.joinAnother(c, Now::kNow);
       c.quickDeadline = Now::kNow + 90;
     },
     false, std::nullopt, {.configured = false, .joining = true, .joiningExpiresAt = Now::kNow + 90}},
};

INSTANTIATE_TEST_SUITE_P(Snapshots, SnapshotCaseTest, ::testing::ValuesIn(kSnapshotCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SnapshotTest, WithoutAGroupOnlyTheConfigurationShows) {
  for (const bool withEndpoint : {true, false}) {
    SCOPED_TRACE(withEndpoint);
    SyncConfiguration c;
    if (withEndpoint) c.endpoint = Url::parse("https://relay.example/base");
    c.clipboard = true;
    c.automaticClipboard = true;
    writeConfiguration(c);
    DeviceSyncInfo expected;
    expected.endpoint = withEndpoint ? "https://relay.example/base" : "";
    expected.clipboard = expected.automaticClipboard = true;
    expected.cloudPhase = "未迁移";
    EXPECT_EQ(open().info(), expected);
  }
}

TEST_F(SnapshotTest, AMemberWithoutEveryPermissionNeverManages) {
  joinGroup();
  changeAtA({GroupMember(a.identity, DevicePermissions::all), GroupMember(*self, DevicePermissions::clipboard)});
  auto& session = open();
  desktopsOnly();
  session.refreshDeviceStatus();
  session.refreshMembership();
  ASSERT_TRUE(session.permitsGroupControl());
  const auto info = session.info();
  EXPECT_TRUE(info.configured);
  EXPECT_FALSE(info.canManage);
  EXPECT_FALSE(info.invitation);
}

TEST_F(SnapshotTest, AChallengeOfAnotherGroupIsRefused) {
  joinGroup([&](SyncConfiguration& c) {
    joinAnother(c, kNow + 300);
    c.challenge =
        DevicePairing::beginApproval(*c.request, *other, a.identity, DevicePermissions::all, kNow).challenge();
    c.joining->anchor = replicaA.group(id).membership().anchor();
  });
  EXPECT_FAILURE(open().info(), MembershipError::wrongOwner);
}

// The relay's clips, and the live clips only of this group and epoch.
TEST_F(SnapshotTest, ClipsMergeTheRelaysWithTheLiveOnesOfThisMembership) {
  auto port = std::make_shared<testing::ServingLiveClipboard>();
  live.reset();
  joinGroup();
  const auto event = encoding::Uuid::random();
  replicaA.enqueue(bytesOf("by relay"), SyncDomain::clipboard, id, true, kNow, event);
  RelaySyncPass::run(id, replicaA, *a.vault, client, SyncConsent{true, true}, kNow);
  session = std::make_unique<DeviceSyncSession>(DeviceSyncSession::Services{
      &clock, defaults::Defaults::appGroup(), defaults::Defaults::standard(), port});
  ASSERT_EQ(session->synchronize().received, 1);
  const std::uint64_t epoch = replicaA.group(id).membership().statement().epoch;
  const ReceivedClipboard liveClip{encoding::Uuid::random(), a.identity.device(), "by live", kNow + 600, std::nullopt};
  struct Case {
    std::string name;
    std::optional<LiveClipboardPort::Snapshot> snapshot;
    bool failing;
    std::vector<std::string> texts;
  };
  const auto snapshotOf = [&](const encoding::Uuid& group, std::uint64_t e) {
    LiveClipboardPort::Snapshot s;
    s.certificateGroup = group;
    s.certificateEpoch = e;
    s.received = {liveClip};
    return s;
  };
  const std::vector<Case> cases = {
      {"no live store", std::nullopt, false, {"by relay"}},
      {"unreadable live store", snapshotOf(id, epoch), true, {"by relay"}},
      {"another group", snapshotOf(encoding::Uuid::random(), epoch), false, {"by relay"}},
      {"another epoch", snapshotOf(id, epoch + 1), false, {"by relay"}},
      {"this membership", snapshotOf(id, epoch), false, {"by live", "by relay"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port->served = c.snapshot;
    port->failing = c.failing;
    std::vector<std::string> texts;
    for (const auto& clip : session->info().clips) texts.push_back(clip.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, c.texts);
  }
}

TEST_F(SnapshotTest, TheArchiveConnectionIsGivenOnlyToAMemberUnderItsOwnKey) {
  joinGroup();
  auto& session = open();
  const auto connection = session.archiveConnection(false);
  EXPECT_EQ(connection.publicConnection.group, id);
  EXPECT_EQ(connection.publicConnection.device, self->device());
  EXPECT_EQ(connection.publicConnection.relayEndpoint, Url::parse(server.baseUrl()));
  EXPECT_EQ(connection.publicConnection.anchor, replicaA.group(id).membership().anchor());
  EXPECT_EQ(connection.publicConnection.personalEpoch, PersonalDataReset::generation());
  EXPECT_EQ(connection.identity.device(), self->device());
  EXPECT_TRUE(server.log().empty());

  session.archiveConnection(true);
  EXPECT_EQ(operations(), (std::vector{RelayOperation::deviceStatus, RelayOperation::membership}));
}

struct RefusalCase {
  std::string name;
  std::function<void(SyncConfiguration&)> configure;
  std::function<void(SnapshotTest&)> before;
  bool refresh;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class ArchiveRefusalTest : public SnapshotTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ArchiveRefusalTest, NotAMember) {
  const auto& c = GetParam();
  joinGroup(c.configure);
  auto& session = open();
  if (c.before) c.before(*this);
  server.clearLog();
  EXPECT_FAILURE(session.archiveConnection(c.refresh), MembershipError::notMember);
  if (!c.refresh) {
    EXPECT_TRUE(server.log().empty());
  }
}

const RefusalCase kRefusalCases[] = {
    {"WipePending", [](SyncConfiguration& c) { c.wipePending = true; }, nullptr, false},
    {"RemovedDuringTheRefresh", nullptr,
     [](SnapshotTest& t) { t.changeAtA({GroupMember(t.a.identity, DevicePermissions::all)}); }, true},
};

INSTANTIATE_TEST_SUITE_P(Archive, ArchiveRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SnapshotTest, NoArchiveConnectionWithoutAGroup) {
  EXPECT_FAILURE(open().archiveConnection(true), ReplicaStoreError::missingGroup);
  EXPECT_TRUE(server.log().empty());
}

}  // namespace
}  // namespace quillix::sync
