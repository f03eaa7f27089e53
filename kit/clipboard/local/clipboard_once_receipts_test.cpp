#include "kit/clipboard/local/clipboard_once_receipts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/hmac.h"
#include "platform/encoding/hex.h"
#include "platform/files/file_error.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/log_capture.h"
#include "testing/raw_database.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;
using Kind = ClipboardOnceReceipts::Kind;
using Texts = std::vector<std::string>;
using Answers = std::vector<bool>;

bool always() { return true; }

std::string repeated(const std::string& piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

class ClipboardOnce : public ::testing::Test {
 protected:
  fs::path base() const { return home.root() / "Shared"; }
  fs::path database() const { return receipts.directory() / "receipts-v1.sqlite"; }
  Answers claim(const Texts& texts, Kind kind = Kind::delivery) { return receipts.claim(kind, texts, always); }

  testing::TemporaryHome home;
  ClipboardOnceReceipts receipts{base()};
};

TEST_F(ClipboardOnce, KindsAreTheirStoredValues) {
  EXPECT_EQ(ClipboardOnceReceipts::kindOf(1), Kind::delivery);
  EXPECT_EQ(ClipboardOnceReceipts::kindOf(2), Kind::candidate);
  for (std::int32_t raw : {0, 3, -1}) EXPECT_EQ(ClipboardOnceReceipts::kindOf(raw), std::nullopt) << raw;
  EXPECT_EQ(receipts.directory(), base() / "ClipboardOnce");
  EXPECT_FALSE(testing::present(base()));
}

TEST_F(ClipboardOnce, TheLedgerFileHoldsSaltedFingerprintsOnly) {
  EXPECT_EQ(claim({"A"}), Answers{true});

  EXPECT_EQ(testing::modeOf(receipts.directory()), 0700u);
  EXPECT_EQ(testing::modeOf(database()), 0600u);
  EXPECT_EQ(testing::namesIn(receipts.directory()), std::set<std::string>{"receipts-v1.sqlite"});

  testing::RawDatabase raw(database());
  EXPECT_EQ(raw.texts("PRAGMA page_size"), Texts{"4096"});
  EXPECT_EQ(raw.texts("SELECT sql FROM sqlite_schema ORDER BY name"),
            (Texts{"CREATE TABLE metadata(id INTEGER PRIMARY KEY,salt BLOB NOT NULL)",
                   "CREATE TABLE seen(kind INTEGER NOT NULL,fingerprint BLOB NOT NULL,PRIMARY KEY(kind,fingerprint)) "
                   "WITHOUT ROWID"}));
  EXPECT_EQ(raw.texts("SELECT id FROM metadata"), Texts{"1"});
  const std::vector<Bytes> salts = raw.column("SELECT salt FROM metadata");
  ASSERT_EQ(salts.size(), 1u);
  ASSERT_EQ(salts[0].size(), 32u);
  const Bytes expected = crypto::hmacSha256(crypto::SymmetricKey(salts[0]), viewOf("A"));
  EXPECT_EQ(raw.texts("SELECT lower(hex(fingerprint)) FROM seen"), Texts{encoding::hex(expected)});

  // The salt is made once and kept.
  EXPECT_EQ(claim({"B"}), Answers{true});
  EXPECT_EQ(raw.column("SELECT salt FROM metadata"), salts);
}

TEST_F(ClipboardOnce, InputLimitsComeBeforeThePredicate) {
  const std::string longest(65'536, 'x');
  struct Case {
    const char* name;
    Texts texts;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"32 texts", Texts(32, "a"), true},
      {"33 texts", Texts(33, "a"), false},
      {"65,536 bytes", {longest}, true},
      {"65,537 bytes", {longest + "y"}, false},
      {"65,536 bytes of three-byte letters", {repeated("\u4e2d", 21'845) + "a"}, true},
      {"65,538 bytes of three-byte letters", {repeated("\u4e2d", 21'846)}, false},
      {"empty text", {""}, false},
      {"U+0000 inside", {std::string("a\0b", 3)}, false},
      {"a bad text after a good one", {"fine", ""}, false},
  };
  for (const Case& c : cases) {
    int asked = 0;
    const ClipboardOnceReceipts fresh(home.root() / c.name);
    if (c.accepted) {
      EXPECT_EQ(fresh.claim(Kind::delivery, c.texts, [&] { return ++asked > 0; }).size(), c.texts.size()) << c.name;
      EXPECT_EQ(asked, 2) << c.name;
    } else {
      EXPECT_FAILURE(fresh.claim(Kind::delivery, c.texts, [&] { return ++asked > 0; }), ClipboardOnceError::invalid);
      EXPECT_EQ(asked, 0) << c.name;
      EXPECT_FALSE(testing::present(home.root() / c.name)) << c.name;
    }
  }
}

TEST_F(ClipboardOnce, AnEmptyListAsksOnceAndTouchesNothing) {
  int asked = 0;
  EXPECT_EQ(receipts.claim(Kind::delivery, {}, [&] { return ++asked > 0; }), Answers{});
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(testing::present(base()));
}

TEST_F(ClipboardOnce, ClaimsAnswerFirstTimePerTextAndKind) {
  struct Step {
    Kind kind;
    Texts texts;
    Answers answers;
  };
  const std::vector<Step> steps = {
      {Kind::delivery, {"A", "B"}, {true, true}},
      {Kind::delivery, {"B", "C"}, {false, true}},
      {Kind::delivery, {"X", "X"}, {true, true}},
      {Kind::delivery, {"X"}, {false}},
      {Kind::candidate, {"A"}, {true}},
      {Kind::candidate, {"A"}, {false}},
      {Kind::delivery, {"a", "A", "A\n"}, {true, false, true}},  // bytes as they are, no folding
      {Kind::delivery, {"\u00e9", "e\u0301"}, {true, true}},     // no normalisation either
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(claim(steps[i].texts, steps[i].kind), steps[i].answers) << "step " << i;
  }
}

TEST_F(ClipboardOnce, ADeclinedClaimRecordsNothing) {
  EXPECT_EQ(receipts.claim(Kind::delivery, {"A", "B"}, [] { return false; }), (Answers{false, false}));
  EXPECT_FALSE(testing::present(base()));

  int asked = 0;
  EXPECT_EQ(receipts.claim(Kind::delivery, {"A", "B"}, [&] { return ++asked == 1; }), (Answers{false, false}));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(testing::present(receipts.directory() / "receipts-v1.sqlite-journal"));
  // The claim was rolled back; the ledger it found missing was made whole first.
  EXPECT_EQ(testing::RawDatabase(database()).texts("SELECT count(*) FROM seen"), Texts{"0"});
  EXPECT_EQ(claim({"A", "B"}), (Answers{true, true}));
}

TEST_F(ClipboardOnce, AFolderThatIsALinkIsRefused) {
  const fs::path target = home.root() / "Elsewhere";
  fs::create_directories(base());
  fs::create_directories(target);
  fs::create_directory_symlink(target, receipts.directory());

  EXPECT_FAILURE(claim({"A"}), ClipboardOnceError::unavailable);
  EXPECT_TRUE(testing::namesIn(target).empty());
}

TEST_F(ClipboardOnce, AForeignSaltStopsEveryClaim) {
  claim({"A"});
  {
    testing::RawDatabase raw(database());
    ASSERT_EQ(raw.run("UPDATE metadata SET salt=randomblob(16)"), SQLITE_OK);
  }
  EXPECT_FAILURE(claim({"A"}), ClipboardOnceError::unavailable);
  EXPECT_FAILURE(claim({"new"}), ClipboardOnceError::unavailable);
  EXPECT_FALSE(testing::present(receipts.directory() / "receipts-v1.sqlite-journal"));
}

TEST_F(ClipboardOnce, ADatabaseThatIsNoneIsUnavailable) {
  testing::placeFile(database(), "not a database at all, just some text that is long enough to be read");
  EXPECT_FAILURE(claim({"A"}), ClipboardOnceError::unavailable);
}

TEST_F(ClipboardOnce, AFullLedgerStartsOverInsteadOfStopping) {
  const Bytes salt(32, 0x5A);
  fs::create_directories(receipts.directory());
  {
    sqlite3* created = nullptr;
    ASSERT_EQ(sqlite3_open(database().c_str(), &created), SQLITE_OK);
    sqlite3_close(created);
    testing::RawDatabase raw(database());
    ASSERT_EQ(raw.run("PRAGMA max_page_count=4096; PRAGMA synchronous=OFF; "
                      "CREATE TABLE metadata(id INTEGER PRIMARY KEY,salt BLOB NOT NULL); "
                      "CREATE TABLE seen(kind INTEGER NOT NULL,fingerprint BLOB NOT NULL,PRIMARY KEY(kind,fingerprint)) "
                      "WITHOUT ROWID; INSERT INTO metadata VALUES(1, x'" + encoding::hex(salt) + "')"),
              SQLITE_OK);
    // Rows of a lower kind, appended in ascending order, leave every leaf
    // packed, so a receipt of the claim's kind needs a page that is not
    // there. Each batch commits alone: a full database may roll back the
    // transaction of the insert that found it full.
    long next = 0;
    for (long batch : {20'000L, 1'000L, 50L, 1L}) {
      int result = SQLITE_OK;
      while (result == SQLITE_OK) {
        result = raw.run("WITH RECURSIVE n(i) AS (SELECT " + std::to_string(next) + " UNION ALL SELECT i+1 FROM n LIMIT " +
                         std::to_string(batch) + ") INSERT INTO seen SELECT 0, printf('%032d', i) FROM n");
        if (result == SQLITE_OK) next += batch;
      }
      ASSERT_EQ(result, SQLITE_FULL);
    }
    EXPECT_EQ(raw.texts("PRAGMA page_count"), Texts{"4096"});
    EXPECT_EQ(raw.texts("PRAGMA freelist_count"), Texts{"0"});
  }

  EXPECT_EQ(claim({"new", "newer", "new"}), (Answers{true, true, true}));

  testing::RawDatabase raw(database());
  const crypto::SymmetricKey key(salt);
  EXPECT_EQ(raw.column("SELECT salt FROM metadata"), std::vector<Bytes>{salt});
  std::vector<std::string> expected = {encoding::hex(crypto::hmacSha256(key, viewOf("new"))),
                                       encoding::hex(crypto::hmacSha256(key, viewOf("newer")))};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(raw.texts("SELECT lower(hex(fingerprint)) FROM seen WHERE kind=1 ORDER BY 1"), expected);
  EXPECT_EQ(raw.texts("SELECT count(*) FROM seen"), Texts{"2"});
  EXPECT_EQ(claim({"newer", "again"}), (Answers{false, true}));
}

// The child takes the write lock with a plain BEGIN IMMEDIATE and holds it
// until the test's word.
TEST_F(ClipboardOnce, AHeldWriteLockFailsAClaimAtOnce) {
  claim({"A"});
  testing::ChildProcess holder([&](testing::Channel& channel) {
    testing::RawDatabase raw(database());
    if (raw.run("BEGIN IMMEDIATE") != SQLITE_OK) return 2;
    channel.write("L");
    channel.read(1);
    return raw.run("ROLLBACK") == SQLITE_OK ? 0 : 3;
  });
  ASSERT_EQ(holder.channel().read(1), "L");

  auto pending = std::async(std::launch::async, [&] {
    try {
      claim({"B"});
    } catch (const Failure<ClipboardOnceError>& failure) {
      return failure.error() == ClipboardOnceError::unavailable;
    }
    return false;
  });
  // A claim that waited for the lock would only return once the child lets
  // go; bounded, so such a fault fails the test instead of hanging it.
  const bool returnedWhileHeld = pending.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
  holder.channel().write("R");
  EXPECT_TRUE(returnedWhileHeld);
  EXPECT_TRUE(pending.get());
  EXPECT_EQ(holder.wait(), 0);

  EXPECT_EQ(claim({"B"}), Answers{true});
}

// The second question comes while the write lock is held: a claim from
// another thread at that moment must fail at once, not wait behind it.
TEST_F(ClipboardOnce, AClaimOverlappingAnotherThreadsClaimFailsAtOnce) {
  int asked = 0;
  std::optional<ClipboardOnceError> overlapping;
  const Answers answers = receipts.claim(Kind::delivery, {"A"}, [&] {
    if (++asked == 2) {
      std::thread other([&] {
        try {
          claim({"B"});
        } catch (const Failure<ClipboardOnceError>& failure) {
          overlapping = failure.error();
        }
      });
      other.join();
    }
    return true;
  });
  EXPECT_EQ(answers, Answers{true});
  EXPECT_EQ(overlapping, ClipboardOnceError::unavailable);
  EXPECT_EQ(claim({"B", "A"}), (Answers{true, false}));
}

TEST_F(ClipboardOnce, AClaimKilledBeforeItsCommitRecordsNothing) {
  claim({"A"});
  testing::ChildProcess dying([&](testing::Channel&) {
    int asked = 0;
    receipts.claim(Kind::delivery, {"B", "C"}, [&] {
      if (++asked == 2) ::kill(::getpid(), SIGKILL);
      return true;
    });
    return 0;
  });
  EXPECT_EQ(dying.wait(), -1);
  EXPECT_EQ(claim({"B", "C", "A"}), (Answers{true, true, false}));
  EXPECT_FALSE(testing::present(receipts.directory() / "receipts-v1.sqlite-journal"));
}

TEST_F(ClipboardOnce, AnAnsweredClaimSurvivesItsProcess) {
  testing::ChildProcess dying([&](testing::Channel& channel) {
    const Answers answers = claim({"B"});
    channel.write(answers == Answers{true} ? "T" : "F");
    ::kill(::getpid(), SIGKILL);
    return 0;
  });
  EXPECT_EQ(dying.channel().read(1), "T");
  EXPECT_EQ(dying.wait(), -1);
  EXPECT_EQ(claim({"B"}), Answers{false});
}

}  // namespace
}  // namespace quillix

namespace quillix {
namespace {

// A claim in a child process that an alarm ends if it hangs: "0" when it
// was refused, "1" when it answered, -1 from wait() when it hung.
int claimRefusedInTime(const ClipboardOnceReceipts& receipts) {
  testing::ChildProcess claiming([&](testing::Channel&) {
    ::alarm(10);
    try {
      receipts.claim(Kind::delivery, {"A"}, always);
      return 1;
    } catch (...) {
      return 0;
    }
  });
  return claiming.wait();
}

TEST_F(ClipboardOnce, APipeOrLinkInPlaceOfALedgerFileIsRefusedWithoutWaiting) {
  claim({"seen"});
  const fs::path elsewhere = home.root() / "elsewhere.sqlite";
  for (const std::string suffix : {"", "-journal"}) {
    SCOPED_TRACE(suffix);
    const fs::path planted = database().string() + suffix;
    fs::rename(database(), home.root() / "kept.sqlite");
    ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
    if (!suffix.empty()) fs::rename(home.root() / "kept.sqlite", database());
    EXPECT_EQ(claimRefusedInTime(receipts), 0);
    fs::remove(planted);
    if (suffix.empty()) fs::rename(home.root() / "kept.sqlite", database());
  }
  fs::copy_file(database(), elsewhere);
  fs::create_symlink(elsewhere, database().string() + "-journal");
  EXPECT_EQ(claimRefusedInTime(receipts), 0);
  fs::remove(database().string() + "-journal");
  EXPECT_EQ(claim({"seen", "new"}), (Answers{false, true}));
}

// A ledger cut short says nothing about what it recorded: until no clip it
// may have recorded can still arrive, nothing is delivered, and the log says so.
TEST_F(ClipboardOnce, ATruncatedLedgerNeverDeliversASecondTime) {
  const struct {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"emptied", [&] { fs::resize_file(database(), 0); }},
      {"saltless",
       [&] {
         testing::RawDatabase raw(database());
         ASSERT_EQ(raw.run("DELETE FROM metadata"), SQLITE_OK);
       }},
      // The schema and the salt stay; the bytes of later receipts are gone.
      {"cut inside its last page", [&] { fs::resize_file(database(), fs::file_size(database()) - 100); }},
      {"cut at a page's end", [&] { fs::resize_file(database(), 3 * 4096); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(receipts.directory());
    Texts earlier;
    for (int batch = 0; batch < 13; ++batch) {
      Texts texts;
      for (int n = 0; n < 32; ++n) texts.push_back("clip " + std::to_string(batch) + "." + std::to_string(n));
      ASSERT_EQ(claim(texts), Answers(32, true));
      earlier.push_back(texts.back());
    }
    ASSERT_EQ(claim({"delivered"}), Answers{true});
    ASSERT_GT(fs::file_size(database()), 4u * 4096);
    c.damage();
    testing::LogCapture log;
    EXPECT_FAILURE(claim(earlier), ClipboardOnceError::unavailable);
    EXPECT_FAILURE(claim({"delivered"}), ClipboardOnceError::unavailable);
    EXPECT_FAILURE(claim({"new"}), ClipboardOnceError::unavailable);
    const fs::path aside = database().string() + ".invalid";
    EXPECT_TRUE(testing::present(aside));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, logging::LogLevel::error);

    // Once the quarantine is over a new ledger answers again.
    const timespec longAgo[2] = {{::time(nullptr) - 901, 0}, {::time(nullptr) - 901, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, aside.c_str(), longAgo, 0), 0);
    EXPECT_EQ(claim({"delivered", "new"}), (Answers{true, true}));
    EXPECT_EQ(claim({"delivered"}), Answers{false});
    EXPECT_EQ(log.entries().size(), 1u);
  }
}

TEST_F(ClipboardOnce, ANewLedgerAppearsOnlyWhole) {
  // A process killed while it made the ledger leaves no ledger behind.
  testing::ChildProcess dying([&](testing::Channel&) {
    testing::dieWhenAFileGrowsPast(1024);
    claim({"A"});
    return 0;
  });
  EXPECT_EQ(dying.wait(), -1);
  EXPECT_FALSE(testing::present(database()));
  EXPECT_EQ(claim({"A"}), Answers{true});
  EXPECT_FALSE(testing::present(database().string() + ".invalid"));
}

}  // namespace
}  // namespace quillix
