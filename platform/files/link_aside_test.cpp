#include "platform/files/link_aside.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix::files {
namespace {

namespace fs = std::filesystem;

// Only a link moves, and only the link: what it points to stays where and
// as it was, and a second look finds nothing more to do.
TEST(LinkAside, MovesOnlyTheLinkItself) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& root, const fs::path& place)> plant;
    bool moved;
  };
  const std::vector<Case> cases = {
      {"link to a file",
       [](const fs::path& root, const fs::path& place) {
         std::ofstream(root / "target") << "theirs";
         fs::create_symlink(root / "target", place);
       },
       true},
      {"link to a folder",
       [](const fs::path& root, const fs::path& place) {
         fs::create_directory(root / "target");
         fs::create_directory_symlink(root / "target", place);
       },
       true},
      {"dangling link", [](const fs::path& root, const fs::path& place) { fs::create_symlink(root / "gone", place); },
       true},
      {"regular file", [](const fs::path&, const fs::path& place) { std::ofstream(place) << "ours"; }, false},
      {"nothing", [](const fs::path&, const fs::path&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryHome home;
    const fs::path place = home.root() / "store.json";
    c.plant(home.root(), place);
    EXPECT_EQ(setAsideLink(place), c.moved);
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(home.root() / "store.json.link")), c.moved);
    if (c.moved) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(place)));
    }
    if (fs::is_regular_file(fs::symlink_status(home.root() / "target"))) {
      EXPECT_EQ(testing::contentOf(home.root() / "target"), "theirs");
    }
    EXPECT_FALSE(setAsideLink(place));
  }
}

TEST(LinkAside, ReplacesALinkSetAsideBefore) {
  testing::TemporaryHome home;
  const fs::path place = home.root() / "store.json";
  fs::create_symlink("first", place);
  ASSERT_TRUE(setAsideLink(place));
  fs::create_symlink("second", place);
  ASSERT_TRUE(setAsideLink(place));
  EXPECT_EQ(fs::read_symlink(home.root() / "store.json.link"), "second");
}

}  // namespace
}  // namespace quillix::files
