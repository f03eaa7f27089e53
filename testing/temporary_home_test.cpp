#include "testing/temporary_home.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillix::testing {
namespace {

TEST(TemporaryHome, RedirectsHomeAndRestoresIt) {
  std::string before = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::filesystem::path root;
  {
    TemporaryHome home;
    root = home.root();
    EXPECT_EQ(std::string(std::getenv("HOME")), root.string());
    EXPECT_EQ(std::filesystem::path(std::getenv("XDG_DATA_HOME")).parent_path(), root);
    EXPECT_TRUE(std::filesystem::is_directory(std::getenv("XDG_CONFIG_HOME")));
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(std::string(std::getenv("HOME") ? std::getenv("HOME") : ""), before);
}

}  // namespace
}  // namespace quillix::testing
