#include "app/entry/registration_mode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/paths/paths.h"
#include "testing/temporary_home.h"

namespace quillix::entry {
namespace {

namespace fs = std::filesystem;

struct FakeSources final : tis::InputSources {
  std::int32_t registerStatus = 0;
  std::vector<tis::InputSource> sources;
  std::vector<std::optional<std::string>> enabled;
  std::optional<std::string> current;
  std::optional<std::string> currentAfterRegistering;
  int registered = 0;

  std::int32_t registerBundle(const fs::path&) override {
    ++registered;
    if (currentAfterRegistering) current = currentAfterRegistering;
    return registerStatus;
  }
  std::vector<tis::InputSource> sourcesOf(const std::string&) override { return sources; }
  std::int32_t enable(const tis::InputSource& source) override {
    enabled.push_back(source.identifier);
    return source.identifier ? 0 : -50;
  }
  std::optional<std::string> currentKeyboardSource() override { return current; }
};

fs::path makeBundle(const fs::path& at, const std::string& identifier) {
  fs::create_directories(at / "Contents");
  std::ofstream(at / "Contents" / "Info.plist")
      << "<?xml version=\"1.0\"?><plist><dict><key>CFBundleIdentifier</key><string>" << identifier
      << "</string></dict></plist>";
  return at;
}

class RegistrationMode : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  FakeSources sources;
  std::ostringstream out;
  std::ostringstream err;
  fs::path installed = makeBundle(paths::inputMethodsFolder() / "Quillix.app", QUILLIX_APP_ID_PREFIX ".inputmethod.Quillix");
};

TEST_F(RegistrationMode, AnotherBundleRegistersNothingAndSaysWhy) {
  const std::string expected = installed.string();
  const fs::path elsewhere = home.root() / "build" / "Quillix.app";
  const struct {
    const char* name;
    std::optional<fs::path> bundle;
    std::string reason;
  } cases[] = {
      {"no bundle", std::nullopt,
       "Quillix: this program is not inside a Quillix.app bundle; register the bundle at " + expected + ".\n"},
      {"another identifier", makeBundle(paths::inputMethodsFolder() / "Other" / "Quillix.app", "org.example.other"),
       "Quillix: the bundle at " + (paths::inputMethodsFolder() / "Other" / "Quillix.app").string() +
           " is not Quillix's: its identifier is not " QUILLIX_APP_ID_PREFIX ".inputmethod.Quillix.\n"},
      {"another place", makeBundle(elsewhere, QUILLIX_APP_ID_PREFIX ".inputmethod.Quillix"),
       "Quillix: only the bundle at " + expected + " registers, and this one is at " + elsewhere.string() +
           ". Copy the bundle there and run its Contents/MacOS/quillix --register-own-input-source.\n"},
      {"the same place by another path", paths::inputMethodsFolder() / "." / "Quillix.app",
       "Quillix: only the bundle at " + expected + " registers, and this one is at " +
           (paths::inputMethodsFolder() / "." / "Quillix.app").string() +
           ". Copy the bundle there and run its Contents/MacOS/quillix --register-own-input-source.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    err.str("");
    EXPECT_EQ(runRegistration(c.bundle, sources, out, err), 2);
    EXPECT_EQ(err.str(), c.reason);
  }
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(sources.registered, 0);
}

TEST_F(RegistrationMode, TheReportListsEverySourceAndTheStatusFollowsRegistration) {
  sources.sources = {{"Quillix_1_Connection"}, {std::nullopt}};
  sources.registerStatus = -13;
  EXPECT_EQ(runRegistration(installed, sources, out, err), 1);
  EXPECT_EQ(out.str(),
            "{\"defaultPreserved\":true,\"registerStatus\":-13,\"sources\":[{\"enableStatus\":0,\"id\":"
            "\"Quillix_1_Connection\"},{\"enableStatus\":-50,\"id\":\"unknown\"}]}\n");
  // A source without an identifier is still enabled.
  EXPECT_EQ(sources.enabled.size(), 2u);
  EXPECT_EQ(err.str(), "");
}

TEST_F(RegistrationMode, ARegistrationThatListsNoSourceFailsAndSaysWhatToDo) {
  sources.current = "xkb:us::eng";
  sources.currentAfterRegistering = "Quillix_1_Connection";
  EXPECT_EQ(runRegistration(installed, sources, out, err), 1);
  EXPECT_EQ(out.str(), "{\"defaultPreserved\":false,\"registerStatus\":0,\"sources\":[]}\n");
  EXPECT_NE(err.str().find("IBus lists no engine of this bundle"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("`ibus write-cache`"), std::string::npos) << err.str();
}

TEST_F(RegistrationMode, ListedSourcesAndASuccessfulRegistrationSucceedQuietly) {
  sources.sources = {{"Quillix_1_Connection"}};
  EXPECT_EQ(runRegistration(installed, sources, out, err), 0);
  EXPECT_EQ(out.str(),
            "{\"defaultPreserved\":true,\"registerStatus\":0,\"sources\":[{\"enableStatus\":0,\"id\":"
            "\"Quillix_1_Connection\"}]}\n");
  EXPECT_EQ(err.str(), "");
}

TEST(CurrentHash, HashesTheIdentifierOrUnknown) {
  FakeSources sources;
  // SHA-256 of "unknown" and of "abc".
  EXPECT_EQ(currentHash(sources), "b23a6a8439c0dde5515893e7c90c1e3233b8616e634470f20dc4928bcf3609bc");
  sources.current = "abc";
  EXPECT_EQ(currentHash(sources), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace quillix::entry
