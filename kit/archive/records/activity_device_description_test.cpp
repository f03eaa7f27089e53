#include "kit/archive/records/activity_device_description.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <future>
#include <vector>

#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::placeFile;

TEST(ActivityDeviceDescription, TheModelIsTheProductNameElseTheMachineElseUnavailable) {
  struct Case {
    std::optional<std::string> machine;
    std::optional<std::string> model;
    const char* expected;
  };
  const Case cases[] = {
      {"x86_64", "ThinkPad X1", "ThinkPad X1"},
      {"x86_64", std::nullopt, "x86_64"},
      {std::nullopt, "ThinkPad X1", "ThinkPad X1"},
      {std::nullopt, std::nullopt, "unavailable"},
  };
  for (const auto& c : cases) {
    const auto fields = ActivityDeviceDescription::fieldsFrom({c.machine, c.model, "Debian (Linux 6.1)"});
    const ActivityJSONValue::Object expected = {
        {"platform", "macos"}, {"brand", "Apple"},           {"device_type", "computer"},
        {"model", c.expected}, {"os_version", "Debian (Linux 6.1)"},
    };
    EXPECT_EQ(fields, expected) << c.expected;
  }
}

TEST(ActivityDeviceDescription, SourcesComeFromTheFirmwareAndTheSystemRelease) {
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  const std::string kernel = system.release;
  struct Case {
    const char* name;
    std::optional<std::string> productName;
    std::optional<std::string> etcRelease;
    std::optional<std::string> libRelease;
    std::optional<std::string> model;
    std::string osVersion;
  };
  const Case cases[] = {
      {"both files", "ThinkPad X1\n", "ID=debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", std::nullopt,
       "ThinkPad X1", "Debian GNU/Linux 12 (bookworm) (Linux " + kernel + ")"},
      {"only the first line", "Box\nsecond\n", "PRETTY_NAME='Arch \\\"Linux\\\"'", std::nullopt, "Box",
       "Arch \"Linux\" (Linux " + kernel + ")"},
      {"release in /usr/lib", std::string(255, 'm') + "\n", std::nullopt, "PRETTY_NAME=Fedora\n",
       std::string(255, 'm'), "Fedora (Linux " + kernel + ")"},
      {"a release without a pretty name", std::nullopt, "NAME=Other\n", "PRETTY_NAME=Unused\n", std::nullopt,
       "Linux (Linux " + kernel + ")"},
      {"no files", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Linux " + kernel},
      {"name too long", std::string(256, 'm') + "\n", std::nullopt, std::nullopt, std::nullopt, "Linux " + kernel},
      {"empty name", "\n", std::nullopt, std::nullopt, std::nullopt, "Linux " + kernel},
      {"name not UTF-8", "Box\xff\n", std::nullopt, std::nullopt, std::nullopt, "Linux " + kernel},
  };
  for (const auto& c : cases) {
    testing::TemporaryHome home;
    const auto root = home.root() / "root";
    if (c.productName) placeFile(root / "sys/class/dmi/id/product_name", *c.productName);
    if (c.etcRelease) placeFile(root / "etc/os-release", *c.etcRelease);
    if (c.libRelease) placeFile(root / "usr/lib/os-release", *c.libRelease);
    const auto sources = readDeviceDescriptionSources(root);
    EXPECT_EQ(sources.model, c.model) << c.name;
    EXPECT_EQ(sources.osVersion, c.osVersion) << c.name;
    EXPECT_EQ(sources.machine, std::string(system.machine)) << c.name;
  }
}

TEST(ActivityDeviceDescription, ThreadsRacingForTheFieldsShareOneMap) {
  std::vector<std::future<const ActivityJSONValue::Object*>> racers;
  for (int i = 0; i < 8; ++i) {
    racers.push_back(std::async(std::launch::async, [] { return &ActivityDeviceDescription::fields(); }));
  }
  const auto* first = &ActivityDeviceDescription::fields();
  for (auto& racer : racers) EXPECT_EQ(racer.get(), first);
  EXPECT_EQ(first->at("platform"), "macos");
  EXPECT_EQ(first->size(), 5u);
}

}  // namespace
}  // namespace quillix
