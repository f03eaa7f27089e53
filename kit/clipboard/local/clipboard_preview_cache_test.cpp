#include "kit/clipboard/local/clipboard_preview_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/clipboard/local/clipboard_cache_error.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/crypto_error.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using Source = ClipboardPreviewCache::Source;
using Selector = ClipboardPreviewCache::Selector;

constexpr std::uint64_t T = 1'800'000'000;
const Selector kSelected{"scope", 6, "generation"};

Selector withVersion(std::int64_t version) { return {kSelected.scope, version, kSelected.generation}; }

class PreviewCache : public ::testing::Test {
 protected:
  std::string stored(std::uint64_t now) {
    const auto preview = cache.readPreview(kSelected, now, key, true);
    return preview ? preview->text : "<nothing>";
  }

  testing::TemporaryHome home;
  ClipboardPreviewCache cache{home.root() / "Previews"};
  crypto::SymmetricKey key = crypto::SymmetricKey::random();
};

TEST_F(PreviewCache, AFirstPublishWritesAPrivateFile) {
  EXPECT_EQ(cache.read(kSelected, T, key), std::nullopt);
  EXPECT_TRUE(cache.publish("hello", kSelected, T, key, Source::localRead));
  EXPECT_EQ(cache.file(), home.root() / "Previews" / "clipboard-preview-v1.enc");
  EXPECT_EQ(testing::modeOf(cache.file()), 0600u);
  EXPECT_EQ(testing::modeOf(cache.file().parent_path()), 0700u);
  EXPECT_EQ(cache.read(kSelected, T, key), "hello");
  // Nothing of the text is in the clear.
  EXPECT_EQ(testing::contentOf(cache.file()).find("hello"), std::string::npos);
}

// A stored snapshot published at T, against a second publish.
TEST_F(PreviewCache, WhichPublishWins) {
  struct Case {
    const char* name;
    Source storedSource;
    Selector next;
    std::uint64_t at;
    Source nextSource;
    bool writes;
  };
  const std::vector<Case> cases = {
      {"older version", Source::localRead, withVersion(5), T + 10, Source::receivedWrite, false},
      {"newer version", Source::receivedWrite, withVersion(7), T + 10, Source::localRead, true},
      {"local read after a received write", Source::receivedWrite, kSelected, T + 10, Source::localRead, false},
      {"received write after a local read", Source::localRead, kSelected, T + 10, Source::receivedWrite, true},
      {"local read twice", Source::localRead, kSelected, T + 10, Source::localRead, true},
      {"received write twice", Source::receivedWrite, kSelected, T + 10, Source::receivedWrite, true},
      {"clock behind: received over local", Source::localRead, kSelected, T - 5, Source::receivedWrite, true},
      {"clock behind: local over local", Source::localRead, kSelected, T - 5, Source::localRead, false},
      {"clock behind: received over received", Source::receivedWrite, kSelected, T - 5, Source::receivedWrite, false},
      {"clock behind: local over received", Source::receivedWrite, kSelected, T - 5, Source::localRead, false},
      {"clock behind: newer version", Source::receivedWrite, withVersion(7), T - 5, Source::localRead, true},
      {"600 s old is still compared", Source::localRead, withVersion(5), T + 600, Source::localRead, false},
      {"601 s old is replaced", Source::receivedWrite, withVersion(5), T + 601, Source::localRead, true},
      {"another scope", Source::receivedWrite, {"other", 0, "generation"}, T + 10, Source::localRead, true},
      {"another generation", Source::receivedWrite, {"scope", 0, "other"}, T + 10, Source::localRead, true},
  };
  for (const Case& c : cases) {
    cache.clear();
    ASSERT_TRUE(cache.publish("first", kSelected, T, key, c.storedSource));
    EXPECT_EQ(cache.publish("second", c.next, c.at, key, c.nextSource), c.writes) << c.name;
    if (c.writes) {
      EXPECT_EQ(cache.readPreview(c.next, c.at, key, true), (ClipboardPreviewCache::Preview{"second", c.nextSource}))
          << c.name;
    } else {
      EXPECT_EQ(cache.read(kSelected, T, key), "first") << c.name;
    }
  }
}

TEST_F(PreviewCache, APublishOfTheSameSourceRenewsTheTime) {
  ASSERT_TRUE(cache.publish("text", kSelected, T, key, Source::localRead));
  ASSERT_TRUE(cache.publish("text", kSelected, T + 500, key, Source::localRead));
  EXPECT_EQ(stored(T + 1'000), "text");
}

TEST_F(PreviewCache, ReadsMatchAndStayFreshFor600Seconds) {
  ASSERT_TRUE(cache.publish("text", kSelected, T, key, Source::receivedWrite));
  struct Case {
    const char* name;
    Selector selector;
    std::uint64_t now;
    bool answered;
  };
  const std::vector<Case> cases = {
      {"at once", kSelected, T, true},
      {"600 s later", kSelected, T + 600, true},
      {"601 s later", kSelected, T + 601, false},
      {"before it was recorded", kSelected, T - 1, false},
      {"another version", withVersion(7), T, false},
      {"another scope", {"Scope", 6, "generation"}, T, false},
      {"another generation", {"scope", 6, "Generation"}, T, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cache.read(c.selector, c.now, key).has_value(), c.answered) << c.name;
  }
}

TEST_F(PreviewCache, LocalReadsAreShownOnlyWhenAllowed) {
  ASSERT_TRUE(cache.publish("local", kSelected, T, key, Source::localRead));
  EXPECT_EQ(cache.readPreview(kSelected, T, key, false), std::nullopt);
  EXPECT_EQ(cache.readPreview(kSelected, T, key, true), (ClipboardPreviewCache::Preview{"local", Source::localRead}));
  ASSERT_TRUE(cache.publish("received", kSelected, T, key, Source::receivedWrite));
  for (bool allowed : {false, true}) {
    EXPECT_EQ(cache.readPreview(kSelected, T, key, allowed),
              (ClipboardPreviewCache::Preview{"received", Source::receivedWrite}));
  }
}

TEST_F(PreviewCache, AFileUnderAnotherKeyIsThrownByReadAndOverwrittenByPublish) {
  const crypto::SymmetricKey other = crypto::SymmetricKey::random();
  ASSERT_TRUE(cache.publish("old", kSelected, T, other, Source::receivedWrite));
  EXPECT_FAILURE(cache.read(kSelected, T, key), crypto::CryptoError::authenticationFailure);
  EXPECT_TRUE(cache.publish("new", kSelected, T, key, Source::localRead));
  EXPECT_EQ(cache.read(kSelected, T, key), "new");
}

TEST_F(PreviewCache, StoredFilesAreCheckedBeforeUse) {
  const auto sealed = [&](const std::string& json) {
    return crypto::chaChaPoly::seal(key, viewOf(json),
                                    viewOf(std::string_view("Quillix/current-clipboard-preview/v1\0", 37)));
  };
  // Written by an earlier writer that had no source yet.
  std::filesystem::create_directories(cache.file().parent_path());
  files::writeAtomically(cache.file(),
                         sealed(R"({"scope":"scope","generation":"generation","text":"t","version":6,"createdAt":)" +
                                std::to_string(T) + "}"));
  EXPECT_EQ(cache.readPreview(kSelected, T, key, true), (ClipboardPreviewCache::Preview{"t", Source::localRead}));

  EXPECT_FAILURE(cache.read(kSelected, T, crypto::SymmetricKey::random(128)), ClipboardCacheError::invalidCache);

  testing::placeFile(cache.file(), std::string(131'073, 'x'));
  EXPECT_FAILURE(cache.read(kSelected, T, key), ClipboardCacheError::invalidCache);
  testing::placeFile(cache.file(), "short");
  EXPECT_FAILURE(cache.read(kSelected, T, key), crypto::CryptoError::incorrectParameterSize);
  EXPECT_TRUE(cache.publish("fine", kSelected, T, key, Source::localRead));
}

TEST_F(PreviewCache, BadArgumentsLeaveTheFileUntouched) {
  ASSERT_TRUE(cache.publish("kept", kSelected, T - 700, key, Source::localRead));
  const std::string before = testing::contentOf(cache.file());
  const std::string scope512(512, 's');
  const std::string generation128(128, 'g');
  const std::string scope513(513, 's');
  const std::string generation129(129, 'g');
  struct Case {
    const char* name;
    std::string text;
    Selector selector;
    crypto::SymmetricKey key;
  };
  const std::vector<Case> cases = {
      {"128-bit key", "t", kSelected, crypto::SymmetricKey::random(128)},
      {"negative version", "t", withVersion(-1), key},
      {"empty scope", "t", {"", 6, "generation"}, key},
      {"513-byte scope", "t", {scope513, 6, "generation"}, key},
      {"empty generation", "t", {"scope", 6, ""}, key},
      {"129-byte generation", "t", {"scope", 6, generation129}, key},
      {"empty text", "", kSelected, key},
      {"text with U+0000", std::string("a\0b", 3), kSelected, key},
      {"text over 65,536 bytes", std::string(65'537, 't'), kSelected, key},
  };
  for (const Case& c : cases) {
    EXPECT_FAILURE(cache.publish(c.text, c.selector, T, c.key, Source::receivedWrite),
                   ClipboardCacheError::invalidCache);
    EXPECT_EQ(testing::contentOf(cache.file()), before) << c.name;
  }
  EXPECT_TRUE(cache.publish(std::string(65'536, 't'), {scope512, 0, generation128}, T, key, Source::localRead));
}

TEST_F(PreviewCache, ClearRemovesTheFileOnce) {
  cache.clear();
  ASSERT_TRUE(cache.publish("text", kSelected, T, key, Source::localRead));
  cache.clear();
  EXPECT_FALSE(testing::present(cache.file()));
  EXPECT_EQ(cache.read(kSelected, T, key), std::nullopt);
}

}  // namespace
}  // namespace quillix
