#include "app/settings/devices/device_invitation_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <QKeyEvent>

#include "app/settings/devices/quick_pair_image.h"
#include "testing/app/devices_page_fixture.h"
#include "testing/app/qr_fixtures.h"

namespace quillix {
namespace {

namespace ids = device_sync_ids;
using testing::enabledIn;
using testing::shownIn;
using testing::textIn;

constexpr std::uint64_t kNow = 1'700'000'000;

class InvitationSheet : public testing::DevicesPageTest {
 protected:
  InvitationSheet() { clock.setWallTime(kNow); }

  // A managing Mac with a live ticket that ends `lifetime` seconds from now.
  sync::DeviceSyncInfo withTicket(std::uint64_t expiresAt, bool link = true) {
    auto info = group({member("macos", 0, false, true)}, true);
    QuickPairTicket ticket;
    ticket.ticket = encoding::Uuid::random();
    ticket.code = "042917";
    ticket.expiresAt = expiresAt;
    info.ticket = ticket;
    if (link) info.quickInvitation = Url::parse(testing::quickPairLink());
    return info;
  }
  void open() {
    sheet.show();
    ASSERT_TRUE(testing::pumpUntil([&] { return sheet.isVisible(); }));
  }
  // What the ticket area shows.
  std::string area() {
    for (const char* name : {ids::invitationProgress, ids::invitationNone, ids::invitationExpired}) {
      if (shownIn(sheet, name)) return name;
    }
    if (shownIn(sheet, ids::quickPairCode)) {
      return (shownIn(sheet, ids::qrImage) ? "qr " : "") + textIn(sheet, ids::quickPairCode).toStdString() + " " +
             textIn(sheet, ids::countdown).toStdString();
    }
    return "(nothing)";
  }

  DeviceInvitationView sheet{*model, clock};
};

TEST_F(InvitationSheet, TheTicketAreaCountsDownAndExpires) {
  open();
  EXPECT_EQ(sheet.windowTitle(), "接入新设备");
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
  EXPECT_GE(sheet.minimumWidth(), 360);
  EXPECT_GE(sheet.minimumHeight(), 440);
  const struct {
    const char* name;
    std::uint64_t expiresAt;
    std::string area;
  } cases[] = {
      {"290 s", kNow + 290, "qr 042917 4:50 后失效 · 仅限一台设备"},
      {"an hour", kNow + 3600, "qr 042917 60:00 后失效 · 仅限一台设备"},
      {"the last second", kNow + 1, "qr 042917 0:01 后失效 · 仅限一台设备"},
      {"at expiry", kNow, ids::invitationExpired},
      {"past expiry", kNow - 30, ids::invitationExpired},
      {"beyond the signed range", std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1,
       ids::invitationExpired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showing(withTicket(c.expiresAt));
    EXPECT_EQ(area(), c.area);
    EXPECT_EQ(shownIn(sheet, ids::invitationHint), true);
  }
  // The timer's redraw reads the wall clock.
  showing(withTicket(kNow + 61));
  EXPECT_EQ(area(), "qr 042917 1:01 后失效 · 仅限一台设备");
  clock.setWallTime(kNow + 60.7);
  sheet.render();
  EXPECT_EQ(area(), "qr 042917 0:01 后失效 · 仅限一台设备");
  clock.setWallTime(kNow + 61);
  sheet.render();
  EXPECT_EQ(area(), ids::invitationExpired);
}

TEST_F(InvitationSheet, TheDrawnCodeReadsBackAsTheLink) {
  open();
  showing(withTicket(kNow + 290));
  auto* qr = sheet.findChild<QLabel*>(ids::qrImage);
  ASSERT_NE(qr, nullptr);
  EXPECT_EQ(qr->size(), QSize(DeviceInvitationView::kFrameSide, DeviceInvitationView::kFrameSide));
  EXPECT_EQ(qr->accessibleName(), "接入二维码");
  EXPECT_EQ(qrPayloads(qr->grab().toImage()), std::vector<std::string>{testing::quickPairLink()});
  EXPECT_TRUE(sheet.findChild<QLabel*>(ids::quickPairCode)->textInteractionFlags() & Qt::TextSelectableByKeyboard);

  // Without a link the code still allows pairing.
  showing(withTicket(kNow + 290, false));
  EXPECT_EQ(area(), "042917 4:50 后失效 · 仅限一台设备");
}

TEST_F(InvitationSheet, TheButtonsFollowTheModel) {
  open();
  showing(group({member("macos", 0, false, true)}, true));
  EXPECT_EQ(area(), ids::invitationNone);
  busyIn("makeQuickInvitation");
  EXPECT_EQ(area(), ids::invitationProgress);
  release("makeQuickInvitation");

  showing(withTicket(kNow + 290));
  busyIn("synchronize");
  EXPECT_EQ(area(), "qr 042917 4:50 后失效 · 仅限一台设备");
  EXPECT_FALSE(enabledIn(sheet, ids::regenerate));
  // A withdrawal the runner would drop is not on offer.
  EXPECT_FALSE(enabledIn(sheet, ids::withdraw));
  EXPECT_TRUE(enabledIn(sheet, ids::done));
  release("synchronize");
  EXPECT_TRUE(enabledIn(sheet, ids::regenerate));
  EXPECT_TRUE(enabledIn(sheet, ids::withdraw));

  press(sheet, ids::regenerate);
  EXPECT_EQ(session->count("makeQuickInvitation"), 2u);
  EXPECT_TRUE(sheet.isVisible());

  auto member = withTicket(kNow + 290);
  member.canManage = false;
  showing(member);
  EXPECT_FALSE(enabledIn(sheet, ids::regenerate));
  EXPECT_TRUE(enabledIn(sheet, ids::withdraw));
  press(sheet, ids::done);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(session->count("closeQuickInvitation"), 0u);
}

TEST_F(InvitationSheet, WithdrawingRunsTheWithdrawalAndClosesAtOnce) {
  open();
  showing(withTicket(kNow + 290));
  session->block("closeQuickInvitation");
  sheet.findChild<QAbstractButton*>(ids::withdraw)->click();
  EXPECT_FALSE(sheet.isVisible());
  ASSERT_TRUE(testing::pumpUntil([&] { return session->blockedIn("closeQuickInvitation"); }));
  release("closeQuickInvitation");
  EXPECT_EQ(session->count("closeQuickInvitation"), 1u);
}

TEST_F(InvitationSheet, EscapeClosesLikeDone) {
  open();
  showing(withTicket(kNow + 290));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&sheet, &escape);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_TRUE(session->count("closeQuickInvitation") == 0 && session->count("makeQuickInvitation") == 0);
}

TEST_F(InvitationSheet, TheStatusShowsVerbatimUnderTheButtons) {
  open();
  showing(withTicket(kNow + 290));
  EXPECT_FALSE(shownIn(sheet, ids::invitationStatus));
  model->setStatus("尝试过于频繁，请稍后重试");
  EXPECT_TRUE(shownIn(sheet, ids::invitationStatus));
  EXPECT_EQ(textIn(sheet, ids::invitationStatus), "尝试过于频繁，请稍后重试");
}

}  // namespace
}  // namespace quillix
