#include "platform/desktop/keyboard_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "testing/temporary_home.h"

namespace quillix::desktop {
namespace {

namespace fs = std::filesystem;

// Folders put on PATH, holding settings programs that append their name and
// arguments to one record, and a folder without them.
class KeyboardSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) saved = path;
    for (const auto* folder : {&first, &second, &empty}) fs::create_directories(*folder);
  }
  void TearDown() override {
    if (saved) ::setenv("PATH", saved->c_str(), 1);
  }

  void program(const fs::path& folder, const std::string& name, bool executable = true) {
    const fs::path file = folder / name;
    std::ofstream(file) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << record.string() << "'\n";
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }
  void path(const std::vector<fs::path>& folders) {
    std::string value;
    for (const auto& folder : folders) value += (value.empty() ? "" : ":") + folder.string();
    ::setenv("PATH", value.c_str(), 1);
  }
  std::string recorded() const {
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool recordHolds(const std::string& text) {
    return dispatch::MainQueue::shared().runUntil([&] { return recorded() == text; }, std::chrono::seconds(30));
  }

  testing::TemporaryHome home;
  std::optional<std::string> saved;
  fs::path record = home.root() / "started.txt";
  fs::path first = home.root() / "first";
  fs::path second = home.root() / "second";
  fs::path empty = home.root() / "empty";
};

TEST_F(KeyboardSettings, StartsTheFirstSettingsProgramFoundWithItsKeyboardPage) {
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> programs;  // 0: first folder, 1: second
    std::string started;
  } cases[] = {
      {"the desktop's control centre", {{1, "gnome-control-center"}}, "gnome-control-center keyboard\n"},
      {"the other desktop's settings", {{0, "systemsettings"}}, "systemsettings kcm_keyboard\n"},
      {"the control centre before the other, wherever it lies",
       {{0, "systemsettings"}, {1, "gnome-control-center"}},
       "gnome-control-center keyboard\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(record);
    for (const auto* folder : {&first, &second}) {
      fs::remove_all(*folder);
      fs::create_directories(*folder);
    }
    for (const auto& [folder, name] : c.programs) program(folder == 0 ? first : second, name);
    path({empty, first, second});
    EXPECT_TRUE(openKeyboardSettings());
    EXPECT_TRUE(recordHolds(c.started)) << recorded();
  }
}

TEST_F(KeyboardSettings, AFileThatCannotRunIsPassedOver) {
  program(first, "gnome-control-center", false);
  program(second, "gnome-control-center");
  path({first, second});
  EXPECT_TRUE(openKeyboardSettings());
  EXPECT_TRUE(recordHolds("gnome-control-center keyboard\n")) << recorded();
}

TEST_F(KeyboardSettings, WithoutAnyProgramNothingStartsAndNoChildIsLeft) {
  // An empty entry would mean the current folder: a program there is never run.
  program(first, "gnome-control-center");
  const fs::path before = fs::current_path();
  fs::current_path(first);
  for (const char* value : {"", ":", "/nonexistent-folder"}) {
    SCOPED_TRACE(value);
    ::setenv("PATH", value, 1);
    EXPECT_FALSE(openKeyboardSettings());
  }
  ::unsetenv("PATH");
  EXPECT_FALSE(openKeyboardSettings());
  fs::current_path(before);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(fs::exists(record));
}

}  // namespace
}  // namespace quillix::desktop
