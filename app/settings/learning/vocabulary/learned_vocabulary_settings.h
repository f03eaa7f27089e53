#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/coordination/reset/personal_data_reset.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/lexicon/learned/learned_vocabulary_reader.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// The read-only list of what the input method has learned, as published in
// the shared directory. The read runs in the background; its outcome is
// applied on the main queue only while its request is still the page's own.
// Every member is for the main thread.
class LearnedVocabularySettings {
 public:
  using Reader = std::function<LearnedVocabularyReadResult(const std::filesystem::path& directory)>;
  using DirectoryProvider = std::function<std::optional<std::filesystem::path>()>;

  static constexpr const char* unreadableText = "暂时无法读取学习记录，请稍后刷新。原资料未修改。";
  static constexpr const char* resetText = "个人资料已重置，请重新打开。";
  static constexpr const char* noMatchText = "没有匹配的词汇。";
  static constexpr const char* noRowsText = "暂无已保存的学习记录。";
  static constexpr const char* unpublishedText =
      "共享区还没有学习记录。请确认键盘已允许完全访问，并在键盘保存后刷新。";
  static constexpr const char* footerText = "显示键盘已保存到共享区的学习记录；刚学到的词可先收起键盘再刷新。";

  // The shared directory, the reader and the background queue are seams for
  // tests; the defaults are the live ones.
  LearnedVocabularySettings(DirectoryProvider directory = nullptr, Reader reader = nullptr,
                            dispatch::DispatchQueue* background = nullptr);
  ~LearnedVocabularySettings();
  LearnedVocabularySettings(const LearnedVocabularySettings&) = delete;
  LearnedVocabularySettings& operator=(const LearnedVocabularySettings&) = delete;

  const std::vector<LearningEntry>& entries() const { return cells_->entries; }
  const std::string& query() const { return cells_->query; }
  bool loading() const { return cells_->loading; }
  const std::optional<std::string>& error() const { return cells_->error; }
  const encoding::Uuid& requestID() const { return cells_->requestID; }
  bool snapshotPublished() const { return cells_->snapshotPublished; }
  const std::optional<PersonalDataReset::Token>& resetObserver() const { return resetObserver_; }

  void setQuery(std::string query);
  std::vector<LearningEntry> visible() const;
  std::string header() const;
  // The empty-state text when it is shown, nothing otherwise.
  std::optional<std::string> emptyText() const;

  void reload();
  void appear();
  void disappear();
  // What the page does when a personal data reset is announced.
  void personalDataWasReset();

  // Called on the main queue whenever a cell changes.
  void setChangeHandler(std::function<void()> handler) { cells_->changed = std::move(handler); }

 private:
  struct Cells {
    std::vector<LearningEntry> entries;
    std::string query;
    bool loading = false;
    std::optional<std::string> error;
    encoding::Uuid requestID = encoding::Uuid::random();
    bool snapshotPublished = false;
    std::function<void()> changed;
    void notify() const {
      if (changed) changed();
    }
  };

  std::string trimmedQuery() const;

  DirectoryProvider directory_;
  Reader reader_;
  dispatch::DispatchQueue* background_;
  // Shared with work in flight, which holds it weakly: an outcome that lands
  // after the page is gone changes nothing.
  std::shared_ptr<Cells> cells_ = std::make_shared<Cells>();
  std::optional<PersonalDataReset::Token> resetObserver_;
};

}  // namespace quillix
