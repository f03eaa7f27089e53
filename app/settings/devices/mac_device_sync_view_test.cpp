#include "app/settings/devices/mac_device_sync_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>

#include "app/settings/devices/quick_pair_image.h"
#include "kit/relay/relay_client_error.h"
#include "testing/app/devices_page_fixture.h"
#include "testing/app/qr_fixtures.h"

namespace quillix {
namespace {

namespace ids = device_sync_ids;
using testing::enabledIn;
using testing::shownIn;
using testing::textIn;

class DevicesPage : public testing::DevicesPageTest {
 protected:
  void showPage() {
    page.resize(560, 900);
    page.show();
    ASSERT_TRUE(testing::pumpUntil([&] { return !model->busy(); }));
  }
  QLineEdit& field(const char* name) { return *page.findChild<QLineEdit*>(name); }
  QCheckBox& box(const char* name) { return *page.findChild<QCheckBox*>(name); }
  // Which of the page's rows are on screen, in layout order.
  std::vector<std::string> rows() {
    std::vector<std::string> shown;
    for (const char* name : {ids::connectSection, ids::groupSection, ids::syncSection, ids::verifySection,
                             ids::memberSection, ids::waitSection, ids::departed, ids::progress, ids::status}) {
      if (shownIn(page, name)) shown.push_back(name);
    }
    return shown;
  }
  // Chooses `file` in the image dialog the import button opens.
  void importImage(const std::filesystem::path& file) {
    page.findChild<QAbstractButton*>(ids::importImage)->click();
    ASSERT_NE(page.imageDialog(), nullptr);
    page.imageDialog()->selectFile(QString::fromStdString(file.string()));
    static_cast<QDialog*>(page.imageDialog())->accept();  // QFileDialog's own is protected
    ASSERT_TRUE(testing::pumpUntil([&] { return !page.imageDialog() && !model->busy(); }));
  }

  MacDeviceSyncView page{*model, clock};
};

sync::DeviceSyncInfo joining(bool quick, std::optional<std::string> code = std::nullopt) {
  sync::DeviceSyncInfo info = DeviceSyncModel::emptySnapshot();
  info.joining = true;
  info.quickJoining = quick;
  info.code = std::move(code);
  info.endpoint = "https://relay.example";
  info.joiningExpiresAt = 1'700'000'290;
  return info;
}

TEST_F(DevicesPage, RowsFollowTheSnapshot) {
  showPage();
  auto departed = DeviceSyncModel::emptySnapshot();
  departed.departed = "removed";
  auto owner = group({member("macos", 0, false, true), member("ios", 1)}, true);
  owner.ownerPending = true;
  auto ownerWithCode = owner;
  ownerWithCode.code = "482913";
  const struct {
    const char* name;
    sync::DeviceSyncInfo info;
    std::vector<std::string> rows;
  } cases[] = {
      {"no group", DeviceSyncModel::emptySnapshot(), {ids::connectSection}},
      {"departed", departed, {ids::connectSection, ids::departed}},
      {"joining by code", joining(false), {ids::verifySection}},
      {"joining by code with its code", joining(false, "123456"), {ids::verifySection}},
      {"quick join waiting", joining(true), {ids::waitSection}},
      {"quick join with its code", joining(true, "123456"), {ids::verifySection, ids::waitSection}},
      {"configured", group({member("macos", 0, false, true)}, false),
       {ids::groupSection, ids::syncSection, ids::memberSection}},
      {"owner with a request", owner, {ids::groupSection, ids::syncSection, ids::verifySection, ids::memberSection}},
      {"owner with a code", ownerWithCode,
       {ids::groupSection, ids::syncSection, ids::verifySection, ids::memberSection}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showing(c.info);
    EXPECT_EQ(rows(), c.rows);
  }
}

TEST_F(DevicesPage, TheVerificationSectionOffersWhatTheSnapshotAllows) {
  showPage();
  auto owner = group({member("macos", 0, false, true)}, true);
  owner.ownerPending = true;
  auto ownerWithCode = owner;
  ownerWithCode.code = "482913";
  const struct {
    const char* name;
    sync::DeviceSyncInfo info;
    std::vector<const char*> shown;
    const char* pressed;
    std::string call;
  } cases[] = {
      {"a code to compare", joining(false, "123456"),
       {ids::verificationCode, ids::confirmCode, ids::otherInvitation}, ids::confirmCode, "confirmPair:123456"},
      {"the owner's code", ownerWithCode, {ids::verificationCode, ids::confirmCode}, ids::confirmCode,
       "confirmPair:482913"},
      {"an owner without a code", owner, {ids::retryConfirm}, ids::retryConfirm, "confirmPair:(none)"},
      {"a joiner without a code", joining(false), {ids::fetchCode, ids::resendJoin, ids::otherInvitation},
       ids::fetchCode, "fetchJoiningCode"},
      {"resending", joining(false), {ids::fetchCode, ids::resendJoin, ids::otherInvitation}, ids::resendJoin,
       "retryJoining"},
      {"another invitation", joining(false), {ids::fetchCode, ids::resendJoin, ids::otherInvitation},
       ids::otherInvitation, "cancelJoining"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showing(c.info);
    std::vector<const char*> shown;
    for (const char* name : {ids::verificationCode, ids::confirmCode, ids::retryConfirm, ids::fetchCode,
                             ids::resendJoin, ids::otherInvitation}) {
      if (shownIn(page, name)) shown.push_back(name);
    }
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.end()),
              std::vector<std::string>(c.shown.begin(), c.shown.end()));
    if (c.info.code) {
      EXPECT_EQ(textIn(page, ids::verificationCode).toStdString(), *c.info.code);
    }
    session->clearCalls();
    const std::size_t before = session->arguments().size();
    press(page, c.pressed);
    const auto names = session->names();
    const std::string called = std::string(c.call).substr(0, std::string(c.call).find(':'));
    EXPECT_EQ(std::count(names.begin(), names.end(), called), 1);
    if (std::string(c.call).find(':') != std::string::npos) {
      EXPECT_EQ(argumentsSince(before).back(), c.call);
    }
  }
}

TEST_F(DevicesPage, TheAccessCodeFieldKeepsSixAsciiDigits) {
  showPage();
  QLineEdit& code = field(ids::accessCode);
  code.insert(QString::fromUtf8("a1-2 3b456789"));
  EXPECT_EQ(code.text(), "123456");
  code.clear();
  code.insert(QString::fromUtf8("１２３"));
  EXPECT_EQ(code.text(), "");
  // Typed one character at a time.
  for (const char* typed : {"9", "x", "8", " "}) code.insert(typed);
  EXPECT_EQ(code.text(), "98");
}

TEST_F(DevicesPage, TheConnectButtonsNeedTheirFields) {
  showPage();
  const struct {
    const char* server;
    const char* code;
    bool create;
    bool join;
  } cases[] = {
      {"https://relay.example", "12345", true, false},
      {"", "123456", false, false},
      {"x", "123456", true, true},
      {"   ", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.server) + "/" + c.code);
    field(ids::server).setText(c.server);
    field(ids::accessCode).setText(c.code);
    EXPECT_EQ(enabledIn(page, ids::create), c.create);
    EXPECT_EQ(enabledIn(page, ids::join), c.join);
  }
}

TEST_F(DevicesPage, TheConnectButtonsHandTheFieldsAsTypedAndShowTheSessionsRefusal) {
  showPage();
  field(ids::server).setText("   ");
  session->fail("create", std::make_exception_ptr(RelayClientFailure(RelayClientError::invalidEndpoint)), 1);
  press(page, ids::create);
  EXPECT_EQ(session->arguments().back(), "create:   ");
  EXPECT_EQ(textIn(page, ids::status), "服务器地址无效，请输入以 https:// 开头的服务器地址");
  EXPECT_EQ(rows().back(), ids::status);
  // The fields keep their text after a failure.
  EXPECT_EQ(field(ids::server).text(), "   ");

  field(ids::server).setText("https://relay.example");
  field(ids::accessCode).setText("654321");
  press(page, ids::join);
  EXPECT_EQ(session->arguments().back(), "joinQuick:654321@https://relay.example");
  EXPECT_FALSE(shownIn(page, ids::status));
}

TEST_F(DevicesPage, RedrawingKeepsTheFieldsTextCursorAndFocus) {
  showPage();
  page.activateWindow();
  QLineEdit& server = field(ids::server);
  server.setFocus();
  server.setText("https://relay.exa");
  server.setCursorPosition(8);
  ASSERT_TRUE(server.hasFocus());
  auto departed = DeviceSyncModel::emptySnapshot();
  departed.departed = "left";
  showing(departed);
  model->setStatus("图片中没有可用的接入二维码");
  busyIn("synchronize");
  release("synchronize");
  EXPECT_EQ(server.text(), "https://relay.exa");
  EXPECT_EQ(server.cursorPosition(), 8);
  EXPECT_TRUE(server.hasFocus());
}

TEST_F(DevicesPage, AnImageHandsOnlyAQuickPairLinkToTheModel) {
  showPage();
  const std::string pair = testing::quickPairLink();
  const std::string joinLink = testing::quickPairLink("quillix", "join");
  const std::filesystem::path notImage = std::filesystem::path(QUILLIX_TEST_BINARY_DIR) / "qr-fixtures" / "page-text.png";
  std::filesystem::create_directories(notImage.parent_path());
  std::ofstream(notImage) << "not an image";
  const struct {
    const char* name;
    std::filesystem::path file;
    std::string joined;  // empty: no join
    const char* status;
  } cases[] = {
      {"quick-pair link", testing::writeQrFixture("page-pair", {pair}), pair, ""},
      // Read from the right: the join link is the first payload.
      {"join link first", testing::writeQrFixture("page-pair-then-join", {pair, joinLink}), "", kNoQuickPairCodeText},
      {"capital scheme", testing::writeQrFixture("page-capital", {testing::quickPairLink("Quillix")}), "",
       kNoQuickPairCodeText},
      {"no code", testing::writeQrFixture("page-blank", {}), "", kNoQuickPairCodeText},
      {"not an image", notImage, "", kUnreadableImageText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->clearCalls();
    const std::size_t before = session->arguments().size();
    importImage(c.file);
    EXPECT_EQ(session->count("joinQuickLink"), c.joined.empty() ? 0u : 1u);
    if (!c.joined.empty()) {
      EXPECT_EQ(argumentsSince(before), std::vector<std::string>{"joinQuickLink:" + c.joined});
    }
    EXPECT_EQ(model->status(), c.status);
    EXPECT_EQ(textIn(page, ids::status).toStdString(), c.status);
  }
}

TEST_F(DevicesPage, ACancelledImageDialogChangesNothing) {
  showPage();
  model->setStatus("earlier");
  session->clearCalls();
  page.findChild<QAbstractButton*>(ids::importImage)->click();
  ASSERT_NE(page.imageDialog(), nullptr);
  page.imageDialog()->reject();
  ASSERT_TRUE(testing::pumpUntil([&] { return !page.imageDialog(); }));
  EXPECT_EQ(model->status(), "earlier");
  EXPECT_TRUE(session->names().empty());
}

TEST_F(DevicesPage, TheGroupSectionCountsMembersAndSaysWhoManages) {
  showPage();
  const struct {
    const char* name;
    sync::DeviceSyncInfo info;
    const char* count;
    const char* hint;  // empty: the invite button instead
  } cases[] = {
      {"a group of one", group({member("macos", 0, false, true)}, true), "1 台设备", ""},
      {"an inactive member awaiting an update",
       group({member("macos", 0, false, true), member("unknown", 0, true)}, false), "2 台设备",
       "请在组内手机或平板上管理设备"},
      {"an active member awaiting an update",
       group({member("macos", 0, false, true), member("unknown", 5)}, false), "2 台设备",
       "请先在待更新设备上打开墨舟 App，完成设备信息更新"},
      {"no list yet", group({}, false), "0 台设备", "正在读取设备信息…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showing(c.info);
    EXPECT_EQ(textIn(page, ids::count), QString::fromUtf8(c.count));
    EXPECT_EQ(shownIn(page, ids::invite), std::string(c.hint).empty());
    EXPECT_EQ(shownIn(page, ids::manageHint), !std::string(c.hint).empty());
    if (!std::string(c.hint).empty()) {
      EXPECT_EQ(textIn(page, ids::manageHint), QString::fromUtf8(c.hint));
    }
  }
}

TEST_F(DevicesPage, InvitingOpensTheSheetWhetherOrNotTheModelTookTheRequest) {
  showPage();
  showing(group({member("macos", 0, false, true)}, true));
  session->block("makeQuickInvitation");
  page.findChild<QAbstractButton*>(ids::invite)->click();
  ASSERT_TRUE(testing::pumpUntil([&] { return session->blockedIn("makeQuickInvitation"); }));
  ASSERT_NE(page.invitation(), nullptr);
  EXPECT_TRUE(shownIn(*page.invitation(), ids::invitationProgress));
  // While the invitation runs, the disabled button cannot be pressed; a
  // press that still arrives opens the sheet and nothing else.
  page.invitation()->reject();
  ASSERT_TRUE(testing::pumpUntil([&] { return !page.invitation(); }));
  EXPECT_FALSE(enabledIn(page, ids::invite));
  page.findChild<QPushButton*>(ids::invite)->clicked();
  ASSERT_NE(page.invitation(), nullptr);
  release("makeQuickInvitation");
  EXPECT_EQ(session->count("makeQuickInvitation"), 1u);
}

TEST_F(DevicesPage, AFailedWithdrawalShowsOnThePageOnceTheSheetHasClosed) {
  showPage();
  auto info = group({member("macos", 0, false, true)}, true);
  QuickPairTicket ticket;
  ticket.code = "042917";
  ticket.expiresAt = static_cast<std::uint64_t>(clock.wallTime()) + 290;
  info.ticket = ticket;
  showing(info);
  page.findChild<QAbstractButton*>(ids::invite)->click();
  ASSERT_TRUE(testing::pumpUntil([&] { return page.invitation() && !model->busy(); }));
  session->fail("closeQuickInvitation", std::make_exception_ptr(RelayClientFailure(RelayClientError::httpStatus, 500)),
                1);
  page.invitation()->findChild<QAbstractButton*>(ids::withdraw)->click();
  ASSERT_TRUE(testing::pumpUntil([&] { return !page.invitation() && !model->busy(); }));
  EXPECT_EQ(session->count("closeQuickInvitation"), 1u);
  EXPECT_EQ(textIn(page, ids::status), "连接失败，可重试");
}

TEST_F(DevicesPage, ShowingThePageFillsAnEmptyServerFieldAfterTheReload) {
  session->setInfo(group({member("macos", 0, false, true)}, true));
  showPage();
  EXPECT_EQ(field(ids::server).text(), "https://relay.example");

  page.hide();
  field(ids::server).setText("https://mine.example");
  page.show();
  ASSERT_TRUE(testing::pumpUntil([&] { return !model->busy(); }));
  EXPECT_EQ(field(ids::server).text(), "https://mine.example");
}

TEST_F(DevicesPage, AReloadDroppedForARunningActionFillsTheFieldOnceTheActionEnds) {
  session->setInfo(group({member("macos", 0, false, true)}, true));
  busyIn("synchronize");
  page.show();
  EXPECT_EQ(field(ids::server).text(), "");
  release("synchronize");
  EXPECT_EQ(field(ids::server).text(), "https://relay.example");
}

TEST_F(DevicesPage, BusyDisablesTheSectionsButNotTheSharingSwitches) {
  showPage();
  showing(group({member("macos", 0, false, true)}, true));
  busyIn("synchronize");
  EXPECT_FALSE(enabledIn(page, ids::groupSection));
  EXPECT_TRUE(enabledIn(page, ids::syncSection));
  EXPECT_TRUE(enabledIn(page, ids::learning));
  EXPECT_FALSE(enabledIn(page, ids::cloudLearning));
  EXPECT_FALSE(enabledIn(page, ids::clipboard));
  EXPECT_FALSE(enabledIn(page, ids::syncNow));
  EXPECT_TRUE(shownIn(page, ids::progress));
  release("synchronize");
  EXPECT_FALSE(shownIn(page, ids::progress));

  showing(DeviceSyncModel::emptySnapshot());
  busyIn("synchronize");
  EXPECT_FALSE(enabledIn(page, ids::connectSection));
  release("synchronize");
  showing(joining(false));
  busyIn("synchronize");
  EXPECT_FALSE(enabledIn(page, ids::verifySection));
  release("synchronize");
}

TEST_F(DevicesPage, TheSyncSectionFollowsTheSharingChoices) {
  showPage();
  const auto sharing = [](bool learning, bool clipboard, bool automatic, bool cloud) {
    auto info = group({member("macos", 0, false, true)}, true);
    info.learning = learning;
    info.clipboard = clipboard;
    info.automaticClipboard = automatic;
    info.cloudLearning = cloud;
    info.cloudPhase = "迁移中 <b>2/3</b>";
    return info;
  };
  const struct {
    const char* name;
    sync::DeviceSyncInfo info;
    bool cloudEnabled;
    bool phaseShown;
    bool clipboardOn;
    bool syncEnabled;
  } cases[] = {
      {"learning only", sharing(true, false, false, false), true, false, false, true},
      {"learning off", sharing(false, true, true, false), false, false, true, true},
      {"cloud learning on", sharing(true, false, false, true), true, true, false, true},
      {"clipboard without the automatic clipboard", sharing(true, true, false, false), true, false, false, true},
      {"nothing shared", sharing(false, false, false, false), false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showing(c.info);
    EXPECT_EQ(box(ids::learning).isChecked(), c.info.learning);
    EXPECT_EQ(box(ids::cloudLearning).isChecked(), c.info.cloudLearning);
    EXPECT_EQ(enabledIn(page, ids::cloudLearning), c.cloudEnabled);
    EXPECT_EQ(shownIn(page, ids::cloudPhase), c.phaseShown);
    if (c.phaseShown) {
      EXPECT_EQ(textIn(page, ids::cloudPhase), QString::fromUtf8("迁移中 <b>2/3</b>"));
    }
    EXPECT_EQ(box(ids::clipboard).isChecked(), c.clipboardOn);
    EXPECT_EQ(enabledIn(page, ids::syncNow), c.syncEnabled);
    EXPECT_FALSE(shownIn(page, ids::preparing));
  }
}

TEST_F(DevicesPage, TheSwitchesHandTheirChangesToTheModel) {
  showPage();
  auto info = group({member("macos", 0, false, true)}, true);
  info.clipboard = true;
  showing(info);
  session->block("consent");
  box(ids::learning).click();
  ASSERT_TRUE(testing::pumpUntil([&] { return session->blockedIn("consent"); }));
  // Saving: the learning switch waits, "立即同步" too.
  EXPECT_FALSE(enabledIn(page, ids::learning));
  EXPECT_FALSE(enabledIn(page, ids::syncNow));
  EXPECT_FALSE(enabledIn(page, ids::clipboard));
  session->release("consent");
  ASSERT_TRUE(testing::pumpUntil([&] { return !model->savingConsent(); }));
  EXPECT_EQ(session->arguments().back(), "consent:-,clipboard,-");

  bridge->unarmedWithScope = true;
  sync::AutomaticClipboardSession automatic;
  automatic.scope = "S";
  session->setAutomaticSession(automatic);
  auto on = info;
  on.automaticClipboard = true;
  session->setInfo(on);
  box(ids::clipboard).click();
  ASSERT_TRUE(testing::pumpUntil([&] { return !model->savingConsent() && model->automaticClipboardPreparing(); }));
  EXPECT_EQ(session->arguments().back(), "setClipboardSynchronization:on");
  EXPECT_TRUE(shownIn(page, ids::preparing));

  press(page, ids::cloudLearning);
  EXPECT_EQ(session->count("enableCloudLearningMigration"), 1u);
  press(page, ids::syncNow);
  EXPECT_EQ(session->count("synchronize"), 1u);
}

TEST_F(DevicesPage, LeavingAsksFirstAndAnyDismissalLeavesNothing) {
  showPage();
  showing(group({member("macos", 0, false, true)}, true));
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "dismissed");
    page.findChild<QAbstractButton*>(ids::leave)->click();
    QMessageBox* dialog = page.leaveConfirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "断开此设备的连接？");
    EXPECT_EQ(dialog->informativeText(),
              "退出后清除本机个人词库、学习记录、共享文本和组密钥，恢复初装词库。此操作无法撤销。");
    ASSERT_EQ(dialog->buttons().size(), 2);
    QAbstractButton* leave = nullptr;
    for (QAbstractButton* b : dialog->buttons()) {
      if (dialog->buttonRole(b) == QMessageBox::DestructiveRole) leave = b;
    }
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->text(), "退出并清除本机资料");
    if (confirm) {
      leave->click();
    } else {
      dialog->reject();  // Escape, the close button
    }
    ASSERT_TRUE(testing::pumpUntil([&] { return !page.leaveConfirmation() && !model->busy(); }));
    EXPECT_EQ(session->count("disconnect"), confirm ? 1u : 0u);
  }
}

TEST_F(DevicesPage, TheStatusLineIsTheModelsTextVerbatim) {
  showPage();
  model->setStatus("<b>暂时</b> & 无法");
  EXPECT_EQ(textIn(page, ids::status), QString::fromUtf8("<b>暂时</b> & 无法"));
  EXPECT_EQ(page.findChild<QLabel*>(ids::status)->textFormat(), Qt::PlainText);
  model->setStatus("");
  EXPECT_FALSE(shownIn(page, ids::status));
}

}  // namespace
}  // namespace quillix
