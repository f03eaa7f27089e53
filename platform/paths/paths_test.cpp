#include "platform/paths/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/temporary_home.h"

namespace quillix::paths {
namespace {

namespace fs = std::filesystem;

TEST(Paths, FollowXdgDataHome) {
  testing::TemporaryHome home;
  fs::path data = std::getenv("XDG_DATA_HOME");
  EXPECT_EQ(supportFolder(), data);
  EXPECT_EQ(storageFolder(), data / "Quillix");
  EXPECT_EQ(sharedFolder(), data / "Quillix" / "Shared");
  EXPECT_EQ(inputMethodsFolder(), data / "Input Methods");
  EXPECT_EQ(keychainFolder(), data / "quillix-keychain");
}

TEST(Paths, FallBackToTheHomeWhenXdgIsUnsetOrRelative) {
  testing::TemporaryHome home;
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(supportFolder(), home.root() / ".local" / "share");
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(storageFolder(), home.root() / ".local" / "share" / "Quillix");
  ::setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(keychainFolder(), home.root() / ".local" / "share" / "quillix-keychain");
}

TEST(Paths, ConfigAndRuntimeFoldersFollowTheirVariablesOrFallBack) {
  testing::TemporaryHome home;
  fs::path config = std::getenv("XDG_CONFIG_HOME");
  fs::path runtime = std::getenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(configFolder(), config);
  EXPECT_EQ(defaultsFolder(), config / "quillix");
  EXPECT_EQ(runtimeFolder(), runtime / "quillix");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(defaultsFolder(), home.root() / ".config" / "quillix");
  EXPECT_EQ(runtimeFolder(), fs::path(std::getenv("XDG_DATA_HOME")) / "quillix-runtime");
  ::setenv("XDG_RUNTIME_DIR", "run/user", 1);
  EXPECT_EQ(runtimeFolder(), fs::path(std::getenv("XDG_DATA_HOME")) / "quillix-runtime");
}

// A user who keeps a folder on another disk links it in its place: the
// folder is taken where the link points, resolved once, and a dangling
// link is left as it is for writes to refuse.
TEST(Paths, UserFoldersAreTakenThroughTheUsersOwnLinks) {
  testing::TemporaryHome home;
  const fs::path data = std::getenv("XDG_DATA_HOME");
  const fs::path config = std::getenv("XDG_CONFIG_HOME");
  const fs::path disk = home.root() / "other-disk";
  fs::create_directories(disk / "Quillix");
  fs::create_directories(disk / "Shared");
  fs::create_directories(disk / "settings");
  fs::create_directory_symlink(disk / "Quillix", data / "Quillix");
  fs::create_directory_symlink(disk / "settings", config / "quillix");
  EXPECT_EQ(storageFolder(), disk / "Quillix");
  EXPECT_EQ(sharedFolder(), disk / "Quillix" / "Shared");
  EXPECT_EQ(defaultsFolder(), disk / "settings");

  fs::create_directory_symlink(disk / "Shared", disk / "Quillix" / "Shared");
  EXPECT_EQ(sharedFolder(), disk / "Shared");
  // Pointed elsewhere while the process runs: still the folder it started with.
  fs::remove(data / "Quillix");
  fs::create_directory_symlink(disk / "settings", data / "Quillix");
  EXPECT_EQ(storageFolder(), disk / "Quillix");

  fs::create_directory_symlink(disk / "gone", disk / "dangling");
  EXPECT_EQ(userFolder(disk / "dangling"), disk / "dangling");
  EXPECT_EQ(userFolder(disk / "settings"), disk / "settings");
}

TEST(Paths, BundleIsFoundFromTheExecutable) {
  EXPECT_EQ(bundleHolding("/opt/x/Quillix.app/Contents/MacOS/quillix"), fs::path("/opt/x/Quillix.app"));
  EXPECT_EQ(bundleHolding("/opt/x/Other.app/Contents/MacOS/quillix"), std::nullopt);
  EXPECT_EQ(bundleHolding("/opt/x/Quillix.app/Contents/quillix"), std::nullopt);
  EXPECT_EQ(bundleHolding("quillix"), std::nullopt);
  // This test executable lives in the build tree, outside any bundle.
  EXPECT_EQ(bundle(), std::nullopt);
  EXPECT_EQ(resourcesFolder(), std::nullopt);
}

}  // namespace
}  // namespace quillix::paths
