#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/coordination/runtime_state.h"
#include "app/devices/session_device_sync_operations.h"
#include "app/settings/devices/mac_device_sync_view.h"
#include "app/sync/session/device_sync_session.h"
#include "app/sync/sync_configuration_file.h"
#include "kit/identity/keychain_identity_store.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "platform/files/file_io.h"
#include "platform/paths/paths.h"
#include "testing/app/devices_page_fixture.h"
#include "testing/fake_relay.h"
#include "testing/loopback_https_server.h"
#include "testing/personal_lexicon_fixtures.h"
#include "testing/refusing_port.h"
#include "testing/temporary_home.h"
#include "testing/test_certificate_authority.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
namespace ids = device_sync_ids;
using testing::shownIn;
using testing::textIn;

constexpr std::uint64_t kNow = 1'800'000'000;

// The devices page over the real model and the real session, founding a
// group first at an address nobody answers and then on our relay; the
// user's learning lies on disk as the input method leaves it.
class UnconfirmedGroupPage : public ::testing::Test, public testing::DeviceSyncModelHarness {
 protected:
  UnconfirmedGroupPage() {
    clock.setWallTime(static_cast<double>(kNow));
    relay.setClock(kNow);
    writeLearning();
    auto real = std::make_shared<sync::DeviceSyncSession>(sync::DeviceSyncSession::Services{&clock});
    makeModel(std::make_shared<SessionDeviceSyncOperations>(std::move(real)));
    page = std::make_unique<MacDeviceSyncView>(*model, clock);
    page->resize(560, 900);
    page->show();
    EXPECT_TRUE(testing::pumpUntil([&] { return !model->busy(); }));
  }
  ~UnconfirmedGroupPage() override {
    page.reset();
    endModel();
  }

  // Learned words with a pin, the personal lexicon and the engine's own
  // dictionary, where the input method keeps them.
  void writeLearning() {
    LearningModel learned(LearningCapacityProfiles::expanded10000());
    learned.record("ni hao", "你好", "this-mac");
    learned.record("zhong guo", "中国", "this-mac");
    learned.setPinned("zhong guo", "中国", true, "this-mac");
    fs::create_directories(shared);
    SharedLearningSnapshot(shared).publish(learned.exported(), SnapshotPublisher::containingApp());
    RuntimeState runtime;
    runtime.journal = learned.exported();
    files::writeAtomically(storage / RuntimeState::fileName, runtime.encoded());
    PersonalLexiconStore(storage).save(PersonalLexicon{1, {testing::wordEntry(1, "mo zhou", "墨舟")}, std::nullopt});
    fs::create_directories(storage / "Rime" / "quillix_pinyin.userdb");
    files::writeAtomically(userDictionary(), bytesOf("learned"));
  }
  fs::path userDictionary() const { return storage / "Rime" / "quillix_pinyin.userdb" / "000003.log"; }

  void expectLearningKept() const {
    const std::optional<Bytes> snapshot = SharedLearningSnapshot(shared).read();
    ASSERT_TRUE(snapshot) << "the shared learning is gone";
    LearningModel kept(LearningCapacityProfiles::expanded10000());
    kept.merge(*snapshot);
    ASSERT_NE(kept.find(LearningEntry::idOf("ni hao", "你好")), nullptr);
    const LearningEntry* pinned = kept.find(LearningEntry::idOf("zhong guo", "中国"));
    ASSERT_NE(pinned, nullptr);
    EXPECT_TRUE(pinned->pinned);
    ASSERT_TRUE(fs::exists(storage / RuntimeState::fileName));
    const RuntimeState runtime =
        RuntimeState::decode(files::read(storage / RuntimeState::fileName, RuntimeState::byteLimit));
    LearningModel journal(LearningCapacityProfiles::expanded10000());
    journal.merge(runtime.journal);
    EXPECT_NE(journal.find(LearningEntry::idOf("zhong guo", "中国")), nullptr);
    const PersonalLexicon lexicon = PersonalLexiconStore(storage).load();
    ASSERT_EQ(lexicon.entries.size(), 1u);
    EXPECT_EQ(lexicon.entries.front().text, "墨舟");
    ASSERT_TRUE(fs::exists(userDictionary()));
    EXPECT_EQ(files::read(userDictionary(), 64), bytesOf("learned"));
  }

  QLineEdit& server() { return *page->findChild<QLineEdit*>(ids::server); }
  void press(const char* name) {
    auto* button = page->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isVisibleTo(page.get())) << name;
    button->click();
    ASSERT_TRUE(testing::pumpUntil([&] { return !model->busy(); }));
  }
  void create(const std::string& address) {
    server().setText(QString::fromStdString(address));
    press(ids::create);
  }
  // Leaves through the confirmation the page shows; its message and action.
  std::pair<QString, QString> leave() {
    press(ids::leave);
    QMessageBox* dialog = page->leaveConfirmation();
    if (dialog == nullptr) {
      ADD_FAILURE() << "no confirmation";
      return {};
    }
    const QString message = dialog->informativeText();
    QAbstractButton* action = nullptr;
    for (QAbstractButton* button : dialog->buttons()) {
      if (dialog->buttonRole(button) == QMessageBox::DestructiveRole) action = button;
    }
    if (action == nullptr) {
      ADD_FAILURE() << "no leave action";
      return {};
    }
    const QString label = action->text();
    action->click();
    EXPECT_TRUE(testing::pumpUntil([&] { return !page->leaveConfirmation() && !model->busy(); }));
    return {message, label};
  }
  sync::SyncConfiguration stored() const {
    return sync::SyncConfiguration::decode(files::read(base / sync::kConfigurationFileName, 1 << 20));
  }

  QApplication& application = testing::offscreenApplication();
  testing::TemporaryHome home;
  testing::TestCertificateAuthority authority{home.root() / "ca"};
  testing::LoopbackHttpsServer relayServer{authority, authority.loopbackServer()};
  testing::FakeRelay relay{relayServer};
  testing::RefusingPort unreachable;
  fs::path storage = paths::storageFolder();
  fs::path shared = storage / "Shared";
  fs::path base = storage / "SyncClient";
  std::unique_ptr<MacDeviceSyncView> page;
};

TEST_F(UnconfirmedGroupPage, AnUnreachableAddressSaysSoAndAnotherAddressRegistersTheSameGroup) {
  create(unreachable.address());
  EXPECT_EQ(textIn(*page, ids::status), "无法连接服务器，请检查服务器地址和网络后重试");
  ASSERT_TRUE(model->info().configured);
  EXPECT_TRUE(model->info().unconfirmed);
  EXPECT_EQ(textIn(*page, ids::count), "1 台设备");
  EXPECT_EQ(textIn(*page, ids::manageHint), "服务器尚未建立此设备组；可改正上方的服务器地址，再点“建立设备组”");
  const encoding::Uuid founded = *stored().group;
  // The background loop's polls fail on the same address and leave the text.
  start();
  advance(12);
  EXPECT_GE(loopPauses().size(), 2u);
  EXPECT_EQ(textIn(*page, ids::status), "无法连接服务器，请检查服务器地址和网络后重试");
  EXPECT_TRUE(model->info().unconfirmed);

  // The address can be mended; joining another group is for a device in none.
  EXPECT_TRUE(shownIn(*page, ids::server));
  EXPECT_TRUE(shownIn(*page, ids::create));
  EXPECT_FALSE(shownIn(*page, ids::accessCode));
  EXPECT_FALSE(shownIn(*page, ids::join));
  EXPECT_EQ(server().text().toStdString(), unreachable.address());

  create(relayServer.baseUrl());
  EXPECT_EQ(textIn(*page, ids::status), "");
  EXPECT_FALSE(model->info().unconfirmed);
  EXPECT_FALSE(shownIn(*page, ids::connectSection));
  const sync::SyncConfiguration c = stored();
  EXPECT_EQ(c.group, founded);
  EXPECT_EQ(c.endpoint, Url::parse(relayServer.baseUrl()));
  EXPECT_FALSE(c.groupUnconfirmed);
  EXPECT_TRUE(c.learning);
  const auto statement = relay.group(founded).statement;
  ASSERT_TRUE(statement);
  EXPECT_EQ(statement->members.size(), 1u);
}

TEST_F(UnconfirmedGroupPage, ARelaysRefusalSaysWhatItAnswered) {
  relayServer.inject("/v1/groups", testing::Fault{.status = 503});
  create(relayServer.baseUrl());
  EXPECT_EQ(textIn(*page, ids::status), "服务器拒绝建立设备组（状态 503），请检查服务器地址或稍后重试");
  EXPECT_TRUE(model->info().unconfirmed);
}

TEST_F(UnconfirmedGroupPage, LeavingAGroupNoRelayTookRemovesItAndItsKeysButKeepsTheLearning) {
  create(unreachable.address());
  EXPECT_TRUE(model->info().unconfirmed);
  ASSERT_TRUE(KeychainIdentityStore("primary", false).read().has_value());
  const std::string epoch = PersonalDataReset::generation();

  const auto [message, action] = leave();
  EXPECT_EQ(message.toStdString(), "服务器尚未建立此设备组。退出只删除本机的设备组和组密钥，个人词库和学习记录保留。");
  EXPECT_EQ(action.toStdString(), "退出设备组");
  EXPECT_EQ(textIn(*page, ids::status), "");
  EXPECT_FALSE(model->info().configured);
  EXPECT_FALSE(shownIn(*page, ids::departed)) << "nothing was cleared that the banner could speak of";
  EXPECT_TRUE(shownIn(*page, ids::accessCode));

  // The group and its keys are gone; the learning never left and stays.
  const sync::SyncConfiguration c = stored();
  EXPECT_FALSE(c.group);
  EXPECT_FALSE(c.departed);
  EXPECT_FALSE(c.wipePending);
  EXPECT_FALSE(fs::exists(base / "Database"));
  EXPECT_FALSE(fs::exists(base / "Identity"));
  EXPECT_FALSE(KeychainIdentityStore("primary", false).read().has_value());
  EXPECT_EQ(PersonalDataReset::generation(), epoch);
  expectLearningKept();
  EXPECT_TRUE(relayServer.log().empty());

  // A group founded afresh afterwards is a new one, on the relay this time.
  create(relayServer.baseUrl());
  ASSERT_TRUE(stored().group);
  EXPECT_NE(stored().group, c.group);
  EXPECT_TRUE(relay.group(*stored().group).statement);
}

TEST_F(UnconfirmedGroupPage, AGroupARelayTookStillLeavesThroughTheRelayAndClearsTheLearning) {
  create(relayServer.baseUrl());
  ASSERT_FALSE(model->info().unconfirmed);
  const auto [message, action] = leave();
  EXPECT_EQ(action.toStdString(), "退出并清除本机资料");
  EXPECT_EQ(relayServer.log().back().path.ends_with("/rpc"), true);
  EXPECT_EQ(stored().departed, "left");
  EXPECT_FALSE(SharedLearningSnapshot(shared).read());
  EXPECT_FALSE(fs::exists(userDictionary()));
}

}  // namespace
}  // namespace quillix
