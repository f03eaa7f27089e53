#include "app/settings/learning/vocabulary/learned_vocabulary_view.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "testing/app/offscreen_application.h"
#include "testing/app/page_driving.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

class VocabularyView : public ::testing::Test {
 protected:
  ~VocabularyView() override { PersonalDataReset::setEngineClearing(nullptr); }

  void publishWords() {
    LearningModel words(LearningCapacityProfiles::expanded10000());
    words.setDeviceCount("ni hao", "你好", "a", 12);
    words.setDeviceCount("mo zhou shu ru fa", "墨舟输入法是一个拼音输入法，它记得你常用的词语", "a", 3);
    words.setPinned("ding", "钉", true, "a");
    SharedLearningSnapshot(LocalLearningCoordinator::sharedDirectory().value())
        .publish(words.exported(), SnapshotPublisher::containingApp());
  }
  QListWidget& list() { return *view.findChild<QListWidget*>("learned-vocabulary-list"); }
  QPushButton& refresh() { return *view.findChild<QPushButton*>("learned-vocabulary-refresh"); }
  QString header() { return view.findChild<QLabel*>("learned-vocabulary-header")->text(); }
  bool settled() {
    return testing::pumpUntil([&] { return !page.loading(); });
  }

  QApplication& application = testing::offscreenApplication();
  testing::TemporaryHome home;
  LearnedVocabularySettings page;
  LearnedVocabularyView view{page};
};

TEST_F(VocabularyView, ShowsTheRowsWithTheirCountsAndPins) {
  publishWords();
  view.resize(420, 360);
  view.show();
  EXPECT_FALSE(refresh().isEnabled());
  EXPECT_EQ(testing::rowsWithIdentifier(list(), "learned-vocabulary-loading").size(), 1u);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(refresh().isEnabled());
  EXPECT_EQ(header(), "已保存的学习记录 · 3 条");
  const auto rows = testing::rowsWithIdentifier(list(), "learned-vocabulary-row");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(testing::textsOfRow(list(), rows[0]), (QStringList{"你好", "ni hao", "12 次"}));
  EXPECT_EQ(testing::textsOfRow(list(), rows[2]), (QStringList{"钉", "ding", "0 次", "置顶"}));
  EXPECT_TRUE(testing::grabToPng(view, "learned-vocabulary-rows"));

  view.findChild<QLineEdit*>("learned-vocabulary-search")->setText("NI HAO");
  EXPECT_EQ(header(), "匹配 · 1 条");
  view.findChild<QLineEdit*>("learned-vocabulary-search")->setText("没有");
  ASSERT_EQ(testing::rowsWithIdentifier(list(), "learned-vocabulary-empty").size(), 1u);
  EXPECT_EQ(testing::textsOfRow(list(), testing::rowsWithIdentifier(list(), "learned-vocabulary-empty")[0]),
            QStringList{"没有匹配的词汇。"});
  EXPECT_TRUE(testing::grabToPng(view, "learned-vocabulary-no-match"));
}

TEST_F(VocabularyView, AnUnpublishedDirectoryShowsTheEmptyText) {
  view.resize(420, 240);
  view.show();
  ASSERT_TRUE(settled());
  const auto empty = testing::rowsWithIdentifier(list(), "learned-vocabulary-empty");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(testing::textsOfRow(list(), empty[0]), QStringList{LearnedVocabularySettings::unpublishedText});
  EXPECT_TRUE(testing::grabToPng(view, "learned-vocabulary-empty"));
}

TEST_F(VocabularyView, AResetLeavesTheResetTextAndRefreshEnabled) {
  publishWords();
  PersonalDataReset::setEngineClearing([] {});
  view.resize(420, 240);
  view.show();
  ASSERT_TRUE(settled());
  PersonalDataReset::request("departed", std::nullopt, std::nullopt);
  ASSERT_TRUE(testing::pumpUntil(
      [&] { return !testing::rowsWithIdentifier(list(), "learned-vocabulary-error").empty(); }));
  EXPECT_TRUE(testing::rowsWithIdentifier(list(), "learned-vocabulary-row").empty());
  EXPECT_EQ(testing::textsOfRow(list(), testing::rowsWithIdentifier(list(), "learned-vocabulary-error")[0]),
            QStringList{LearnedVocabularySettings::resetText});
  EXPECT_TRUE(refresh().isEnabled());
  EXPECT_TRUE(testing::grabToPng(view, "learned-vocabulary-after-reset"));
  view.hide();
  EXPECT_FALSE(page.resetObserver());
}

}  // namespace
}  // namespace quillix
