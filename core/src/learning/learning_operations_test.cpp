#include <gtest/gtest.h>
#include <leveldb/db.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "testing/core/bridge_test_support.h"
#include "text/reading_keys.h"

namespace quillix::bridge {
namespace {

// Learning operations run with no session open; the fixture's session has
// created librime's user dictionary and is closed again. The runtime starts
// under a permissive creation mask, so that privacy checks cannot pass on a
// runner whose own mask already hides everything.
class LearningOperations : public testing::BridgeTest {
 protected:
  LearningOperations() = default;
  explicit LearningOperations(std::filesystem::path shared) : BridgeTest(std::move(shared)) {}

  void SetUp() override {
    runnerMask_ = ::umask(022);
    BridgeTest::SetUp();
    qx_destroy_session(session_);
    session_ = 0;
  }

  void TearDown() override {
    BridgeTest::TearDown();
    ::umask(runnerMask_);
  }

  std::string writeFile(const std::string& content) {
    const auto path = (home() / "incoming.tsv").string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string storePath() const { return (home() / "rime" / "quillix_pinyin.userdb").string(); }

  std::set<std::string> userFolderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home() / "rime"))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string exportedText() {
    const auto exported = (home() / "out.tsv").string();
    if (qx_export_learning(exported.c_str()) < 0) return {};
    std::ifstream in(exported);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::optional<std::string> storeValue(const std::string& key) const {
    leveldb::DB* opened = nullptr;
    if (!leveldb::DB::Open(leveldb::Options(), storePath(), &opened).ok()) return std::nullopt;
    const std::unique_ptr<leveldb::DB> store(opened);
    std::string value;
    if (!store->Get(leveldb::ReadOptions(), key, &value).ok()) return std::nullopt;
    return value;
  }

 private:
  mode_t runnerMask_ = 0;
};

TEST_F(LearningOperations, RefuseWhileASessionIsOpenButPinningStillWorks) {
  const auto open = qx_create_session();
  ASSERT_NE(open, 0u);
  const auto file = writeFile("你好\tni hao\t3\n");
  EXPECT_EQ(qx_export_learning((home() / "out.tsv").c_str()), -2);
  EXPECT_EQ(qx_import_learning(file.c_str()), -2);
  EXPECT_EQ(qx_reset_word_frequency("ni hao", "你好", 7), -2);
  EXPECT_TRUE(state().preferences.empty());
  type(open, "ni");
  ASSERT_GT(qx_load_candidate_batch(open, 0, 5), 0u);
  EXPECT_EQ(qx_set_word_pinned("ni", "泥", true), 1);
  // The pin restarted the session's stream.
  EXPECT_TRUE(findSnapshot(open)->batch.empty());
  ASSERT_GT(qx_load_candidate_batch(open, 0, 5), 0u);
  EXPECT_STREQ(qx_batch_candidate_text(open, 0), "泥");
  EXPECT_EQ(qx_set_word_pinned("ni", "泥", false), 1);
  EXPECT_TRUE(state().pinned_words.empty());
  qx_destroy_session(open);
}

TEST_F(LearningOperations, ImportSetsLearnedWeightsFromTheFile) {
  const auto file = writeFile("# header\n你好\tni hao\t3\r\n中国\tzhong'guo\t-1\n\n我们\two men\t12\n");
  EXPECT_EQ(qx_import_learning(file.c_str()), 3);
  const std::map<WordKey, std::uint64_t> expected{
      {{"nihao", "你好"}, 3}, {{"zhongguo", "中国"}, 0}, {{"women", "我们"}, 12}};
  EXPECT_EQ(state().preferences.entries(), expected);
}

// Counts how often a file is opened while the counter lives.
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Closes are watched too: the kernel folds an event into an identical
    // unread one before it, and opens then come in pairs with closes.
    inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE);
  }
  ~OpenCounter() { close(fd_); }
  int opens() const {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  int fd_;
};

TEST_F(LearningOperations, LibrimeImportsExactlyTheBytesThatWereChecked) {
  const auto file = writeFile("你好\tni hao\t3\n");
  const auto entriesBefore = userFolderEntries();
  {
    const OpenCounter counter(file);
    ASSERT_EQ(qx_import_learning(file.c_str()), 1);
    // Read once for the check; librime never goes back to the original.
    EXPECT_EQ(counter.opens(), 1);
  }
  EXPECT_EQ(userFolderEntries(), entriesBefore);
  EXPECT_NE(exportedText().find("你好\tni hao\t3"), std::string::npos);
}

TEST_F(LearningOperations, ImportRefusesAFileWithOneBadLineWhole) {
  state().preferences.set({"nihao", "你好"}, 1);
  for (const char* content :
       {"你好\tNi Hao\t3\n", "你好\tni hao\t3\n你好\tni'hao\t4\n", "你好\tni hao\t3\textra\n", "你好\tni hao\n",
        "你好\tni hao\t12abc\n", "你好\tni hao\t-2\n", "你好\tni hao\t1000000001\n", "\tni hao\t1\n"}) {
    EXPECT_EQ(qx_import_learning(writeFile(content).c_str()), -1) << content;
  }
  EXPECT_EQ(qx_import_learning(writeFile(std::string(1025, 'a') + "\tni\t1\n").c_str()), -1);
  EXPECT_EQ(qx_import_learning((home() / "absent.tsv").c_str()), -1);
  // A pipe without a writer is refused rather than waited on.
  const auto pipe = (home() / "pipe.tsv").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(qx_import_learning(pipe.c_str()), -1);
  EXPECT_EQ(state().preferences.entries().size(), 1u);
}

// Fields that librime would keep and then write into every export, where
// the export's reader must refuse them: each refuses the whole file.
TEST_F(LearningOperations, ImportRefusesFieldsAnExportCouldNotGiveBack) {
  std::string grown;
  for (int i = 0; i < 256; ++i) grown += "\xF0\x9D\x85\xA0";  // 1,024 bytes, 3,072 once composed
  std::string syllables = "a";
  for (int i = 1; i < 100; ++i) syllables += " a";  // 199 bytes, 100 once normalised
  ASSERT_EQ(qx_import_learning(writeFile("你好\tni hao\t3\n").c_str()), 1);
  for (const std::string& content : {std::string("\xFF\xFE\tni\t1\n"), std::string("好\x1F吗\thao ma\t1\n"),
                                     "啊\t" + syllables + "\t1\n", std::string("\x6e\x99\x2e\x72\x09\x6f\x09\x32\x0a"),
                                     grown + "\tyin\t1\n", "好\thao\t1\n" + grown + "\tyin\t1\n"}) {
    EXPECT_EQ(qx_import_learning(writeFile(content).c_str()), -1) << content;
  }
  EXPECT_EQ(state().preferences.entries().size(), 1u);
  // Within the limits the same shapes pass: 128 bytes of reading as written,
  // and a text of 1,024 bytes that composition leaves as it is.
  std::string longest = "a";
  for (int i = 1; i < 64; ++i) longest += " a";
  longest += "a";
  ASSERT_EQ(longest.size(), 128u);
  EXPECT_EQ(qx_import_learning(writeFile("啊\t" + longest + "\t1\n" + std::string(1024, 'x') + "\tx\t2\n").c_str()), 2);
  EXPECT_NE(exportedText().find("\t" + longest + "\t1"), std::string::npos);
}

TEST_F(LearningOperations, ImportHoldsToTheProfilesLimits) {
  const auto& profile = *state().learning_profile;
  std::string rows;
  for (int i = 0; i < profile.termRows; ++i) {
    // A leading q keeps "lue" and "nue" from turning up as whole readings.
    std::string reading = "q";
    for (int n = i; n > 0 || reading.size() == 1; n /= 26) reading += static_cast<char>('a' + n % 26);
    rows += "你\t" + reading + "\t1\n";
  }
  EXPECT_GE(qx_import_learning(writeFile(rows).c_str()), 0);
  EXPECT_EQ(qx_import_learning(writeFile(rows + "好\tmore\t1\n").c_str()), -1);
  const std::string comment = "#" + std::string(static_cast<std::size_t>(profile.nativeTsvBytes) - 2, 'x') + "\n";
  EXPECT_GE(qx_import_learning(writeFile(comment).c_str()), 0);
  EXPECT_EQ(qx_import_learning(writeFile(comment + "\n").c_str()), -1);
}

TEST_F(LearningOperations, ExportWritesTheUserDictionary) {
  const auto file = writeFile("你好\tni hao\t3\n");
  ASSERT_EQ(qx_import_learning(file.c_str()), 1);
  const auto exported = (home() / "out.tsv").string();
  EXPECT_EQ(qx_export_learning(exported.c_str()), 1);
  std::ifstream in(exported);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("你好\tni hao\t3"), std::string::npos);
  EXPECT_EQ(qx_export_learning(nullptr), -1);
}

// The user dictionary and the export hold what the user typed: private
// whatever the creation mask of the process that started the runtime.
TEST_F(LearningOperations, TheUserDictionaryAndTheExportArePrivate) {
  const auto file = writeFile("你好\tni hao\t3\n");
  ASSERT_EQ(qx_import_learning(file.c_str()), 1);
  const auto exported = home() / "rime" / "engine.tsv";
  ASSERT_EQ(qx_export_learning(exported.c_str()), 1);
  std::set<std::string> open;
  const auto check = [&](const std::filesystem::path& path) {
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    const unsigned wanted = S_ISDIR(status.st_mode) ? 0700 : 0600;
    if ((status.st_mode & 0777) != wanted) open.insert(path.lexically_relative(home()).string());
  };
  check(home() / "rime");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home() / "rime")) check(entry.path());
  EXPECT_TRUE(open.empty()) << *open.begin();
}

TEST_F(LearningOperations, FrequencyResetWritesTheStoreEntry) {
  EXPECT_EQ(qx_reset_word_frequency("ni hao ", "你好", 7), 1);
  EXPECT_EQ(storeValue("ni hao \t你好"), "c=7 d=0 t=0");
  EXPECT_EQ(state().preferences.entries().at({"nihao", "你好"}), 7u);
}

// librime keys its entries by whole syllables: a reading spelled otherwise
// resets the entry librime offers the word under, or nothing at all.
TEST_F(LearningOperations, FrequencyResetFindsLibrimesOwnEntry) {
  ASSERT_EQ(qx_reset_word_frequency("ni hao", "你好", 5), 1);
  EXPECT_EQ(qx_reset_word_frequency("nihao", "你好", 42), 1);
  EXPECT_EQ(storeValue("ni hao \t你好"), "c=42 d=0 t=0");
  EXPECT_EQ(storeValue("nihao \t你好"), std::nullopt);
  EXPECT_EQ(qx_reset_word_frequency("ni'hao", "你好", 9), 1);
  EXPECT_EQ(storeValue("ni hao \t你好"), "c=9 d=0 t=0");
  EXPECT_EQ(qx_reset_word_frequency("nihao", "你好", 0), 2);
  EXPECT_EQ(storeValue("ni hao \t你好"), std::nullopt);
  // Not offered, and no syllables to key it by: refused, nothing written.
  EXPECT_EQ(qx_reset_word_frequency("nihao", "龘龘", 42), -1);
  EXPECT_EQ(storeValue("nihao \t龘龘"), std::nullopt);
  EXPECT_EQ(state().preferences.entries().count({"nihao", "龘龘"}), 0u);
}

TEST_F(LearningOperations, FrequencyResetRefusesBadArgumentsWithoutOpeningTheStore) {
  EXPECT_EQ(qx_reset_word_frequency("ni hao", "你好", 1'000'000'001), -1);
  EXPECT_EQ(qx_reset_word_frequency("ni hao", "你\t好", 7), -1);
  EXPECT_EQ(qx_reset_word_frequency("Ni", "你", 7), -1);
  EXPECT_EQ(qx_reset_word_frequency("ni", "", 7), -1);
  // Texts the dictionary's export could not give back.
  std::string grown;
  for (int i = 0; i < 256; ++i) grown += "\xF0\x9D\x85\xA0";
  EXPECT_EQ(qx_reset_word_frequency("yin", grown.c_str(), 7), -1);
  EXPECT_EQ(qx_reset_word_frequency("hao ma", "好\x1F吗", 7), -1);
  EXPECT_EQ(qx_reset_word_frequency("ni", "\xFF\xFE", 7), -1);
  EXPECT_EQ(storeValue("ni hao \t你好"), std::nullopt);
  EXPECT_EQ(exportedText().find("\tyin\t"), std::string::npos);
  EXPECT_TRUE(state().preferences.empty());
}

TEST_F(LearningOperations, FrequencyResetNeverCreatesAMissingStore) {
  qx_finalize();
  std::filesystem::remove_all(storePath());
  ASSERT_TRUE(qx_initialize(shared_.c_str(), (home() / "rime").c_str(), 0));
  ASSERT_FALSE(std::filesystem::exists(storePath()));
  EXPECT_EQ(qx_reset_word_frequency("ni hao", "你好", 7), -1);
  EXPECT_FALSE(std::filesystem::exists(storePath()));
  EXPECT_TRUE(state().preferences.empty());
}

TEST_F(LearningOperations, ResetToNothingDeletesAnOfferedWordAndKeepsOthersAtOne) {
  ASSERT_EQ(qx_reset_word_frequency("ni hao", "你好", 5), 1);
  EXPECT_EQ(qx_reset_word_frequency("ni hao", "你好", 0), 2);
  EXPECT_EQ(storeValue("ni hao \t你好"), std::nullopt);
  EXPECT_EQ(qx_reset_word_frequency("ni hao", "妳好", 0), 1);
  EXPECT_EQ(storeValue("ni hao \t妳好"), "c=1 d=0 t=0");
  EXPECT_EQ(state().preferences.entries().at({"nihao", "妳好"}), 0u);
}

// The shipped dictionary keys interjections under readings that are no
// syllables of the nine-key table; the reset still meets librime's entry.
class LearningOperationsOnTheBundle : public LearningOperations {
 protected:
  LearningOperationsOnTheBundle() : LearningOperations(quillix::testing::bundleRimeFolder()) {}
};

TEST_F(LearningOperationsOnTheBundle, FrequencyResetMeetsLibrimesEntryUnderEveryDictionaryReading) {
  struct Case {
    const char* reading;
    const char* text;
    const char* stored;  // the reading librime's export gives
  };
  const Case cases[] = {{"n", "嗯", "n"},       {"ng", "嗯", "ng"},        {"m", "呣", "m"},
                        {"m sha", "呒啥", "m sha"}, {"msha", "呒啥", "m sha"}, {"ni hao", "你好", "ni hao"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reading);
    const std::string row = std::string(c.text) + "\t" + c.stored + "\t";
    ASSERT_EQ(qx_import_learning(writeFile(row + "5\n").c_str()), 1);
    ASSERT_NE(exportedText().find(row + "5"), std::string::npos);
    EXPECT_EQ(qx_reset_word_frequency(c.reading, c.text, 7), 1);
    EXPECT_NE(exportedText().find(row + "7"), std::string::npos);
    EXPECT_EQ(qx_reset_word_frequency(c.reading, c.text, 0), 2);
    EXPECT_EQ(exportedText().find(row), std::string::npos);
    EXPECT_EQ(state().preferences.entries().at({normalized_reading(c.reading), c.text}), 0u);
  }
}

TEST_F(LearningOperations, PhrasesAreLearnedAndForgottenOnlyWhenNew) {
  EXPECT_EQ(qx_learn_phrase("ni hao", "你好"), 0);
  EXPECT_EQ(qx_learn_phrase(nullptr, "拟好"), -1);
  EXPECT_EQ(qx_learn_phrase("Ni", "拟好"), -1);
  EXPECT_EQ(qx_learn_phrase("ni hao", "拟好"), 1);
  EXPECT_EQ(qx_active_session_count(), 0u);
  EXPECT_EQ(qx_forget_phrase("ni hao", "拟好"), 1);
  EXPECT_EQ(qx_forget_phrase("wo men", "拟好"), 0);
  EXPECT_EQ(qx_active_session_count(), 0u);
}

TEST_F(LearningOperations, EngineVersionNamesLibrime) {
  EXPECT_STREQ(qx_engine_version(), rime()->get_version());
  qx_finalize();
  EXPECT_STREQ(qx_engine_version(), "not-initialized");
}

}  // namespace
}  // namespace quillix::bridge
