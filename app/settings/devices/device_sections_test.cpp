#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <QMessageBox>

#include "app/settings/devices/device_member_sections.h"
#include "app/settings/devices/pairing_wait_section.h"
#include "testing/app/devices_page_fixture.h"

namespace quillix {
namespace {

namespace ids = device_sync_ids;
using testing::enabledIn;
using testing::shownIn;
using testing::textIn;

constexpr std::uint64_t kNow = 1'700'000'000;

class MemberSections : public testing::DevicesPageTest {
 protected:
  MemberSections() {
    clock.setWallTime(kNow);
    sections.show();
  }
  QWidget& rowOf(const GroupDeviceStatus& member) {
    auto* row = sections.findChild<QWidget*>(QString(ids::memberRowPrefix) + QString::fromStdString(member.device.text()));
    EXPECT_NE(row, nullptr);
    return row ? *row : sections;
  }
  // Name, state, symbol and whether "移除" is there (and enabled), for each row in order.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const GroupDeviceStatus& member : model->info().devices) {
      QWidget& row = rowOf(member);
      std::string line = textIn(row, ids::memberName).toStdString() + " | " +
                         textIn(row, ids::memberState).toStdString() + " | " +
                         row.findChild<QLabel*>(ids::memberSymbol)->accessibleDescription().toStdString();
      if (shownIn(row, ids::memberRemove)) line += enabledIn(row, ids::memberRemove) ? " | 移除" : " | (移除)";
      out.push_back(line);
    }
    return out;
  }
  QMessageBox& confirmRemovalOf(const GroupDeviceStatus& member) {
    rowOf(member).findChild<QAbstractButton*>(ids::memberRemove)->click();
    EXPECT_NE(sections.confirmation(), nullptr);
    return *sections.confirmation();
  }

  DeviceMemberSections sections{*model, clock};
};

TEST_F(MemberSections, RowsTellWhoIsInTheGroupInTheListsOrder) {
  const std::vector<GroupDeviceStatus> members = {
      member("macos", kNow - 30, false, true), member("ios", kNow - 7200), member("android", 0),
      member("windows", kNow - 3 * 86'400, true), member("unknown", kNow - 300), member("linux", kNow - 90, true),
  };
  showing(group(members, true));
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Mac · 本机 | 刚刚 | desktopcomputer",
                         "iPhone / iPad | 2 小时前 | iphone | 移除",
                         "Android 手机 | 等待设备更新连接信息 | iphone | 移除",
                         "Windows 电脑 | 已离线过期 | desktopcomputer | 移除",
                         "待更新的设备 | 5 分钟前 | desktopcomputer | 移除",
                         "待更新的设备 | 已离线过期 | desktopcomputer | 移除",
                     }));
  EXPECT_FALSE(shownIn(sections, ids::membersLoading));

  showing(group(members, false));
  for (const std::string& line : lines()) EXPECT_EQ(line.find("移除"), std::string::npos) << line;

  showing(group(members, true));
  busyIn("synchronize");
  EXPECT_EQ(lines()[1], "iPhone / iPad | 2 小时前 | iphone | (移除)");
  release("synchronize");
}

TEST_F(MemberSections, AnEmptyListSaysItIsBeingRead) {
  showing(group({}, true));
  EXPECT_TRUE(shownIn(sections, ids::membersLoading));
  EXPECT_EQ(textIn(sections, ids::membersLoading), "正在读取设备列表…");
  EXPECT_EQ(sections.findChildren<QWidget*>(QRegularExpression("^device-member-[0-9A-F-]{36}$")).size(), 0);
}

TEST_F(MemberSections, LastSeenKeepsCountingWhileShown) {
  const auto phone = member("ios", kNow - 30);
  showing(group({phone}, true));
  EXPECT_EQ(textIn(rowOf(phone), ids::memberState), "刚刚");
  EXPECT_TRUE(sections.refreshing());
  clock.setWallTime(kNow + 600);
  model->setStatus("redraw");
  EXPECT_EQ(textIn(rowOf(phone), ids::memberState), "10 分钟前");
  sections.hide();
  EXPECT_FALSE(sections.refreshing());
}

TEST_F(MemberSections, RemovalWaitsForTheConfirmation) {
  const auto self = member("macos", 0, false, true);
  const auto phone = member("ios", kNow - 60);
  showing(group({self, phone}, true));
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "dismissed");
    QMessageBox& dialog = confirmRemovalOf(phone);
    ASSERT_EQ(sections.removing(), phone);
    EXPECT_EQ(dialog.windowTitle(), "移除此设备？");
    EXPECT_EQ(dialog.informativeText(),
              "设备联网获知离组后会清除本机词库、学习记录和共享资料。完全离线时不能立即执行远程清除。");
    QAbstractButton* remove = nullptr;
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* b : dialog.buttons()) {
      (dialog.buttonRole(b) == QMessageBox::DestructiveRole ? remove : cancel) = b;
    }
    ASSERT_TRUE(remove && cancel);
    EXPECT_EQ(remove->text(), "移除并清除该设备的个人资料");
    EXPECT_EQ(cancel->text(), "取消");
    const std::size_t before = session->arguments().size();
    (confirm ? remove : cancel)->click();
    ASSERT_TRUE(testing::pumpUntil([&] { return !sections.confirmation() && !model->busy(); }));
    EXPECT_EQ(sections.removing(), std::nullopt);
    EXPECT_EQ(argumentsSince(before),
              confirm ? std::vector<std::string>{"removeDevice:" + phone.device.text()} : std::vector<std::string>{});
  }
}

TEST_F(MemberSections, ARemovalDroppedByTheRunnerStillClosesTheDialog) {
  const auto phone = member("ios", kNow - 60);
  showing(group({member("macos", 0, false, true), phone}, true));
  QMessageBox& dialog = confirmRemovalOf(phone);
  busyIn("synchronize");
  for (QAbstractButton* b : dialog.buttons()) {
    if (dialog.buttonRole(b) == QMessageBox::DestructiveRole) b->click();
  }
  ASSERT_TRUE(testing::pumpUntil([&] { return !sections.confirmation(); }));
  EXPECT_EQ(sections.removing(), std::nullopt);
  release("synchronize");
  EXPECT_EQ(session->count("removeDevice"), 0u);
  EXPECT_NE(sections.findChild<QWidget*>(QString(ids::memberRowPrefix) + QString::fromStdString(phone.device.text())),
            nullptr);
}

class WaitSection : public testing::DevicesPageTest {
 protected:
  WaitSection() { section.show(); }
  static sync::DeviceSyncInfo waiting(bool expired) {
    auto info = DeviceSyncModel::emptySnapshot();
    info.joining = true;
    info.quickJoining = true;
    info.joiningExpiresAt = kNow + 290;
    info.joiningExpired = expired;
    return info;
  }

  PairingWaitSection section{*model};
};

TEST_F(WaitSection, WaitingShowsTheDeadlineAndOffersRetryAndCancel) {
  showing(waiting(false));
  EXPECT_EQ(textIn(section, ids::waitTitle), "等待邀请设备完成连接");
  const QDateTime deadline = QDateTime::fromSecsSinceEpoch(kNow + 290);
  EXPECT_EQ(textIn(section, ids::waitDeadline),
            QString::fromUtf8("本次请求截止 ") + QLocale::system().toString(deadline.time(), QLocale::ShortFormat));
  // A time of day alone, without the date.
  EXPECT_FALSE(textIn(section, ids::waitDeadline).contains(QString::number(deadline.date().year())));
  EXPECT_FALSE(shownIn(section, ids::waitRestart));
  press(section, ids::waitRetry);
  press(section, ids::waitCancel);
  EXPECT_EQ(session->count("pollPairing"), 1u);
  EXPECT_EQ(session->count("cancelJoining"), 1u);
}

TEST_F(WaitSection, AnExpiredRequestOffersToStartAgain) {
  showing(waiting(true));
  EXPECT_FALSE(shownIn(section, ids::waitTitle));
  EXPECT_TRUE(shownIn(section, ids::waitRestart));
  press(section, ids::waitRestart);
  EXPECT_EQ(session->count("cancelJoining"), 1u);
}

TEST_F(WaitSection, ButtonsStayEnabledWhileBusyAndAPressDoesNothing) {
  showing(waiting(false));
  busyIn("synchronize");
  EXPECT_TRUE(enabledIn(section, ids::waitRetry));
  EXPECT_TRUE(enabledIn(section, ids::waitCancel));
  section.findChild<QAbstractButton*>(ids::waitRetry)->click();
  section.findChild<QAbstractButton*>(ids::waitCancel)->click();
  release("synchronize");
  EXPECT_EQ(session->count("pollPairing") + session->count("cancelJoining"), 0u);
}

}  // namespace
}  // namespace quillix
