#include "platform/desktop/application_display_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testing/temporary_home.h"

namespace quillix::desktop {
namespace {

namespace fs = std::filesystem;

class ApplicationDisplayName : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  fs::path user = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
  fs::path system = home.root() / "system" / "applications";
  fs::path later = home.root() / "later" / "applications";

  std::optional<std::string> saved;

  void SetUp() override {
    if (const char* dirs = std::getenv("XDG_DATA_DIRS")) saved = dirs;
    const std::string dirs = (home.root() / "system").string() + ":relative:" + (home.root() / "later").string();
    ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
  }
  void TearDown() override {
    if (saved) {
      ::setenv("XDG_DATA_DIRS", saved->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_DIRS");
    }
  }

  static void entry(const fs::path& folder, const std::string& identifier, const std::string& text) {
    fs::create_directories(folder);
    std::ofstream(folder / (identifier + ".desktop")) << text;
  }
};

TEST_F(ApplicationDisplayName, NamesOfTheFirstEntryFound) {
  entry(system, "org.example.Editor", "[Desktop Entry]\nName=Editor\nName[zh]=编辑\nName[zh_CN]=编辑器\n");
  entry(system, "org.example.Mail", "[Desktop Entry]\r\nName[de]=Post\r\nName = Mail\r\nName[zh]=邮件\r\n");
  entry(later, "org.example.Plain", "[Desktop Entry]\nName=Plain\n");
  entry(later, "org.example.Mail", "[Desktop Entry]\nName=Later Mail\n");
  entry(system, "org.example.Grouped", "[Desktop Action new]\nName=New Window\n[Desktop Entry]\nType=Application\n");
  entry(user, "org.example.Editor", "[Desktop Entry]\nName=Mine\n");
  struct Case {
    const char* identifier;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"org.example.Editor", "Mine"},      // the user's own entry first
      {"org.example.Mail", "邮件"},         // Name[zh] before Name, the first folder's entry
      {"org.example.Plain", "Plain"},
      {"org.example.Grouped", std::nullopt},  // names of other groups do not count
      {"org.example.Missing", std::nullopt},
      {"../system/applications/org.example.Plain", std::nullopt},
      {"org\\example", std::nullopt},
      {".hidden", std::nullopt},
      {"", std::nullopt},
  };
  entry(system, ".hidden", "[Desktop Entry]\nName=Hidden\n");
  for (const Case& c : cases) EXPECT_EQ(applicationDisplayName(c.identifier), c.name) << c.identifier;
}

}  // namespace
}  // namespace quillix::desktop
