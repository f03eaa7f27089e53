#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/lexicon/personal/personal_lexicon.h"
#include "platform/bytes.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/notify/observer_token.h"

namespace quillix {

// The user's personal lexicon of words and quick phrases: listing, search,
// the editor's save, deletion, import and export. Every file operation runs
// on the page's own serial queue, so a lexicon lock held by another process
// never stops the main thread; the cells change on the main queue only.
// Every member is for the main thread.
class PersonalLexiconSettings {
 public:
  using DirectoryProvider = std::function<std::optional<std::filesystem::path>()>;
  using SyllablesProvider = std::function<std::set<std::string>()>;
  // Whether a change succeeded, on the main queue.
  using Completion = std::function<void(bool)>;

  static constexpr const char* loadFailedText = "暂时无法读取词库，原文件已保留。请稍后重试。";
  static constexpr const char* saveFailedText = "保存失败，已有词库保留。";
  static constexpr const char* importFailedText = "无法导入。请使用本输入法导出的词库文件，并检查格式与容量。";
  static constexpr const char* exportFailedText = "导出失败，请重试。";
  static constexpr const char* emptySectionText = "暂无内容";
  static constexpr const char* noMatchText = "没有匹配项";
  static constexpr const char* footerText = "导入会合并，不覆盖已有内容。短语内容包含在导出文件中，请妥善保管。";
  static constexpr const char* exportName = "个人词库与短语";

  PersonalLexiconSettings(DirectoryProvider directory = nullptr, SyllablesProvider syllables = nullptr);
  ~PersonalLexiconSettings();
  PersonalLexiconSettings(const PersonalLexiconSettings&) = delete;
  PersonalLexiconSettings& operator=(const PersonalLexiconSettings&) = delete;

  const PersonalLexicon& lexicon() const { return cells_->lexicon; }
  bool loaded() const { return cells_->loaded; }
  const std::string& query() const { return cells_->query; }
  const std::optional<std::string>& message() const { return cells_->message; }
  // A load or a change is in flight: the change controls wait for it.
  bool busy() const { return cells_->pending > 0; }
  bool changesAllowed() const { return loaded() && !busy(); }
  bool exportAllowed() const { return changesAllowed() && !lexicon().entries.empty(); }

  void setQuery(std::string query);
  void clearMessage();
  std::vector<PersonalLexicon::Entry> visible() const;
  std::vector<PersonalLexicon::Entry> visible(PersonalLexicon::Kind kind) const;
  // The line of an empty section.
  std::string emptySectionLine() const { return query().empty() ? emptySectionText : noMatchText; }

  // Starts listening for merges that another device's sync brought in.
  void appear();
  void load();
  // The one write path: `edited` is a copy of `lexicon()` with one user action.
  void save(PersonalLexicon edited, Completion done = nullptr);
  // The editor's save: the trigger normalised, the syllables read afresh.
  void saveEntry(const PersonalLexicon::Entry& entry, Completion done);
  void remove(const encoding::Uuid& id);
  // The list's delete action: positions within a section's visible entries.
  void remove(PersonalLexicon::Kind kind, const std::set<std::size_t>& positions);

  // A new entry of `kind` for the editor, with a fresh id.
  static PersonalLexicon::Entry newEntry(PersonalLexicon::Kind kind);

  // The import dialog's completion: the chosen file, or nothing when the
  // user cancelled.
  void importChosen(const std::optional<std::filesystem::path>& file, Completion done = nullptr);
  // The export file's bytes, or nothing (with the message set) when an entry
  // no longer passes the rules.
  std::optional<Bytes> exportDocument();
  // The save dialog's completion: writes the file (0600), or nothing when the
  // user cancelled.
  void exportChosen(const std::optional<std::filesystem::path>& file, Bytes document, Completion done = nullptr);

  void setChangeHandler(std::function<void()> handler) { cells_->changed = std::move(handler); }

 private:
  struct Cells {
    PersonalLexicon lexicon;
    bool loaded = false;
    std::string query;
    std::optional<std::string> message;
    int pending = 0;
    std::function<void()> changed;
    void notify() const {
      if (changed) changed();
    }
  };

  // Runs `work` on the page's queue and `landed` with its result on the main
  // queue, while the page lives; `busy()` holds in between.
  template <typename Result>
  void offMain(std::function<Result()> work, std::function<void(Cells&, std::optional<Result>)> landed);
  void fail(const char* text, const Completion& done);

  DirectoryProvider directory_;
  SyllablesProvider syllables_;
  std::shared_ptr<Cells> cells_ = std::make_shared<Cells>();
  std::optional<notify::ObserverToken> changedObserver_;
  // Last, so that it is joined before the cells go.
  dispatch::SerialQueue queue_;
};

}  // namespace quillix
