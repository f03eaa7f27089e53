#include "platform/keychain/keychain.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/paths/paths.h"
#include "testing/child_process.h"
#include "testing/temporary_home.h"

namespace quillix::keychain {
namespace {

namespace fs = std::filesystem;

class Keychain : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  ItemAddress item{"org.example.sync", "primary", std::nullopt};
};

TEST_F(Keychain, AddReadUpdateRemove) {
  EXPECT_EQ(read(item).status, Status::itemNotFound);
  EXPECT_EQ(read(item).data, std::nullopt);
  EXPECT_EQ(update(item, bytesOf("x")), Status::itemNotFound);
  EXPECT_EQ(remove(item), Status::itemNotFound);

  EXPECT_EQ(add(item, bytesOf("secret")), Status::success);
  EXPECT_EQ(add(item, bytesOf("other")), Status::duplicateItem);
  EXPECT_EQ(read(item).data, bytesOf("secret"));
  EXPECT_EQ(update(item, bytesOf("newer")), Status::success);
  EXPECT_EQ(read(item).data, bytesOf("newer"));
  EXPECT_EQ(remove(item), Status::success);
  EXPECT_EQ(read(item).status, Status::itemNotFound);
}

TEST_F(Keychain, EveryAttributeTellsItemsApart) {
  ItemAddress otherService = item;
  otherService.service += ".tests";
  ItemAddress otherAccount = item;
  otherAccount.account = "clipboard-live-cache";
  ItemAddress grouped = item;
  grouped.accessGroup = "";
  ItemAddress shifted{"org.example.syncp", "rimary", std::nullopt};  // same letters, other split
  const ItemAddress* items[] = {&item, &otherService, &otherAccount, &grouped, &shifted};
  for (std::size_t i = 0; i < std::size(items); ++i) {
    ASSERT_EQ(add(*items[i], bytesOf(std::to_string(i))), Status::success) << i;
  }
  for (std::size_t i = 0; i < std::size(items); ++i) EXPECT_EQ(read(*items[i]).data, bytesOf(std::to_string(i)));
}

TEST_F(Keychain, ItemsArePrivateFilesInAPrivateFolderNamedByNoText) {
  item.account = "../../escape";
  ASSERT_EQ(add(item, bytesOf("secret")), Status::success);
  fs::path folder = paths::keychainFolder();
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
    if (entry.path().extension() == ".item") {
      ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
  }
  EXPECT_EQ(names.size(), 2u);  // the item and the lock file
  EXPECT_TRUE(names.count("keychain.lock"));
  for (const std::string& name : names) EXPECT_EQ(name.find("escape"), std::string::npos);
}

// A process killed while it writes an item leaves a temporary with a full
// copy of the secret: the next write clears it, and so does deleting the item.
TEST_F(Keychain, KilledWritersLeaveNoCopiesOfTheSecret) {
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
  auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found;
  };

  killUpdateHalfWay(item);
  EXPECT_EQ(names().size(), 3u);  // lock, item, leftover
  ASSERT_EQ(update(item, bytesOf("secret 2")), Status::success);
  EXPECT_EQ(names().size(), 2u);
  EXPECT_EQ(*read(item).data, bytesOf("secret 2"));

  killUpdateHalfWay(item);
  ASSERT_EQ(remove(item), Status::success);
  EXPECT_EQ(names(), (std::set<std::string>{"keychain.lock"}));
}

TEST_F(Keychain, ConcurrentAddsFromTwoProcessesMakeOneItem) {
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

}  // namespace
}  // namespace quillix::keychain
