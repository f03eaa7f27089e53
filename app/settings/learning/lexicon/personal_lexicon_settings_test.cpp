#include "app/settings/learning/lexicon/personal_lexicon_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/coordination/personal_lexicon_location.h"
#include "app/sync/personal_lexicon_changed.h"
#include "kit/lexicon/personal/personal_lexicon_json.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "platform/dispatch/main_queue.h"
#include "platform/notify/notification_center.h"
#include "testing/child_process.h"
#include "testing/files_on_disk.h"
#include "testing/lock_holder.h"
#include "testing/personal_lexicon_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = PersonalLexicon::Kind;
using testing::phraseEntry;
using testing::uuidOf;
using testing::wordEntry;

constexpr auto bound = 30s;

const std::set<std::string> someSyllables = {"ni", "hao", "ming", "tian", "lve", "shi", "jie", "bei", "jing"};

std::vector<std::string> textsOf(const std::vector<PersonalLexicon::Entry>& entries) {
  std::vector<std::string> texts;
  for (const auto& entry : entries) texts.push_back(entry.text);
  return texts;
}

// The outcome of one change, once it has landed.
struct Outcome {
  std::optional<bool> succeeded;
  PersonalLexiconSettings::Completion completion() {
    return [this](bool ok) { succeeded = ok; };
  }
};

class LexiconPage : public ::testing::Test {
 protected:
  fs::path folder() const { return PersonalLexiconLocation::directory().value(); }
  fs::path file() const { return folder() / PersonalLexiconStore::fileName; }
  PersonalLexicon stored() const { return PersonalLexiconStore(folder()).load(); }
  void store(std::vector<PersonalLexicon::Entry> entries) {
    PersonalLexiconStore(folder()).save({1, std::move(entries), std::nullopt});
  }
  static bool settle(PersonalLexiconSettings& page) {
    return dispatch::MainQueue::shared().runUntil([&] { return !page.busy(); }, bound);
  }
  static bool landed(Outcome& outcome) {
    return dispatch::MainQueue::shared().runUntil([&] { return outcome.succeeded.has_value(); }, bound);
  }
  PersonalLexiconSettings& open() {
    page.emplace(nullptr, [this] { return syllables; });
    page->appear();
    EXPECT_TRUE(settle(*page));
    return *page;
  }

  testing::TemporaryHome home;
  std::set<std::string> syllables = someSyllables;
  std::optional<PersonalLexiconSettings> page;
};

TEST_F(LexiconPage, AnEmptyLexiconAllowsAddingAndImportingButNotExporting) {
  PersonalLexiconSettings unopened;
  EXPECT_FALSE(unopened.changesAllowed());
  PersonalLexiconSettings& shown = open();
  EXPECT_TRUE(shown.loaded());
  EXPECT_TRUE(shown.changesAllowed());
  EXPECT_FALSE(shown.exportAllowed());
  EXPECT_TRUE(shown.visible(Kind::word).empty());
  EXPECT_TRUE(shown.visible(Kind::phrase).empty());
  EXPECT_EQ(shown.emptySectionLine(), "暂无内容");
}

TEST_F(LexiconPage, TheQueryIsTakenAsTypedAndKeepsStoredOrder) {
  store({wordEntry(1, "ming tian", "明天"), phraseEntry(2, "dz", "北京市 海淀区"), wordEntry(3, "ni", "你"),
         phraseEntry(4, "yx", "me@example.com"), wordEntry(5, "ni hao", "你好")});
  PersonalLexiconSettings& shown = open();
  struct Case {
    const char* query;
    std::vector<std::string> words;
    std::vector<std::string> phrases;
  };
  const std::vector<Case> cases = {
      {"", {"明天", "你", "你好"}, {"北京市 海淀区", "me@example.com"}},
      {" ", {"明天", "你好"}, {"北京市 海淀区"}},
      {"NI", {"你", "你好"}, {}},
      {"EXAMPLE", {}, {"me@example.com"}},
      {"zzz", {}, {}},
      {"", {"明天", "你", "你好"}, {"北京市 海淀区", "me@example.com"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.query + "'");
    shown.setQuery(c.query);
    EXPECT_EQ(textsOf(shown.visible(Kind::word)), c.words);
    EXPECT_EQ(textsOf(shown.visible(Kind::phrase)), c.phrases);
  }
  shown.setQuery("zzz");
  EXPECT_EQ(shown.emptySectionLine(), "没有匹配项");
}

TEST_F(LexiconPage, DeletingTwoPositionsRemovesBothOrKeepsBothWhenTheSaveFails) {
  store({phraseEntry(1, "aa", "一"), wordEntry(2, "ni", "你"), phraseEntry(3, "bb", "二"), phraseEntry(4, "cc", "三")});
  PersonalLexiconSettings& shown = open();
  shown.setQuery("");

  // The file cannot be replaced: both rows stay and the alert says so.
  fs::remove(file());
  fs::create_directories(file() / "blocked");
  shown.remove(Kind::phrase, {0, 2});
  ASSERT_TRUE(settle(shown));
  EXPECT_EQ(textsOf(shown.visible(Kind::phrase)), (std::vector<std::string>{"一", "二", "三"}));
  EXPECT_EQ(shown.message(), PersonalLexiconSettings::saveFailedText);

  fs::remove_all(file());
  store(shown.lexicon().entries);
  shown.clearMessage();
  shown.remove(Kind::phrase, {0, 2});
  ASSERT_TRUE(settle(shown));
  EXPECT_FALSE(shown.message());
  EXPECT_EQ(textsOf(shown.visible(Kind::phrase)), std::vector<std::string>{"二"});
  EXPECT_EQ(textsOf(stored().entries), (std::vector<std::string>{"你", "二"}));
}

TEST_F(LexiconPage, AFailedReloadKeepsTheListAndRefusesEveryChange) {
  store({phraseEntry(1, "aa", "一")});
  PersonalLexiconSettings& shown = open();
  testing::placeFile(file(), "{not json");
  shown.load();
  ASSERT_TRUE(settle(shown));
  EXPECT_EQ(shown.message(), PersonalLexiconSettings::loadFailedText);
  EXPECT_FALSE(shown.changesAllowed());
  EXPECT_EQ(textsOf(shown.lexicon().entries), std::vector<std::string>{"一"});

  Outcome edit;
  shown.saveEntry(phraseEntry(1, "aa", "改"), edit.completion());
  ASSERT_TRUE(landed(edit));
  EXPECT_FALSE(*edit.succeeded);
  shown.remove(uuidOf(1));
  EXPECT_EQ(shown.message(), PersonalLexiconSettings::saveFailedText);
  EXPECT_EQ(testing::contentOf(file()), "{not json");
}

TEST_F(LexiconPage, AMergeFromAnotherDeviceShowsAndSurvivesALaterDeletion) {
  store({phraseEntry(1, "aa", "一")});
  PersonalLexiconSettings& shown = open();

  testing::ChildProcess sync([this](testing::Channel&) {
    PersonalLexiconSync received;
    received.change(phraseEntry(2, "qm", "墨舟"), false, uuidOf(0xBEEF));
    PersonalLexiconStore(folder()).mergeSynchronized(received);
    return 0;
  });
  ASSERT_EQ(sync.wait(), 0);
  notify::NotificationCenter::defaultCenter().post(personalLexiconChanged);
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return shown.lexicon().entries.size() == 2; }, bound));
  ASSERT_TRUE(settle(shown));

  shown.remove(uuidOf(1));
  ASSERT_TRUE(settle(shown));
  EXPECT_EQ(textsOf(stored().entries), std::vector<std::string>{"墨舟"});
  EXPECT_EQ(textsOf(shown.lexicon().entries), std::vector<std::string>{"墨舟"});
}

TEST_F(LexiconPage, ASaveWaitingForTheLockLeavesTheMainQueueRunning) {
  PersonalLexiconSettings& shown = open();
  auto holder = testing::holdLockInAnotherProcess(folder() / PersonalLexiconStore::lockName);
  Outcome save;
  shown.saveEntry(phraseEntry(1, "aa", "一"), save.completion());
  bool otherWorkRan = false;
  dispatch::MainQueue::shared().async([&] { otherWorkRan = true; });
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return otherWorkRan; }, bound));
  EXPECT_TRUE(shown.busy());
  EXPECT_FALSE(shown.changesAllowed());
  EXPECT_FALSE(save.succeeded);

  holder.reset();
  ASSERT_TRUE(landed(save));
  EXPECT_TRUE(*save.succeeded);
  EXPECT_TRUE(shown.changesAllowed());
  EXPECT_EQ(textsOf(stored().entries), std::vector<std::string>{"一"});
}

TEST_F(LexiconPage, TheEditorsSaveNormalisesAndRefusesByTheEntryRules) {
  struct Case {
    const char* name;
    PersonalLexicon::Entry entry;
    std::optional<std::string> storedTrigger;  // nothing: refused
  };
  const std::vector<Case> cases = {
      {"capitals and double spaces", wordEntry(10, "MING  TIAN", "明天"), "ming tian"},
      {"u with umlaut", wordEntry(11, "lüe", "略"), "lve"},
      {"apostrophe", wordEntry(12, "bei'jing", "北京"), "bei jing"},
      {"syllable not in the list", wordEntry(13, "mingx tian", "明天"), std::nullopt},
      {"trigger of spaces", phraseEntry(14, "   ", "空"), std::nullopt},
      {"same phrase under a new id", phraseEntry(15, "dz", "地址"), std::nullopt},
      {"same abbreviation, other text", phraseEntry(16, "dz", "电子"), "dz"},
  };
  store({phraseEntry(1, "dz", "地址")});
  PersonalLexiconSettings& shown = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome save;
    shown.saveEntry(c.entry, save.completion());
    ASSERT_TRUE(landed(save));
    EXPECT_EQ(*save.succeeded, c.storedTrigger.has_value());
    std::optional<std::string> trigger;
    for (const auto& entry : stored().entries) {
      if (entry.id == c.entry.id) trigger = entry.trigger;
    }
    EXPECT_EQ(trigger, c.storedTrigger);
    EXPECT_FALSE(shown.message());
  }
}

// A list of 312 syllables, "ni" among them, with each line ended by `end`.
std::string syllableList(const std::string& end) {
  std::string list = "ni" + end + "hao" + end;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'l'; ++b) list += std::string{'q', a, b} + end;
  }
  return list;
}

TEST_F(LexiconPage, WithoutAUsableSyllableListOnlyPhrasesCanBeAdded) {
  struct Case {
    const char* name;
    std::optional<std::string> list;  // nothing: no file
  };
  const std::vector<Case> cases = {
      {"no list", std::nullopt},
      {"line feeds and returns", syllableList("\r\n")},
      {"over its size cap", syllableList("\n") + std::string(8192, 'a') + "\n"},
  };
  const fs::path phrases = home.root() / "phrases.json";
  testing::placeFile(phrases, encodedLexicon({1, {phraseEntry(900, "yx", "邮箱")}, std::nullopt}));
  unsigned id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path resources = home.root() / ("resources-" + std::to_string(id));
    if (c.list) testing::placeFile(resources / "semantic" / "pinyin-syllables.txt", *c.list);
    PersonalLexiconSettings shown(nullptr, [&] { return PersonalLexiconLocation::syllables(resources); });
    shown.load();
    ASSERT_TRUE(settle(shown));

    Outcome word;
    shown.saveEntry(wordEntry(++id, "ni", "你"), word.completion());
    ASSERT_TRUE(landed(word));
    EXPECT_FALSE(*word.succeeded);
    Outcome phrase;
    const unsigned phraseId = ++id;
    shown.saveEntry(phraseEntry(phraseId, "dz", "地址" + std::to_string(phraseId)), phrase.completion());
    ASSERT_TRUE(landed(phrase));
    EXPECT_TRUE(*phrase.succeeded);
    Outcome import;
    shown.importChosen(phrases, import.completion());
    ASSERT_TRUE(landed(import));
    EXPECT_FALSE(*import.succeeded);
    EXPECT_EQ(shown.message(), PersonalLexiconSettings::importFailedText);
  }
  EXPECT_EQ(stored().entries.size(), cases.size());

  // The same list with line feeds alone is usable.
  testing::placeFile(home.root() / "good" / "semantic" / "pinyin-syllables.txt", syllableList("\n"));
  PersonalLexiconSettings shown(nullptr, [&] { return PersonalLexiconLocation::syllables(home.root() / "good"); });
  shown.load();
  ASSERT_TRUE(settle(shown));
  Outcome word;
  shown.saveEntry(wordEntry(1000, "ni hao", "你好"), word.completion());
  ASSERT_TRUE(landed(word));
  EXPECT_TRUE(*word.succeeded);
}

TEST_F(LexiconPage, AnExportHoldsNoRecordSetAndImportsBackUnderItsIds) {
  store({wordEntry(1, "ni hao", "你好"), phraseEntry(2, "dz", "地址")});
  PersonalLexiconSettings& shown = open();
  ASSERT_TRUE(testing::contentOf(file()).find("synchronization") != std::string::npos);
  ASSERT_TRUE(shown.exportAllowed());

  const std::optional<Bytes> document = shown.exportDocument();
  ASSERT_TRUE(document);
  const fs::path exported = home.root() / "out" / "个人词库与短语.json";
  fs::create_directories(exported.parent_path());
  Outcome written;
  shown.exportChosen(exported, *document, written.completion());
  ASSERT_TRUE(landed(written));
  ASSERT_TRUE(*written.succeeded);
  EXPECT_EQ(testing::modeOf(exported), 0600u);
  EXPECT_EQ(testing::contentOf(exported).find("synchronization"), std::string::npos);

  // Into the same lexicon: nothing added, still one save.
  Outcome same;
  shown.importChosen(exported, same.completion());
  ASSERT_TRUE(landed(same));
  EXPECT_TRUE(*same.succeeded);
  EXPECT_EQ(shown.lexicon().entries.size(), 2u);

  // Into a lexicon lacking the entries: added under the file's ids.
  fs::remove(file());
  shown.load();
  ASSERT_TRUE(settle(shown));
  Outcome fresh;
  shown.importChosen(exported, fresh.completion());
  ASSERT_TRUE(landed(fresh));
  EXPECT_TRUE(*fresh.succeeded);
  const PersonalLexicon result = stored();
  ASSERT_EQ(result.entries.size(), 2u);
  EXPECT_EQ(result.entries[0].id, uuidOf(1));
  EXPECT_EQ(result.entries[1].id, uuidOf(2));
}

TEST_F(LexiconPage, UnusableImportsAddNothingAndCancelsShowNothing) {
  store({phraseEntry(1, "aa", "一")});
  PersonalLexiconSettings& shown = open();

  std::vector<PersonalLexicon::Entry> many;
  for (unsigned i = 0; i < PersonalLexicon::maximumEntries; ++i) {
    many.push_back(phraseEntry(100 + i, "zz", "词" + std::to_string(i)));
  }
  const fs::path tooMany = home.root() / "many.json";
  testing::placeFile(tooMany, encodedLexicon({1, many, std::nullopt}));
  const fs::path oversized = home.root() / "big.json";
  testing::placeFile(oversized, std::string(PersonalLexicon::maximumBytes + 1, ' '));
  const fs::path fifo = home.root() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  for (const fs::path& chosen : {tooMany, oversized, fifo, home.root() / "missing.json"}) {
    SCOPED_TRACE(chosen.filename().string());
    shown.clearMessage();
    Outcome import;
    shown.importChosen(chosen, import.completion());
    ASSERT_TRUE(landed(import));
    EXPECT_FALSE(*import.succeeded);
    EXPECT_EQ(shown.message(), PersonalLexiconSettings::importFailedText);
    EXPECT_EQ(textsOf(stored().entries), std::vector<std::string>{"一"});
  }

  shown.clearMessage();
  shown.importChosen(std::nullopt);
  shown.exportChosen(std::nullopt, Bytes{});
  ASSERT_TRUE(settle(shown));
  EXPECT_FALSE(shown.message());
}

TEST_F(LexiconPage, AnExportThatCannotBeWrittenSaysSo) {
  store({phraseEntry(1, "aa", "一")});
  PersonalLexiconSettings& shown = open();
  Outcome written;
  shown.exportChosen(home.root() / "no-such-folder" / "x.json", *shown.exportDocument(), written.completion());
  ASSERT_TRUE(landed(written));
  EXPECT_FALSE(*written.succeeded);
  EXPECT_EQ(shown.message(), PersonalLexiconSettings::exportFailedText);
}

}  // namespace
}  // namespace quillix
