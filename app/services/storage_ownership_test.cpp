#include "app/services/storage_ownership.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testing/child_process.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

class StorageOwners : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  std::filesystem::path storage = home.root() / "Quillix";
};

TEST_F(StorageOwners, ASecondProcessIsRefusedAndToldWhoRuns) {
  testing::ChildProcess running([&](testing::Channel& channel) {
    const auto owner = StorageOwnership::claim(storage, "the input method server");
    channel.write(owner ? std::to_string(::getpid()) + "\n" : "none\n");
    channel.read(1);
    return 0;
  });
  std::string pid;
  for (std::string c; (c = running.channel().read(1)) != "\n";) pid += c;
  ASSERT_NE(pid, "none");

  EXPECT_FALSE(StorageOwnership::claim(storage, "the text window"));
  EXPECT_EQ(StorageOwnership::holder(storage), "process " + pid + ", the input method server");
  const std::string refusal = StorageOwnership::refusal(storage);
  EXPECT_NE(refusal.find("process " + pid), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(storage.string()), std::string::npos) << refusal;

  running.channel().write("R");
  EXPECT_EQ(running.wait(), 0);
  // The lock went with its process; the record is only read while one holds it.
  const auto owner = StorageOwnership::claim(storage, "the text window");
  ASSERT_TRUE(owner);
  EXPECT_EQ(StorageOwnership::holder(storage), "process " + std::to_string(::getpid()) + ", the text window");
  EXPECT_FALSE(StorageOwnership::claim(storage, "the text window"));
}

}  // namespace
}  // namespace quillix
