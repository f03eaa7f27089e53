#include "app/settings/archive/activity_archive_model.h"

#include <gtest/gtest.h>

#include "app/archivecapture/activity_archive_delegate_keys.h"
#include "kit/archive/activity_error.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "platform/crypto/ed25519.h"
#include "testing/app/archive_model_fixture.h"
#include "testing/archive_queue_fixture.h"

namespace quillix {
namespace {

using Op = ActivityOperation;
using testing::FakeArchiveServer;
using testing::LoggedRequest;

constexpr const char* kMissingGroup = "先在设备与同步中连接设备组";
constexpr const char* kStillOff = "本机记录保持关闭；服务器操作未完成，可重试";
constexpr const char* kUnavailable = "归档暂不可用，现有记录已保留，输入不受影响";
constexpr const char* kInvalidServer = "请填写有效的 HTTPS 归档服务器地址";
constexpr const char* kStale = "授权已变化，请重新连接并确认本设备设置";
constexpr const char* kConnected = "已连接，归档仍由组和本设备分别控制";
constexpr const char* kStarted = "已开启；服务器将保存所选来源的完整明文";

class ArchiveModel : public testing::ArchiveModelFixture {};

TEST_F(ArchiveModel, StartsWithTheDefaultsOfAFreshPage) {
  EXPECT_EQ(model->configuration(), ActivityConfiguration{});
  EXPECT_EQ(model->configuration().maxQueueBytes, 33'554'432);
  EXPECT_FALSE(model->queueStatus());
  EXPECT_TRUE(model->inputEnabled());
  EXPECT_FALSE(model->clipboardEnabled() || model->diagnosticEnabled() || model->allowGroupReaders());
  EXPECT_EQ(model->retentionDays(), 30);
  EXPECT_EQ(model->groupMegabytes(), 100);
  EXPECT_FALSE(model->connected() || model->canManageGroup() || model->busy() || model->serverEnabled());
}

TEST_F(ArchiveModel, OperationsWhileBusyChangeNothing) {
  connect(address());
  server.clearLog();
  const std::vector<std::pair<const char*, std::function<void(ActivityArchiveModel::Done)>>> actions = {
      {"reload", [&](auto done) { model->reload(done); }},
      {"connect", [&](auto done) { model->connect(done); }},
      {"setGroup", [&](auto done) { model->setGroup(true, done); }},
      {"setEnabled", [&](auto done) { model->setEnabled(true, done); }},
      {"applyDeviceSettings", [&](auto done) { model->applyDeviceSettings(done); }},
      {"pause",
       [&](auto done) {
         model->pause(true);
         done();
       }},
      {"backgroundPass", [&](auto done) { model->backgroundPass([] { return true; }, true, done); }},
  };
  for (const auto& [name, operation] : actions) {
    session->block("archiveConnection");
    bool first = false;
    model->reload([&] { first = true; });
    ASSERT_TRUE(
        dispatch::MainQueue::shared().runUntil([&] { return session->blockedIn("archiveConnection"); }, kPatience));
    ASSERT_TRUE(model->busy());
    session->clearCalls();
    bool second = false;
    operation([&] { second = true; });
    EXPECT_TRUE(second) << name << ": ends at once";
    session->release("archiveConnection");
    ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return first; }, kPatience));
    EXPECT_EQ(session->names(), std::vector<std::string>{}) << name;
    EXPECT_EQ(model->message(), "") << name;
    EXPECT_FALSE(model->configuration().paused) << name;
  }
  EXPECT_EQ(operations(), (std::vector<Op>(actions.size(), Op::status))) << "only the reloads' status reads";
}

TEST_F(ArchiveModel, WithoutASessionEveryOperationAsksForAGroup) {
  sessionPresent = false;
  const std::vector<std::function<void()>> actions = {[&] { reload(); },          [&] { connect(address()); },
                                                      [&] { setGroup(true); },    [&] { setEnabled(true); },
                                                      [&] { setEnabled(false); }, [&] { applyDeviceSettings(); }};
  for (std::size_t i = 0; i < actions.size(); ++i) {
    sessionPresent = true;
    reload();
    ASSERT_TRUE(model->connected());
    sessionPresent = false;
    actions[i]();
    EXPECT_FALSE(model->connected()) << i;
    EXPECT_EQ(model->message(), kMissingGroup) << i;
    EXPECT_FALSE(model->busy());
  }
}

TEST_F(ArchiveModel, ReloadLoadsTheContextAndFillsThePage) {
  reload();
  EXPECT_TRUE(model->connected());
  EXPECT_TRUE(model->canManageGroup());
  EXPECT_EQ(model->server(), "https://relay.example/base") << "the group's relay without a stored endpoint";
  EXPECT_TRUE(model->queueStatus());
  EXPECT_TRUE(operations().empty()) << "no endpoint stored, no status read";
  EXPECT_EQ(session->arguments(), std::vector<std::string>{"archiveConnection:refresh"});
  EXPECT_TRUE(ActivityArchiveLocation::load().membership.revision == 1) << "the connection file is published";

  ActivityConfiguration stored;
  stored.endpoint = endpoint;
  stored.providers = {"clipboard.observed.v1", "ime.diagnostic.v1"};
  queue()->configure(stored);
  model->setServer("");
  reload();
  EXPECT_EQ(model->server(), address());
  EXPECT_FALSE(model->inputEnabled());
  EXPECT_TRUE(model->clipboardEnabled() && model->diagnosticEnabled());
  EXPECT_EQ(operations(), std::vector<Op>{Op::status});
  EXPECT_EQ(model->message(), "");
  EXPECT_FALSE(capture->offMainThread);
}

TEST_F(ArchiveModel, AMemberWithoutEveryPermissionCannotManageTheGroup) {
  asMember();
  connect(address());
  EXPECT_TRUE(model->connected());
  EXPECT_FALSE(model->canManageGroup());
  server.clearLog();
  model->setGroupMegabytes(100);
  setGroup(true);
  EXPECT_TRUE(operations().empty());
  EXPECT_EQ(model->message(), kStillOff);
}

TEST_F(ArchiveModel, StatusLimitsBecomeWholeMegabytes) {
  connect(address());
  for (const auto& [bytes, megabytes] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {524'288, 1}, {1'048'576, 1}, {3'145'727, 2}, {104'857'600, 100}}) {
    archive.change(group, [&](FakeArchiveServer::Group& held) { held.maxGroupBytes = bytes; });
    connect(address());
    EXPECT_EQ(model->groupMegabytes(), megabytes) << bytes;
  }
}

TEST_F(ArchiveModel, ReadersOtherThanThisDeviceAllowTheGroup) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> readers;
    bool allowed;
  };
  const Case cases[] = {
      {"no consent", std::nullopt, false},
      {"this device", std::vector{g.self.device().text()}, false},
      {"this and another", std::vector{g.self.device().text(), g.peer.device().text()}, true},
      {"only another", std::vector{g.peer.device().text()}, true},
  };
  for (const Case& c : cases) {
    archive.change(group, [&](FakeArchiveServer::Group& held) {
      held.consents.clear();
      if (c.readers) held.consents[g.self.device()] = {2, true, {"ime.commit.v1"}, *c.readers};
    });
    model->setAllowGroupReaders(!c.allowed);
    connect(address());
    EXPECT_EQ(model->allowGroupReaders(), c.allowed) << c.name;
  }
}

TEST_F(ArchiveModel, AnotherMembershipRevisionKeepsThePageAsItWas) {
  archive.change(group, [](FakeArchiveServer::Group& held) {
    held.membershipRevision = 2;
    held.enabled = true;
    held.retentionDays = 7;
  });
  model->setRetentionDays(40);
  model->setAllowGroupReaders(true);
  connect(address());
  EXPECT_EQ(model->message(), kStale);
  EXPECT_FALSE(model->serverEnabled());
  EXPECT_EQ(model->retentionDays(), 40);
  EXPECT_EQ(model->groupMegabytes(), 100);
  EXPECT_TRUE(model->allowGroupReaders());
}

TEST_F(ArchiveModel, ConnectTrimsTheAddressWhereOthersTakeItAsTyped) {
  connect("\u3000 " + address() + "\n");
  EXPECT_EQ(model->message(), kConnected);
  EXPECT_EQ(model->configuration().endpoint, endpoint);
  EXPECT_EQ(queue()->configuration().endpoint, endpoint);
  EXPECT_EQ(model->server(), "\u3000 " + address() + "\n") << "the field is not rewritten";

  const std::vector<std::pair<const char*, std::function<void()>>> untrimmed = {
      {"setGroup", [&] { setGroup(true); }},
      {"setEnabled", [&] { setEnabled(true); }},
      {"applyDeviceSettings", [&] { applyDeviceSettings(); }},
  };
  server.clearLog();
  for (const auto& [name, operation] : untrimmed) {
    operation();
    EXPECT_EQ(model->message(), kStillOff) << name;
  }
  EXPECT_TRUE(operations().empty());

  for (const char* plain : {"http://127.0.0.1:1/base", "ftp://archive.example"}) {
    connect(plain);
    EXPECT_EQ(model->message(), kInvalidServer) << plain;
    model->setServer(plain);
    setGroup(true);
    EXPECT_EQ(model->message(), kInvalidServer) << plain;
  }
  EXPECT_TRUE(operations().empty());
  EXPECT_EQ(queue()->configuration().endpoint, endpoint);
}

TEST_F(ArchiveModel, ConnectingElsewhereWithdrawsTheLocalConsent) {
  enable();
  const std::uint64_t consent = model->configuration().consentVersion;
  capture->calls.clear();
  connect(address());
  EXPECT_EQ(model->message(), kConnected);
  EXPECT_TRUE(queue()->configuration().enabled);
  EXPECT_EQ(queue()->configuration().consentVersion, consent);
  EXPECT_TRUE(capture->calls.empty());

  testing::LoopbackHttpsServer other{authority, authority.loopbackServer()};
  FakeArchiveServer otherArchive{other, "/base"};
  otherArchive.setClock(kNow);
  otherArchive.seedGroup(group, archive.group(group));
  connect(other.baseUrl() + "/base");
  EXPECT_EQ(model->message(), kConnected);
  const ActivityConfiguration stored = queue()->configuration();
  EXPECT_FALSE(stored.enabled);
  EXPECT_EQ(stored.consentVersion, 0u);
  EXPECT_EQ(stored.endpoint, Url::parse(other.baseUrl() + "/base"));
  EXPECT_EQ(model->configuration(), stored);
  EXPECT_EQ(capture->calls, std::vector<std::string>{"stop"});
}

TEST_F(ArchiveModel, SetGroupWritesThePolicyAndSwitchingOffWithdrawsTheQueue) {
  enable();
  queue()->capture(testing::archiveDraft("待发"), ActivityFieldSafety::safe, queue()->authorizationLease(true));
  server.clearLog();
  model->setRetentionDays(14);
  model->setGroupMegabytes(100);
  setGroup(true);
  EXPECT_EQ(model->message(), "本组允许归档；每台设备仍需单独开启");
  auto sent = calls();
  ASSERT_EQ(operations(), (std::vector<Op>{Op::status, Op::groupPolicy, Op::status}));
  EXPECT_EQ(sent[1].body["max_group_bytes"], 104'857'600);
  EXPECT_EQ(sent[1].body["retention_days"], 14);
  EXPECT_EQ(model->retentionDays(), 14);
  EXPECT_TRUE(model->serverEnabled());

  capture->calls.clear();
  setGroup(false);
  EXPECT_EQ(model->message(), "本组归档已关闭");
  EXPECT_FALSE(model->serverEnabled());
  EXPECT_FALSE(archive.group(group).enabled);
  const ActivityConfiguration stored = queue()->configuration();
  EXPECT_FALSE(stored.enabled);
  EXPECT_EQ(stored.consentVersion, 0u);
  EXPECT_EQ(model->configuration(), stored);
  EXPECT_EQ(model->queueStatus()->held, 1);
  EXPECT_EQ(model->queueStatus()->pending, 0);
  EXPECT_EQ(capture->calls, std::vector<std::string>{"stop"});
}

TEST_F(ArchiveModel, EnablingRecordsTheConsentThenTheDelegateThenTheSettings) {
  connect(address());
  model->setClipboardEnabled(true);
  model->setAllowGroupReaders(true);
  server.clearLog();
  capture->calls.clear();
  setEnabled(true);
  EXPECT_EQ(model->message(), kStarted);
  const auto sent = calls();
  ASSERT_EQ(operations(), (std::vector<Op>{Op::status, Op::deviceConsent, Op::registerDelegate}));
  EXPECT_EQ(sent[1].body["providers"], json::parse(R"(["clipboard.observed.v1","ime.commit.v1","ime.paste.v1"])"));
  std::vector<std::string> readers{g.self.device().text(), g.peer.device().text()};
  std::sort(readers.begin(), readers.end());
  EXPECT_EQ(sent[1].body["readers"], json::Value(readers));
  const Bytes delegateKey = ActivityArchiveDelegateKeys::load(g.connection(), false).signingKey.publicKey().raw();
  EXPECT_EQ(archive.group(group).delegates.at(g.self.device()), delegateKey);

  const ActivityConfiguration stored = queue()->configuration();
  EXPECT_TRUE(stored.collecting());
  EXPECT_FALSE(stored.paused);
  EXPECT_EQ(stored.consentVersion, archive.group(group).consents.at(g.self.device()).version);
  EXPECT_EQ(stored.endpoint, endpoint);
  EXPECT_EQ(model->configuration(), stored);
  EXPECT_TRUE(model->serverEnabled());
  EXPECT_EQ(capture->calls, (std::vector<std::string>{"stop", "clearAttempted", "refresh:permitted,force"}));
  EXPECT_EQ(session->arguments().back(), "archiveConnection:refresh");

  model->setAllowGroupReaders(false);
  server.clearLog();
  setEnabled(true);
  EXPECT_EQ(calls()[1].body["readers"], json::Value(std::vector{g.self.device().text()}));
}

TEST_F(ArchiveModel, EnablingStopsBeforeAnythingChangesWhenItCannotSucceed) {
  connect(address());
  const ActivityConfiguration before = queue()->configuration();

  model->setInputEnabled(false);
  server.clearLog();
  setEnabled(true);
  EXPECT_TRUE(operations().empty()) << "no source chosen";
  EXPECT_EQ(model->message(), kStillOff);

  model->setInputEnabled(true);
  archive.change(group, [](FakeArchiveServer::Group& held) { held.enabled = false; });
  model->setServer(address());
  setEnabled(true);
  EXPECT_EQ(model->message(), "本组尚未允许归档，请先开启组归档");
  EXPECT_FALSE(model->serverEnabled());
  EXPECT_EQ(operations(), std::vector<Op>{Op::status});
  EXPECT_EQ(queue()->configuration(), before);
}

TEST_F(ArchiveModel, AFailureAfterTheLocalDisableLeavesRecordingOff) {
  enable();
  archive.rewriteReplies([](json::Value& envelope) {
    if (envelope["operation"] == static_cast<int>(Op::registerDelegate)) envelope["result"]["registered"] = false;
  });
  setEnabled(true);
  EXPECT_EQ(model->message(), kStillOff);
  EXPECT_FALSE(queue()->configuration().enabled);
  EXPECT_FALSE(model->configuration().enabled) << "read back before the message";
}

TEST_F(ArchiveModel, DisablingGoesOffLocallyBeforeAskingTheServer) {
  // No endpoint stored: nothing to ask.
  reload();
  capture->calls.clear();
  setEnabled(false);
  EXPECT_EQ(model->message(), "");
  EXPECT_TRUE(operations().empty());
  EXPECT_EQ(capture->calls, std::vector<std::string>{"stop"});
  EXPECT_EQ(session->arguments().back(), "archiveConnection:stored");

  enable();
  queue()->capture(testing::archiveDraft("待发"), ActivityFieldSafety::safe, queue()->authorizationLease(true));
  server.clearLog();
  setEnabled(false);
  EXPECT_EQ(model->message(), "已停止本设备归档，未上传记录已隔离保留");
  EXPECT_EQ(operations(), (std::vector<Op>{Op::status, Op::deviceConsent}));
  EXPECT_FALSE(archive.group(group).consents.at(g.self.device()).enabled);
  EXPECT_FALSE(queue()->configuration().enabled);
  EXPECT_EQ(model->queueStatus()->held, 1);

  // A server that answers nothing leaves recording off all the same.
  setEnabled(true);
  server.inject(archive.rpcPattern(), {.status = 503});
  capture->calls.clear();
  setEnabled(false);
  EXPECT_EQ(model->message(), kStillOff);
  EXPECT_FALSE(queue()->configuration().enabled);
  EXPECT_EQ(capture->calls, std::vector<std::string>{"stop"});
  server.clearFault(archive.rpcPattern());
}

TEST_F(ArchiveModel, DisablingWithNothingOnTheServerSendsNoConsent) {
  connect(address());
  model->setInputEnabled(false);
  server.clearLog();
  setEnabled(false);
  EXPECT_EQ(model->message(), "已停止本设备归档，未上传记录已隔离保留");
  EXPECT_EQ(operations(), std::vector<Op>{Op::status});

  model->setInputEnabled(true);
  server.clearLog();
  setEnabled(false);
  const auto sent = calls();
  ASSERT_EQ(operations(), (std::vector<Op>{Op::status, Op::deviceConsent}));
  EXPECT_EQ(sent[1].body["providers"], json::parse(R"(["ime.commit.v1","ime.paste.v1"])"));
  EXPECT_EQ(sent[1].body["expected_version"], 0);
}

TEST_F(ArchiveModel, ApplyingSettingsReEnablesOrOnlyStores) {
  connect(address());
  model->setDiagnosticEnabled(true);
  server.clearLog();
  applyDeviceSettings();
  EXPECT_EQ(model->message(), "设置已保存，记录保持关闭");
  EXPECT_TRUE(operations().empty());
  const ActivityConfiguration stored = queue()->configuration();
  EXPECT_FALSE(stored.enabled);
  EXPECT_EQ(stored.providers, (std::set<std::string>{"ime.commit.v1", "ime.diagnostic.v1", "ime.paste.v1"}));
  EXPECT_EQ(session->arguments().back(), "archiveConnection:stored");

  setEnabled(true);
  model->setClipboardEnabled(true);
  server.clearLog();
  applyDeviceSettings();
  EXPECT_EQ(model->message(), kStarted);
  EXPECT_EQ(operations(), (std::vector<Op>{Op::status, Op::deviceConsent, Op::registerDelegate}));
  EXPECT_TRUE(queue()->configuration().providers.contains("clipboard.observed.v1"));
}

TEST_F(ArchiveModel, PausingHoldsWhatWasPending) {
  enable();
  queue()->capture(testing::archiveDraft("暂停前"), ActivityFieldSafety::safe, queue()->authorizationLease(true));
  capture->calls.clear();
  model->pause(true);
  EXPECT_EQ(model->message(), "已暂停；恢复后只记录新的内容");
  EXPECT_TRUE(queue()->configuration().paused);
  EXPECT_EQ(capture->calls, std::vector<std::string>{"stop"});
  model->pause(false);
  EXPECT_EQ(model->message(), "已恢复，旧待发记录仍隔离保留");
  EXPECT_FALSE(model->configuration().paused);
  EXPECT_EQ(model->queueStatus()->held, 1);
  EXPECT_EQ(model->queueStatus()->pending, 0);
  EXPECT_EQ(capture->calls, (std::vector<std::string>{"stop", "stop", "refresh:permitted,force"}));
}

TEST_F(ArchiveModel, BackgroundPassesAreSpacedAndUploadWithTheIdentity) {
  pass();
  EXPECT_TRUE(session->names().empty()) << "no connection file: silent";
  EXPECT_EQ(model->message(), "");

  connect(address());
  session->clearCalls();
  pass();
  EXPECT_TRUE(session->names().empty()) << "not collecting: silent, no refresh";

  enable();
  queue()->capture(testing::archiveDraft("上传"), ActivityFieldSafety::safe, queue()->authorizationLease(true));
  clock.setWallTime(static_cast<double>(kNow) + 10);
  server.clearLog();
  capture->calls.clear();
  pass();
  EXPECT_EQ(operations(), (std::vector<Op>{Op::status, Op::ingest}));
  EXPECT_EQ(archive.group(group).events.size(), 1u);
  EXPECT_EQ(model->queueStatus()->acknowledged, 1);
  EXPECT_EQ(capture->calls, (std::vector<std::string>{"refresh:permitted", "observe:active"}));
  EXPECT_EQ(model->message(), kStarted) << "a pass writes no message";

  const LoggedRequest upload = server.log().back();
  const auto request = SignedActivityRequest::fromJson(json::parse(
      upload.headers.contains("Content-Encoding") ? *testing::inflateGzip(viewOf(upload.body), 1 << 24) : upload.body));
  EXPECT_TRUE(crypto::Ed25519PublicKey::fromRaw(g.self.signingKey().publicKey().raw())
                  .isValidSignature(request.signature, request.canonical()))
      << "the identity signer, not the delegate key";

  server.clearLog();
  clock.setWallTime(static_cast<double>(kNow) + 14.5);
  pass();
  EXPECT_TRUE(operations().empty()) << "less than 5 s later";
  pass(true);
  EXPECT_FALSE(operations().empty()) << "retrying rejected records runs at once";
  server.clearLog();
  clock.setWallTime(static_cast<double>(kNow) + 19);
  pass();
  EXPECT_TRUE(operations().empty()) << "the retry moved the spacing";
  clock.setWallTime(static_cast<double>(kNow) + 19.5);
  pass();
  EXPECT_FALSE(operations().empty()) << "exactly 5 s later";
}

TEST_F(ArchiveModel, APassDoesNothingWhileAnotherOperationRuns) {
  enable();
  session->clearCalls();
  clock.setWallTime(static_cast<double>(kNow) + 10);
  session->block("archiveConnection");
  bool reloaded = false;
  model->reload([&] { reloaded = true; });
  ASSERT_TRUE(
      dispatch::MainQueue::shared().runUntil([&] { return session->blockedIn("archiveConnection"); }, kPatience));
  bool passed = false;
  model->backgroundPass([] { return true; }, true, [&] { passed = true; });
  EXPECT_TRUE(passed);
  session->release("archiveConnection");
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return reloaded; }, kPatience));

  // A pass in flight turns the next one away.
  session->block("archiveConnection");
  bool first = false;
  model->backgroundPass([] { return true; }, true, [&] { first = true; });
  ASSERT_TRUE(
      dispatch::MainQueue::shared().runUntil([&] { return session->blockedIn("archiveConnection"); }, kPatience));
  bool second = false;
  model->backgroundPass([] { return true; }, true, [&] { second = true; });
  EXPECT_TRUE(second);
  EXPECT_FALSE(model->busy()) << "a pass never takes busy";
  session->release("archiveConnection");
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return first; }, kPatience));
  EXPECT_EQ(session->count("archiveConnection"), 2u);
}

TEST_F(ArchiveModel, APassNoLongerWantedReportsNothing) {
  enable();
  clock.setWallTime(static_cast<double>(kNow) + 10);
  session->fail("archiveConnection", std::make_exception_ptr(Failure<MembershipError>(MembershipError::notMember)));
  bool wanted = true;
  session->block("archiveConnection");
  bool done = false;
  model->backgroundPass([&] { return wanted; }, false, [&] { done = true; });
  ASSERT_TRUE(
      dispatch::MainQueue::shared().runUntil([&] { return session->blockedIn("archiveConnection"); }, kPatience));
  wanted = false;
  session->release("archiveConnection");
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return done; }, kPatience));
  EXPECT_EQ(model->message(), kStarted);

  clock.setWallTime(static_cast<double>(kNow) + 20);
  wanted = true;
  pass();
  EXPECT_EQ(model->message(), kUnavailable);
}

// Each error reaches the page through a reload whose session throws it,
// after a first reload has opened the queue.
TEST_F(ArchiveModel, ReportMapsEachErrorToItsTextAndFields) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    bool storedEnabled;
    const char* message;
    bool connected;
    bool serverEnabled;
  };
  const auto activity = [](ActivityError error) { return std::make_exception_ptr(Failure<ActivityError>(error)); };
  const Case cases[] = {
      {"missingGroup", std::make_exception_ptr(Failure<ReplicaStoreError>(ReplicaStoreError::missingGroup)), true,
       kMissingGroup, false, true},
      {"quotaExceeded", activity(ActivityError::quotaExceeded), false, "本机归档空间已满，输入仍可正常使用", true,
       true},
      {"staleAuthorization", activity(ActivityError::staleAuthorization), false, kStale, true, true},
      {"consentMismatch", activity(ActivityError::consentMismatch), true, kStale, true, true},
      {"invalidEndpoint", activity(ActivityError::invalidEndpoint), true, kInvalidServer, true, true},
      {"serverDisabled", activity(ActivityError::serverDisabled), true, "本组尚未允许归档，请先开启组归档", true,
       false},
      {"other, enabled", std::make_exception_ptr(ActivityHttpStatusFailure(502)), true, kUnavailable, true, true},
      {"other, disabled", std::make_exception_ptr(ActivityHttpStatusFailure(502)), false, kStillOff, true, true},
      {"replica, enabled", std::make_exception_ptr(Failure<ReplicaStoreError>(ReplicaStoreError::corrupt)), true,
       kUnavailable, true, true},
      {"membership, disabled", std::make_exception_ptr(Failure<MembershipError>(MembershipError::notMember)), false,
       kStillOff, true, true},
      {"anything, disabled", std::make_exception_ptr(std::runtime_error("network")), false, kStillOff, true, true},
  };
  connect(address());
  for (const Case& c : cases) {
    session->succeed("archiveConnection");
    connect(address());
    ASSERT_TRUE(model->serverEnabled());
    ActivityConfiguration stored = queue()->configuration();
    stored.enabled = c.storedEnabled;
    stored.consentVersion = c.storedEnabled ? 1 : 0;
    stored.providers = {"ime.commit.v1"};
    queue()->configure(stored);
    session->fail("archiveConnection", c.error);
    reload();
    EXPECT_EQ(model->message(), c.message) << c.name;
    EXPECT_EQ(model->connected(), c.connected) << c.name;
    EXPECT_EQ(model->serverEnabled(), c.serverEnabled) << c.name;
    EXPECT_EQ(model->configuration(), stored) << c.name << ": read back from the queue";
    EXPECT_TRUE(model->queueStatus()) << c.name;
  }
}

TEST_F(ArchiveModel, ObserversHearOfChangesOnTheMainThread) {
  int told = 0;
  bool offMain = false;
  const auto token = model->observe([&] {
    ++told;
    offMain = offMain || !dispatch::MainQueue::shared().isCurrent();
  });
  reload();
  EXPECT_GT(told, 0);
  EXPECT_FALSE(offMain);
  const int before = told;
  model->setServer(model->server());
  EXPECT_EQ(told, before) << "no change, nothing told";
  model->removeObserver(token);
  model->setServer("https://other.example");
  EXPECT_EQ(told, before);
}

}  // namespace
}  // namespace quillix
