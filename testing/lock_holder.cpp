#include "testing/lock_holder.h"

#include <gtest/gtest.h>

#include "platform/files/file_lock.h"

namespace quillix::testing {

std::unique_ptr<ChildProcess> holdLockInAnotherProcess(const std::filesystem::path& lockFile) {
  std::filesystem::create_directories(lockFile.parent_path());
  auto holder = std::make_unique<ChildProcess>([&](Channel& channel) {
    files::FileLock held = files::FileLock::tryAcquire(lockFile);
    channel.write("L");
    channel.read(1);
    return 0;
  });
  EXPECT_EQ(holder->channel().read(1), "L");
  return holder;
}

}  // namespace quillix::testing
