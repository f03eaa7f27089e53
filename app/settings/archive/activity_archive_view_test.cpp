#include "app/settings/archive/activity_archive_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include "testing/app/archive_model_fixture.h"
#include "testing/app/offscreen_application.h"
#include "testing/app/page_driving.h"

namespace quillix {
namespace {

class ArchivePage : public testing::ArchiveModelFixture {
 protected:
  void SetUp() override {
    testing::offscreenApplication();
    ArchiveModelFixture::SetUp();
  }
  void TearDown() override {
    page.reset();
    ASSERT_TRUE(testing::pumpUntil([&] { return !model->busy(); }));
  }

  // Shows the page and lets its reload end.
  void open() {
    page = std::make_unique<ActivityArchiveView>(*model);
    page->resize(520, 1400);
    page->show();
    settle();
  }
  void settle() {
    ASSERT_TRUE(testing::pumpUntil([&] { return !model->busy(); }));
  }

  template <typename Widget = QWidget>
  Widget* find(const char* name) const {
    auto* widget = page->findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  bool shown(const char* name) const { return find(name)->isVisibleTo(page.get()); }
  bool usable(const char* name) const { return shown(name) && find(name)->isEnabled(); }
  QString message() const { return shown("archive-message") ? find<QLabel>("archive-message")->text() : QString(); }

  void press(QWidget* widget, int key, const QString& typed = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, typed);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, typed);
    QApplication::sendEvent(widget, &up);
  }
  // Replaces the field's text as a person would.
  void type(const QString& typed) {
    auto* field = find<QLineEdit>("archive-endpoint");
    press(field, Qt::Key_A, {}, Qt::ControlModifier);
    press(field, Qt::Key_Backspace);
    for (const QChar c : typed) press(field, c == ' ' ? Qt::Key_Space : Qt::Key_unknown, QString(c));
  }
  void click(const char* name) {
    ASSERT_TRUE(usable(name)) << name;
    find<QAbstractButton>(name)->click();
    settle();
  }
  void connectTo(const std::string& address) {
    type(QString::fromStdString(address));
    click("archive-connect");
  }
  QMessageBox* confirmation() const { return page->findChild<QMessageBox*>("archive-confirmation"); }

  std::unique_ptr<ActivityArchiveView> page;
};

TEST_F(ArchivePage, WithoutAGroupOnlyTheServerSectionShows) {
  sessionPresent = false;
  open();
  EXPECT_TRUE(shown("archive-endpoint"));
  EXPECT_TRUE(shown("archive-connect"));
  EXPECT_EQ(message(), QString::fromUtf8("先在设备与同步中连接设备组"));
  for (const char* hidden : {"archive-group-enabled", "archive-enabled", "archive-upload-now", "archive-progress"}) {
    EXPECT_FALSE(shown(hidden)) << hidden;
  }
}

TEST_F(ArchivePage, TheConnectButtonNeedsSomeTextNotAValidOne) {
  open();
  EXPECT_EQ(find<QLineEdit>("archive-endpoint")->text().toStdString(), "https://relay.example/base");
  type("");
  EXPECT_EQ(model->server(), "");
  EXPECT_FALSE(usable("archive-connect"));
  type(" ");
  EXPECT_TRUE(usable("archive-connect"));
  press(find("archive-endpoint"), Qt::Key_Return);
  EXPECT_FALSE(model->busy()) << "Return starts nothing";
  click("archive-connect");
  EXPECT_EQ(message(), QString::fromUtf8("请填写有效的 HTTPS 归档服务器地址"));
}

TEST_F(ArchivePage, AMemberWithoutEveryPermissionKeepsOnlyTheDeviceSection) {
  asMember();
  open();
  connectTo(address());
  for (const char* group :
       {"archive-group-enabled", "archive-retention", "archive-group-size", "archive-save-policy"}) {
    EXPECT_TRUE(shown(group) && !usable(group)) << group;
  }
  for (const char* device : {"archive-enabled", "archive-source-input", "archive-source-clipboard",
                             "archive-source-diagnostic", "archive-readers", "archive-apply"}) {
    EXPECT_TRUE(usable(device)) << device;
  }
}

TEST_F(ArchivePage, SteppersStopAtTheirBoundsAndWriteTheModel) {
  open();
  connectTo(address());
  EXPECT_TRUE(usable("archive-save-policy"));
  struct Case {
    const char* name;
    int low, high;
    std::function<std::int64_t()> field;
    const char* shownLow;
  };
  const Case cases[] = {
      {"archive-retention", 1, 3650, [&] { return model->retentionDays(); }, "保留 1 天"},
      {"archive-group-size", 1, 4096, [&] { return model->groupMegabytes(); }, "组容量 1 MB"},
  };
  for (const Case& c : cases) {
    auto* box = find<QSpinBox>(c.name);
    box->setValue(c.high);
    box->stepBy(1);
    EXPECT_EQ(c.field(), c.high) << c.name;
    box->setValue(c.low);
    box->stepBy(-1);
    EXPECT_EQ(c.field(), c.low) << c.name;
    EXPECT_EQ(box->text(), QString::fromUtf8(c.shownLow));
  }
}

TEST_F(ArchivePage, SwitchingTheDeviceOnAsksFirstAndOffAtOnce) {
  open();
  connectTo(address());
  server.clearLog();

  find<QCheckBox>("archive-enabled")->click();
  ASSERT_NE(confirmation(), nullptr);
  EXPECT_TRUE(confirmation()->isVisible());
  EXPECT_TRUE(page->confirmingEnable());
  EXPECT_EQ(confirmation()->windowTitle(), QString::fromUtf8("开启本设备明文归档？"));
  EXPECT_TRUE(confirmation()->informativeText().contains(QString::fromStdString(address())));
  EXPECT_FALSE(find<QCheckBox>("archive-enabled")->isChecked());
  EXPECT_FALSE(model->busy());
  confirmation()->findChild<QAbstractButton*>("archive-confirm-cancel")->click();
  settle();
  EXPECT_FALSE(page->confirmingEnable());
  EXPECT_FALSE(find<QCheckBox>("archive-enabled")->isChecked());
  EXPECT_FALSE(shown("archive-paused"));
  find<QCheckBox>("archive-enabled")->click();
  press(confirmation(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(page->confirmingEnable()) << "closed without the action";
  EXPECT_FALSE(find<QCheckBox>("archive-enabled")->isChecked());
  EXPECT_TRUE(operations().empty());

  find<QCheckBox>("archive-enabled")->click();
  confirmation()->findChild<QAbstractButton*>("archive-confirm-action")->click();
  settle();
  EXPECT_EQ(message(), QString::fromUtf8("已开启；服务器将保存所选来源的完整明文"));
  EXPECT_TRUE(find<QCheckBox>("archive-enabled")->isChecked());
  EXPECT_TRUE(shown("archive-paused"));
  EXPECT_TRUE(usable("archive-upload-now"));

  find<QCheckBox>("archive-enabled")->click();
  EXPECT_EQ(confirmation(), nullptr) << "no dialog to switch off";
  settle();
  EXPECT_FALSE(model->configuration().enabled);
  EXPECT_FALSE(shown("archive-paused"));
  EXPECT_FALSE(usable("archive-upload-now"));
}

TEST_F(ArchivePage, HeldRecordsBringTheRetryButtonAndPausingStopsUploads) {
  open();
  connectTo(address());
  EXPECT_EQ(find<QLabel>("archive-payload")->text(), QString::fromUtf8("0 字节"));
  EXPECT_EQ(find<QLabel>("archive-pending")->text(), "0");
  EXPECT_FALSE(shown("archive-retry-rejected") || shown("archive-retry-note"));
  setEnabled(true);
  queue()->capture(testing::archiveDraft("暂停前"), ActivityFieldSafety::safe, queue()->authorizationLease(true));
  click("archive-paused");
  EXPECT_TRUE(find<QCheckBox>("archive-paused")->isChecked());
  EXPECT_EQ(find<QLabel>("archive-held")->text(), "1");
  EXPECT_TRUE(shown("archive-retry-rejected") && shown("archive-retry-note"));
  EXPECT_FALSE(usable("archive-upload-now") || usable("archive-retry-rejected")) << "paused is not collecting";
  click("archive-paused");
  EXPECT_TRUE(usable("archive-upload-now") && usable("archive-retry-rejected"));
}

TEST_F(ArchivePage, WhileAnOperationRunsTheProgressShowsAndBusyControlsWait) {
  open();
  connectTo(address());
  session->block("archiveConnection");
  find<QPushButton>("archive-apply")->click();
  ASSERT_TRUE(testing::pumpUntil([&] { return session->blockedIn("archiveConnection"); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("archive-progress"));
  for (const char* waiting : {"archive-connect", "archive-group-enabled", "archive-retention", "archive-save-policy",
                              "archive-enabled", "archive-apply", "archive-upload-now"}) {
    EXPECT_FALSE(usable(waiting)) << waiting;
  }
  for (const char* free : {"archive-source-input", "archive-readers", "archive-endpoint"}) {
    EXPECT_TRUE(usable(free)) << free;
  }
  session->release("archiveConnection");
  settle();
  EXPECT_FALSE(shown("archive-progress"));
}

TEST_F(ArchivePage, LeavingThePageCancelsItsReload) {
  open();
  connectTo(address());
  server.clearLog();
  server.inject(archive.rpcPattern(), {.delay = std::chrono::minutes(5)});
  page->hide();
  page->show();
  ASSERT_TRUE(testing::pumpUntil([&] { return server.log().size() == 1; }));
  const auto left = std::chrono::steady_clock::now();
  page.reset();
  settle();
  EXPECT_LT(std::chrono::steady_clock::now() - left, std::chrono::seconds(30));
  EXPECT_EQ(model->message(), "本机记录保持关闭；服务器操作未完成，可重试");
  server.clearFault(archive.rpcPattern());
}

TEST_F(ArchivePage, ScreenshotsOfEachState) {
  sessionPresent = false;
  open();
  EXPECT_TRUE(testing::grabToPng(*page, "archive-no-group"));
  sessionPresent = true;
  page.reset();
  open();
  connectTo(address());
  EXPECT_TRUE(testing::grabToPng(*page, "archive-manager-connected"));

  find<QCheckBox>("archive-enabled")->click();
  ASSERT_NE(confirmation(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_TRUE(testing::grabToPng(*confirmation(), "archive-confirmation"));
  confirmation()->findChild<QAbstractButton*>("archive-confirm-action")->click();
  settle();
  queue()->capture(testing::archiveDraft("截图"), ActivityFieldSafety::safe, queue()->authorizationLease(true));
  model->pause(true);
  model->pause(false);
  EXPECT_TRUE(testing::grabToPng(*page, "archive-recording-with-held"));

  session->block("archiveConnection");
  find<QPushButton>("archive-apply")->click();
  ASSERT_TRUE(testing::pumpUntil([&] { return session->blockedIn("archiveConnection"); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(testing::grabToPng(*page, "archive-busy"));
  session->release("archiveConnection");
  settle();

  page.reset();
  asMember();
  open();
  connectTo(address());
  EXPECT_TRUE(testing::grabToPng(*page, "archive-member"));
}

}  // namespace
}  // namespace quillix
