#include "kit/clipboard/local/shared_clipboard_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "kit/clipboard/local/clipboard_cache_error.h"
#include "platform/crypto/crypto_error.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"
#include "testing/personal_lexicon_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using Items = std::vector<ReceivedClipboard>;
using testing::uuidOf;

constexpr std::uint64_t T = 1'800'000'000;
const encoding::Uuid kGroup = uuidOf(0x6);

ReceivedClipboard item(unsigned id, std::uint64_t expiresAt, std::string text = "") {
  if (text.empty()) text = "clip " + std::to_string(id);
  return {uuidOf(id), uuidOf(0x5E), std::move(text), expiresAt, std::nullopt};
}

class SharedCache : public ::testing::Test {
 protected:
  Items read(std::uint64_t now) {
    return cache.read(kGroup, true, true, now, [&] {
      ++keysAsked;
      return key;
    });
  }

  testing::TemporaryHome home;
  SharedClipboardCache cache{home.root() / "Shared"};
  crypto::SymmetricKey key = crypto::SymmetricKey::random();
  int keysAsked = 0;
};

TEST_F(SharedCache, PublishedItemsAreReadUntilTheyExpire) {
  Items items = {item(1, T + 100), item(2, T + 300), item(3, T + 50)};
  items[1].wireEvent = uuidOf(0xE);
  cache.publish(items, kGroup, key, T);

  EXPECT_EQ(cache.file(), home.root() / "Shared" / "clipboard-cache-v1.json");
  EXPECT_EQ(testing::modeOf(cache.file()), 0600u);
  EXPECT_EQ(testing::modeOf(cache.file().parent_path()), 0700u);
  const std::string written = testing::contentOf(cache.file());
  const json::Value wire = json::parse(written);
  EXPECT_EQ(wire.at("expiresAt"), T + 300);
  EXPECT_EQ(wire.at("group"), kGroup.text());
  EXPECT_EQ(wire.at("version"), 1);
  const auto at = [&](const char* key) { return written.find(std::string("\"") + key + "\""); };
  EXPECT_LT(at("expiresAt"), at("group"));
  EXPECT_LT(at("group"), at("sealed"));
  EXPECT_LT(at("sealed"), at("version"));
  EXPECT_EQ(written.find("clip"), std::string::npos);

  EXPECT_EQ(read(T), items);
  EXPECT_EQ(read(T + 120), Items{items[1]});
  EXPECT_EQ(read(T + 300), Items{});
  EXPECT_EQ(keysAsked, 2);
  EXPECT_TRUE(testing::present(cache.file()));
}

TEST_F(SharedCache, NothingLeftToKeepRemovesTheFile) {
  for (const Items& nothing : {Items{}, Items{item(1, T), item(2, T - 5)}}) {
    cache.publish({item(9, T + 10)}, kGroup, key, T);
    cache.publish(nothing, kGroup, key, T);
    EXPECT_FALSE(testing::present(cache.file()));
    EXPECT_FALSE(testing::present(cache.file().parent_path() / "clipboard-cache-v1.json.tmp"));
  }
  cache.publish({}, kGroup, key, T);
  EXPECT_FALSE(testing::present(cache.file()));
}

TEST_F(SharedCache, PublishChecksTheUnexpiredItems) {
  Items many;
  for (unsigned i = 1; i <= 33; ++i) many.push_back(item(i, T + 60));
  Items manyWithOneExpired = many;
  manyWithOneExpired[7].expiresAt = T;
  Items heavy;
  for (unsigned i = 1; i <= 16; ++i) heavy.push_back(item(i, T + 60, std::string(65'536, 'h')));
  heavy.push_back(item(17, T + 60, "h"));
  Items heavyAtLimit(heavy.begin(), heavy.end() - 1);

  struct Case {
    const char* name;
    Items items;
    std::optional<ClipboardCacheError> error;
    std::size_t kept = 0;
  };
  const std::vector<Case> cases = {
      {"expiring 601 s ahead", {item(1, T + 601)}, ClipboardCacheError::invalidCache},
      {"expiring 600 s ahead", {item(1, T + 600)}, std::nullopt, 1},
      {"33 unexpired items", many, ClipboardCacheError::invalidCache},
      {"33 items, one expired", manyWithOneExpired, std::nullopt, 32},
      {"one id twice", {item(1, T + 60, "a"), item(1, T + 60, "b")}, ClipboardCacheError::invalidCache},
      {"an empty text", {item(1, T + 60), {uuidOf(2), uuidOf(3), "", T + 60, {}}}, ClipboardCacheError::invalidCache},
      {"a text with U+0000", {item(1, T + 60, std::string("a\0b", 3))}, ClipboardCacheError::invalidCache},
      {"a text over 65,536 bytes", {item(1, T + 60, std::string(65'537, 'x'))}, ClipboardCacheError::invalidCache},
      {"texts of 1,048,577 bytes", heavy, ClipboardCacheError::oversized},
      {"texts of 1,048,576 bytes", heavyAtLimit, std::nullopt, 16},
  };
  for (const Case& c : cases) {
    cache.publish({item(99, T + 10)}, kGroup, key, T);
    const std::string before = testing::contentOf(cache.file());
    if (c.error) {
      ClipboardCacheError expected = *c.error;
      EXPECT_FAILURE(cache.publish(c.items, kGroup, key, T), expected);
      EXPECT_EQ(testing::contentOf(cache.file()), before) << c.name;
    } else {
      cache.publish(c.items, kGroup, key, T);
      EXPECT_EQ(read(T).size(), c.kept) << c.name;
    }
  }
  cache.publish({item(99, T + 10)}, kGroup, key, T);
  const std::string before = testing::contentOf(cache.file());
  EXPECT_FAILURE(cache.publish({item(1, T + 60)}, kGroup, crypto::SymmetricKey::random(128), T),
                 ClipboardCacheError::invalidCache);
  EXPECT_EQ(testing::contentOf(cache.file()), before);
}

TEST_F(SharedCache, ReadersNeedFullAccessAndSharing) {
  for (auto [full, sharing] : {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
    EXPECT_FAILURE(cache.read(kGroup, full, sharing, T, [&] { return key; }), ClipboardCacheError::permissionRequired);
  }
  EXPECT_EQ(read(T), Items{});
  EXPECT_EQ(keysAsked, 0);
}

TEST_F(SharedCache, TheKeyIsAskedOnlyForAFileThatPassedEveryOtherCheck) {
  cache.publish({item(1, T + 60)}, kGroup, key, T);
  EXPECT_FAILURE(cache.read(uuidOf(0x7), true, true, T, [&] { return ++keysAsked, key; }),
                 ClipboardCacheError::invalidCache);
  EXPECT_EQ(read(T + 60), Items{});
  EXPECT_EQ(keysAsked, 0);
  EXPECT_TRUE(testing::present(cache.file()));

  struct Refusal {};
  EXPECT_THROW(cache.read(kGroup, true, true, T, []() -> crypto::SymmetricKey { throw Refusal{}; }), Refusal);
  EXPECT_FAILURE(cache.read(kGroup, true, true, T, [] { return crypto::SymmetricKey::random(128); }),
                 ClipboardCacheError::invalidCache);
  EXPECT_FAILURE(cache.read(kGroup, true, true, T, [] { return crypto::SymmetricKey::random(); }),
                 crypto::CryptoError::authenticationFailure);
}

// The file as another writer or a damaged disk could have left it.
TEST_F(SharedCache, StoredFilesAreCheckedBeforeTheirItemsAreUsed) {
  cache.publish({item(1, T + 60), item(2, T + 300)}, kGroup, key, T);
  const json::Value good = json::parse(testing::contentOf(cache.file()));
  const auto edited = [&](const char* member, json::Value value) {
    json::Value wire = good;
    wire[member] = std::move(value);
    return json::write(wire);
  };
  struct Case {
    const char* name;
    std::string content;
    std::uint64_t now;
    std::function<void()> expectFailure;
  };
  const auto fails = [&](auto error) { return [=, this] { EXPECT_FAILURE(read(T), error); }; };
  const std::vector<Case> cases = {
      {"expiry moved within the lifetime", edited("expiresAt", T + 200), T,
       fails(crypto::CryptoError::authenticationFailure)},
      {"expiry beyond the lifetime", edited("expiresAt", T + 601), T, fails(ClipboardCacheError::invalidCache)},
      {"version 2", edited("version", 2), T, fails(ClipboardCacheError::invalidCache)},
      {"a box of 27 bytes", edited("sealed", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), T,
       fails(ClipboardCacheError::invalidCache)},
      {"not JSON", "{", T, fails(json::JsonError::malformed)},
      {"no sealed member", [&] { json::Value wire = good; wire.erase("sealed"); return json::write(wire); }(), T,
       fails(json::JsonError::missingKey)},
  };
  for (const Case& c : cases) {
    testing::placeFile(cache.file(), c.content);
    SCOPED_TRACE(c.name);
    c.expectFailure();
    EXPECT_EQ(testing::contentOf(cache.file()), c.content);
  }
  EXPECT_EQ(keysAsked, 1);  // only the moved expiry reached the key
}

TEST_F(SharedCache, AFileUpToItsCapIsRead) {
  cache.publish({item(1, T + 60)}, kGroup, key, T);
  std::string content = testing::contentOf(cache.file());
  content.resize(SharedClipboardCache::maximumFile, ' ');
  testing::placeFile(cache.file(), content);
  EXPECT_EQ(read(T).size(), 1u);
  testing::placeFile(cache.file(), content + " ");
  EXPECT_FAILURE(read(T), ClipboardCacheError::oversized);
}

TEST_F(SharedCache, ClearRemovesTheFileOnce) {
  cache.clear();
  cache.publish({item(1, T + 60)}, kGroup, key, T);
  cache.clear();
  EXPECT_FALSE(testing::present(cache.file()));
}

}  // namespace
}  // namespace quillix
