#include "platform/keychain/keychain.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "platform/files/file_io.h"
#include "platform/keychain/item_files.h"
#include "platform/paths/paths.h"
#include "testing/child_process.h"
#include "testing/log_capture.h"
#include "testing/secret_service_session.h"
#include "testing/temporary_home.h"

namespace quillix::keychain {
namespace {

namespace fs = std::filesystem;
using testing::KeychainBackend;

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Every case runs in a process of its own, so each one makes the process's
// backend choice afresh.
class Keychain : public ::testing::TestWithParam<KeychainBackend> {
 protected:
  Keychain() {
    if (GetParam() == KeychainBackend::secretService) session.emplace(home.root());
  }

  testing::TemporaryHome home;
  std::optional<testing::SecretServiceSession> session;
  ItemAddress item{"org.example.sync", "primary", std::nullopt};
};

TEST_P(Keychain, AddReadUpdateRemove) {
  EXPECT_EQ(read(item).status, Status::itemNotFound);
  EXPECT_EQ(read(item).data, std::nullopt);
  EXPECT_EQ(update(item, bytesOf("x")), Status::itemNotFound);
  EXPECT_EQ(remove(item), Status::itemNotFound);

  EXPECT_EQ(add(item, bytesOf("secret")), Status::success);
  EXPECT_EQ(add(item, bytesOf("other")), Status::duplicateItem);
  EXPECT_EQ(read(item).data, bytesOf("secret"));
  EXPECT_EQ(update(item, bytesOf("newer")), Status::success);
  EXPECT_EQ(read(item).data, bytesOf("newer"));
  const Bytes binary{0, 0xFF, 0x80, 0, 7};
  EXPECT_EQ(update(item, binary), Status::success);
  EXPECT_EQ(read(item).data, binary);
  EXPECT_EQ(remove(item), Status::success);
  EXPECT_EQ(read(item).status, Status::itemNotFound);
  EXPECT_EQ(remove(item), Status::itemNotFound);
}

TEST_P(Keychain, EveryAttributeTellsItemsApart) {
  ItemAddress otherService = item;
  otherService.service += ".tests";
  ItemAddress otherAccount = item;
  otherAccount.account = "clipboard-live-cache";
  ItemAddress grouped = item;
  grouped.accessGroup = "";
  ItemAddress otherGroup = item;
  otherGroup.accessGroup = "team";
  ItemAddress shifted{"org.example.syncp", "rimary", std::nullopt};  // same letters, other split
  const ItemAddress* items[] = {&item, &otherService, &otherAccount, &grouped, &otherGroup, &shifted};
  for (std::size_t i = 0; i < std::size(items); ++i) {
    ASSERT_EQ(add(*items[i], bytesOf(std::to_string(i))), Status::success) << i;
  }
  for (std::size_t i = 0; i < std::size(items); ++i) EXPECT_EQ(read(*items[i]).data, bytesOf(std::to_string(i)));
  EXPECT_EQ(remove(grouped), Status::success);
  EXPECT_EQ(read(item).data, bytesOf("0"));
  EXPECT_EQ(read(otherGroup).data, bytesOf("4"));
}

TEST_P(Keychain, RemoveAllTakesEveryItemOfOneServiceOnly) {
  const ItemAddress delegates[] = {{"org.example.delegate", "g1:d1", std::nullopt},
                                   {"org.example.delegate", "g2:d1", std::nullopt},
                                   {"org.example.delegate", "g1:d1", "team"}};
  ItemAddress kept = item;
  ItemAddress keptLookalike{"org.example.delegate.v2", "g1:d1", std::nullopt};
  for (const ItemAddress& address : delegates) ASSERT_EQ(add(address, bytesOf("key")), Status::success);
  ASSERT_EQ(add(kept, bytesOf("identity")), Status::success);
  ASSERT_EQ(add(keptLookalike, bytesOf("other")), Status::success);

  EXPECT_EQ(removeAll("org.example.delegate"), Status::success);
  for (const ItemAddress& address : delegates) EXPECT_EQ(read(address).status, Status::itemNotFound);
  EXPECT_EQ(read(kept).data, bytesOf("identity"));
  EXPECT_EQ(read(keptLookalike).data, bytesOf("other"));
  EXPECT_EQ(removeAll("org.example.delegate"), Status::itemNotFound);
}

TEST_P(Keychain, ConcurrentAddsFromTwoProcessesMakeOneItem) {
  auto contender = [this](std::string_view value) {
    return [this, value](testing::Channel& channel) {
      channel.read(1);
      return add(item, bytesOf(value)) == Status::success ? 10 : 20;
    };
  };
  testing::ChildProcess first(contender("first"));
  testing::ChildProcess second(contender("second"));
  first.closeInput();
  second.closeInput();
  std::multiset<int> outcomes{first.wait(), second.wait()};
  EXPECT_EQ(outcomes, (std::multiset<int>{10, 20}));
  Bytes stored = *read(item).data;
  EXPECT_TRUE(stored == bytesOf("first") || stored == bytesOf("second"));
}

INSTANTIATE_TEST_SUITE_P(Backends, Keychain, ::testing::Values(KeychainBackend::files, KeychainBackend::secretService),
                         [](const auto& info) { return testing::nameOf(info.param); });

class FileKeychain : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  ItemAddress item{"org.example.sync", "primary", std::nullopt};
};

TEST_F(FileKeychain, ItemsArePrivateFilesInAPrivateFolderNamedByNoText) {
  item.account = "../../escape";
  ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
  fs::path folder = paths::keychainFolder();
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".item" || entry.path().extension() == ".address") {
      ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
  }
  const auto names = namesIn(folder);
  EXPECT_EQ(names.size(), 3u);  // the item, its address and the lock file
  EXPECT_TRUE(names.count("keychain.lock"));
  for (const std::string& name : names) EXPECT_EQ(name.find("escape"), std::string::npos);
}

// A process killed while it writes an item leaves a temporary with a full
// copy of the secret: the next write clears it, and so does deleting the item.
TEST_F(FileKeychain, KilledWritersLeaveNoCopiesOfTheSecret) {
  ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
  const fs::path folder = paths::keychainFolder();
  auto killUpdateHalfWay = [&](const ItemAddress& address) {
    testing::ChildProcess writer([&](testing::Channel&) {
      testing::dieWhenAFileGrowsPast(4096);
      update(address, Bytes(64 * 1024, 's'));
      return 0;
    });
    ASSERT_EQ(writer.wait(), -1);
  };

  killUpdateHalfWay(item);
  EXPECT_EQ(namesIn(folder).size(), 4u);  // lock, item, its address, leftover
  ASSERT_EQ(update(item, bytesOf("secret 2")), Status::success);
  EXPECT_EQ(namesIn(folder).size(), 3u);
  EXPECT_EQ(*read(item).data, bytesOf("secret 2"));

  killUpdateHalfWay(item);
  ASSERT_EQ(remove(item), Status::success);
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"keychain.lock"}));
}

TEST_F(FileKeychain, AnItemStoredWithoutItsAddressBelongsToNoService) {
  ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
  for (const auto& entry : fs::directory_iterator(paths::keychainFolder())) {
    if (entry.path().extension() == ".address") fs::remove(entry.path());
  }
  EXPECT_EQ(removeAll(item.service), Status::itemNotFound);
  EXPECT_EQ(read(item).data, bytesOf("secret"));
  EXPECT_EQ(remove(item), Status::success);
}

TEST_F(FileKeychain, TheSystemLogHearsOnceThatFilesHoldTheKeys) {
  const testing::LogCapture log;
  ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
  ASSERT_EQ(read(item).data, bytesOf("secret"));
  ItemAddress other = item;
  other.account = "other";
  ASSERT_EQ(add(other, bytesOf("x")), Status::success);
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].category, "keychain");
  EXPECT_NE(entries[0].text.find("private files"), std::string::npos) << entries[0].text;
}

TEST_F(FileKeychain, MarkerWithoutAnyServiceRefusesEveryOperation) {
  fs::create_directories(paths::keychainFolder());
  ASSERT_EQ(ItemFiles(paths::keychainFolder()).add(item, bytesOf("old")), Status::success);
  { std::ofstream(paths::keychainFolder() / "secret-service-v1") << "1\n"; }
  EXPECT_EQ(read(item).status, Status::notAvailable);
  EXPECT_EQ(add(item, bytesOf("x")), Status::notAvailable);
  EXPECT_EQ(update(item, bytesOf("x")), Status::notAvailable);
  EXPECT_EQ(remove(item), Status::notAvailable);
}

// Whoever can plant a link in the folder must not make this device read
// another item, or another device's keys, as its own.
TEST_F(FileKeychain, AnItemThatIsALinkIsNeverReadThrough) {
  ItemAddress other = item;
  other.account = "other";
  ASSERT_EQ(add(item, bytesOf("mine")), Status::success);
  ASSERT_EQ(add(other, bytesOf("foreign")), Status::success);
  fs::path mine, foreign;
  for (const auto& entry : fs::directory_iterator(paths::keychainFolder())) {
    if (entry.path().extension() != ".item") continue;
    (files::read(entry.path(), 64) == bytesOf("mine") ? mine : foreign) = entry.path();
  }
  ASSERT_FALSE(mine.empty() || foreign.empty());
  fs::remove(mine);
  fs::create_symlink(foreign, mine);
  EXPECT_EQ(read(item).status, Status::decodeFailure);
  EXPECT_EQ(read(item).data, std::nullopt);
}

class SecretServiceKeychain : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  testing::SecretServiceSession session{home.root()};
  ItemAddress item{"org.example.sync", "primary", std::nullopt};
};

TEST_F(SecretServiceKeychain, ItemsLeaveNoFileAndLeaveTheMarker) {
  ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
  EXPECT_EQ(namesIn(paths::keychainFolder()), (std::set<std::string>{"keychain.lock", "secret-service-v1"}));
}

TEST_F(SecretServiceKeychain, AnItemOfTheFileStoreMovesIn) {
  fs::create_directories(paths::keychainFolder());
  ASSERT_EQ(ItemFiles(paths::keychainFolder()).add(item, bytesOf("from a file")), Status::success);
  EXPECT_EQ(read(item).data, bytesOf("from a file"));
  EXPECT_EQ(namesIn(paths::keychainFolder()), (std::set<std::string>{"keychain.lock", "secret-service-v1"}));
  EXPECT_EQ(add(item, bytesOf("again")), Status::duplicateItem);
  EXPECT_EQ(read(item).data, bytesOf("from a file"));
}

TEST_F(SecretServiceKeychain, ALockedCollectionIsNeverNotFound) {
  ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
  session.lockDefaultCollection();
  EXPECT_EQ(read(item).status, Status::interactionNotAllowed);
  EXPECT_EQ(update(item, bytesOf("x")), Status::interactionNotAllowed);
  EXPECT_EQ(remove(item), Status::interactionNotAllowed);
  ItemAddress other = item;
  other.account = "other";
  EXPECT_EQ(add(other, bytesOf("x")), Status::interactionNotAllowed);
}

TEST_F(SecretServiceKeychain, AServiceThatStoppedAnsweringIsNotAvailable) {
  ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
  session.stopKeyring();
  EXPECT_EQ(read(item).status, Status::notAvailable);
  EXPECT_EQ(add(item, bytesOf("x")), Status::notAvailable);
}

// The keyring out of service at a call, then back: the next call is served
// by it, in the same process.
struct KeyringBack {
  const char* name;
  bool usedBefore;  // this process used the keyring before it went
  void (testing::SecretServiceSession::*away)();
  Status refusal;
  void (testing::SecretServiceSession::*back)();
};

class KeyringComingBack : public SecretServiceKeychain, public ::testing::WithParamInterface<KeyringBack> {};

TEST_P(KeyringComingBack, ServesWithoutARestart) {
  const KeyringBack& c = GetParam();
  if (c.usedBefore) {
    ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
  } else {
    // Stored by an earlier run; this process's first call comes once the
    // keyring is away (a forked child inherits GLib's D-Bus state without
    // its worker thread, so it cannot stand in for that run).
    ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
    resetForTesting();
  }
  (session.*c.away)();
  EXPECT_EQ(read(item).status, c.refusal);
  EXPECT_EQ(read(item).status, c.refusal);
  (session.*c.back)();
  EXPECT_EQ(read(item).data, bytesOf("secret"));
  EXPECT_EQ(update(item, bytesOf("secret 2")), Status::success);
  EXPECT_EQ(read(item).data, bytesOf("secret 2"));
}

INSTANTIATE_TEST_SUITE_P(
    Keyrings, KeyringComingBack,
    ::testing::Values(KeyringBack{"LockedAtTheFirstCall", false, &testing::SecretServiceSession::lockDefaultCollection,
                                  Status::interactionNotAllowed,
                                  &testing::SecretServiceSession::unlockDefaultCollection},
                      KeyringBack{"LockedAtTheFirstCallThenRestartedUnlocked", false,
                                  &testing::SecretServiceSession::lockDefaultCollection, Status::interactionNotAllowed,
                                  &testing::SecretServiceSession::restartKeyring},
                      KeyringBack{"NotRunningAtTheFirstCall", false, &testing::SecretServiceSession::stopKeyring,
                                  Status::notAvailable, &testing::SecretServiceSession::startKeyring},
                      KeyringBack{"LockedLater", true, &testing::SecretServiceSession::lockDefaultCollection,
                                  Status::interactionNotAllowed,
                                  &testing::SecretServiceSession::unlockDefaultCollection},
                      KeyringBack{"LockedLaterThenRestartedUnlocked", true,
                                  &testing::SecretServiceSession::lockDefaultCollection, Status::interactionNotAllowed,
                                  &testing::SecretServiceSession::restartKeyring},
                      KeyringBack{"RestartedLater", true, &testing::SecretServiceSession::stopKeyring,
                                  Status::notAvailable, &testing::SecretServiceSession::startKeyring}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecretServiceKeychain, ALockedKeyringAtTheFirstCallRefusesEveryOperation) {
  // The item was stored before; the process then makes its first call once
  // the keyring is locked. (A forked child cannot stand in for the earlier
  // process: it inherits GLib's D-Bus state without GLib's worker thread.)
  ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
  resetForTesting();
  session.lockDefaultCollection();
  EXPECT_EQ(read(item).status, Status::interactionNotAllowed);
  EXPECT_EQ(add(item, bytesOf("x")), Status::interactionNotAllowed);
}

}  // namespace
}  // namespace quillix::keychain
