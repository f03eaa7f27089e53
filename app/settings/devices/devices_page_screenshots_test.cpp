#include <gtest/gtest.h>

#include <string>

#include <QMessageBox>

#include "app/settings/devices/device_member_sections.h"
#include "app/settings/devices/mac_device_sync_view.h"
#include "testing/app/devices_page_fixture.h"
#include "testing/app/qr_fixtures.h"

namespace quillix {
namespace {

namespace ids = device_sync_ids;

constexpr std::uint64_t kNow = 1'700'000'000;

// Pictures of every state of the devices pages, under screenshots/ in the
// build tree, for a person to look at.
class DevicesPageScreenshots : public testing::DevicesPageTest {
 protected:
  DevicesPageScreenshots() {
    clock.setWallTime(kNow);
    page.resize(560, 860);
    page.show();
    EXPECT_TRUE(testing::pumpUntil([&] { return !model->busy(); }));
  }
  void picture(const sync::DeviceSyncInfo& info, const std::string& name) {
    showing(info);
    EXPECT_TRUE(testing::grabToPng(page, name)) << name;
  }
  sync::DeviceSyncInfo quickJoin(bool expired) {
    auto info = DeviceSyncModel::emptySnapshot();
    info.joining = true;
    info.quickJoining = true;
    info.endpoint = "https://relay.example";
    info.joiningExpiresAt = kNow + 290;
    info.joiningExpired = expired;
    return info;
  }
  sync::DeviceSyncInfo managing() {
    auto info = group({member("macos", kNow - 20, false, true), member("ios", kNow - 3 * 3600),
                       member("android", kNow - 40 * 86'400, true)},
                      true);
    info.clipboard = true;
    info.automaticClipboard = true;
    info.cloudLearning = true;
    info.cloudPhase = "已迁移";
    return info;
  }
  sync::DeviceSyncInfo withTicket(std::uint64_t expiresAt) {
    auto info = managing();
    QuickPairTicket ticket;
    ticket.ticket = encoding::Uuid::random();
    ticket.code = "042917";
    ticket.expiresAt = expiresAt;
    info.ticket = ticket;
    info.quickInvitation = Url::parse(testing::quickPairLink());
    return info;
  }

  MacDeviceSyncView page{*model, clock};
};

TEST_F(DevicesPageScreenshots, EveryStateOfThePage) {
  picture(DeviceSyncModel::emptySnapshot(), "devices-no-group");
  auto departed = DeviceSyncModel::emptySnapshot();
  departed.departed = "removed";
  picture(departed, "devices-departed");
  auto joining = DeviceSyncModel::emptySnapshot();
  joining.joining = true;
  joining.code = "381604";
  joining.endpoint = "https://relay.example";
  picture(joining, "devices-joining-with-code");
  picture(quickJoin(false), "devices-quick-join-waiting");
  picture(quickJoin(true), "devices-quick-join-expired");
  picture(managing(), "devices-group-of-three-managing");
}

TEST_F(DevicesPageScreenshots, TheInvitationSheet) {
  const struct {
    const char* name;
    std::uint64_t expiresAt;
  } cases[] = {{"invitation-live", kNow + 290}, {"invitation-expired", kNow}};
  for (const auto& c : cases) {
    showing(withTicket(c.expiresAt));
    DeviceInvitationView sheet(*model, clock);
    sheet.show();
    EXPECT_TRUE(testing::grabToPng(sheet, c.name)) << c.name;
  }
  showing(managing());
  DeviceInvitationView sheet(*model, clock);
  sheet.show();
  busyIn("makeQuickInvitation");
  EXPECT_TRUE(testing::grabToPng(sheet, "invitation-generating"));
  release("makeQuickInvitation");
}

TEST_F(DevicesPageScreenshots, BothConfirmations) {
  showing(managing());
  page.findChild<QAbstractButton*>(ids::leave)->click();
  ASSERT_NE(page.leaveConfirmation(), nullptr);
  EXPECT_TRUE(testing::grabToPng(*page.leaveConfirmation(), "devices-leave-confirmation"));
  page.leaveConfirmation()->reject();
  ASSERT_TRUE(testing::pumpUntil([&] { return !page.leaveConfirmation(); }));

  // By name: the section declares no meta-object of its own for findChild to tell it by.
  auto* members = dynamic_cast<DeviceMemberSections*>(page.findChild<QWidget*>(ids::memberSection));
  ASSERT_NE(members, nullptr);
  const auto phone = model->info().devices[1];
  members->findChild<QWidget*>(QString(ids::memberRowPrefix) + QString::fromStdString(phone.device.text()))
      ->findChild<QAbstractButton*>(ids::memberRemove)
      ->click();
  ASSERT_NE(members->confirmation(), nullptr);
  EXPECT_TRUE(testing::grabToPng(*members->confirmation(), "devices-remove-confirmation"));
  members->confirmation()->reject();
}

}  // namespace
}  // namespace quillix
