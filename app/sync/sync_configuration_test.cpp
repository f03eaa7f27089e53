#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/sync/sync_configuration.h"
#include "app/sync/sync_configuration_file.h"
#include "platform/defaults/defaults.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "platform/url/url_error.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/pairing_error.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/json_shapes.h"
#include "testing/read_alike.h"
#include "testing/temporary_home.h"

namespace quillix::sync {
namespace {

using defaults::Defaults;

class SyncConfigurationTest : public ::testing::Test {
 protected:
  std::string stored() const { return textOf(files::read(file, kConfigurationByteLimit + 1)); }
  void store(const std::string& text) const { files::writeAtomically(file, bytesOf(text)); }
  void save(const SyncConfiguration& configuration) { saveConfiguration(configuration, file, appGroup); }

  testing::TemporaryHome home;
  std::filesystem::path file = home.root() / kConfigurationFileName;
  Defaults appGroup = Defaults::appGroup();
};

// A link in place of the file is never read through: the load sets the
// link itself aside and starts as without a file, and saving works again.
TEST_F(SyncConfigurationTest, ALinkInPlaceOfTheFileIsSetAsideAndLoadsAsNoFile) {
  const std::filesystem::path elsewhere = home.root() / "elsewhere.json";
  files::writeAtomically(elsewhere, bytesOf(R"({"clipboard":true,"learning":true})"));
  std::filesystem::create_symlink(elsewhere, file);
  const SyncConfiguration loaded = loadConfiguration(file);
  EXPECT_FALSE(loaded.learning || loaded.clipboard || loaded.group);
  save(loaded);
  EXPECT_EQ(stored(), R"({"clipboard":false,"learning":false})");
  EXPECT_EQ(std::filesystem::read_symlink(file.string() + ".link"), elsewhere);
  EXPECT_EQ(textOf(files::read(elsewhere, 64)), R"({"clipboard":true,"learning":true})");
}

TEST_F(SyncConfigurationTest, WithoutAFileTheDefaultIsSavedAsTheTwoConsentsAlone) {
  const SyncConfiguration loaded = loadConfiguration(file);
  EXPECT_FALSE(loaded.learning || loaded.clipboard || loaded.group || loaded.endpoint);
  save(loaded);
  EXPECT_EQ(stored(), R"({"clipboard":false,"learning":false})");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SyncConfigurationTest, StoredFilesLoadAndAreWrittenBackInTheirOwnForm) {
  struct Case {
    const char* name;
    std::string file;
    std::string savedAgain;
  };
  const std::vector<Case> cases = {
      {"nulls and unknown keys", R"({"clipboard":true,"learning":false,"x":1,"group":null,"y":[[{"z":{}}]]})",
       R"({"clipboard":true,"learning":false})"},
      {"lower-case UUID", R"({"clipboard":false,"learning":true,"group":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"})",
       R"({"clipboard":false,"group":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","learning":true})"},
      {"scalars, digest and peers",
       R"({"clipboard":false,"learning":false,"endpoint":"https://relay.example/base","idleDays":30,)"
       R"("lastLearningDigest":"AAEC","ticketEpoch":18446744073709551615,"departed":"removed",)"
       R"("recencyPeerEvents":{"p":"e"}})",
       R"({"clipboard":false,"departed":"removed","endpoint":"https://relay.example/base","idleDays":30,)"
       R"("lastLearningDigest":"AAEC","learning":false,"recencyPeerEvents":{"p":"e"},)"
       R"("ticketEpoch":18446744073709551615})"},
      {"a nested ticket", R"({"clipboard":false,"learning":false,"ticket":)"
       R"({"code":"123456","expiresAt":5,"ticket":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"}})",
       R"({"clipboard":false,"learning":false,"ticket":)"
       R"({"code":"123456","expiresAt":5,"ticket":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.file);
    save(loadConfiguration(file));
    EXPECT_EQ(stored(), c.savedAgain);
  }
}

// The stored form is read for the members the configuration reads, down into
// its records: changed in every way, it reads or fails as the whole tree.
TEST(SyncConfiguration, ReadsTheStoredFormAsTheWholeTree) {
  SyncConfiguration configuration;
  configuration.learning = true;
  configuration.group = encoding::Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
  configuration.request = PairRequest::create(testing::fixedIdentity(2, 2), 1'700'000'000);
  configuration.recencyPeerEvents = std::map<std::string, std::string>{{"p", "e"}};
  testing::expectReadsAsTheTree<SyncConfiguration, UrlError, MembershipError, PairingError>(
      configuration.toJson(), SyncConfiguration::decode);
}

TEST_F(SyncConfigurationTest, OneBadValueFailsTheWholeLoad) {
  using Check = std::function<void(const std::function<void()>&)>;
  auto failsWith = [](auto expected) -> Check {
    return [expected](const std::function<void()>& load) { EXPECT_FAILURE(load(), expected); };
  };
  struct Case {
    const char* name;
    std::string file;
    Check check;
  };
  const std::string both = R"("clipboard":false,"learning":false)";
  const std::vector<Case> cases = {
      {"not JSON", "{", failsWith(json::JsonError::malformed)},
      {"not an object", "[]", failsWith(json::JsonError::wrongType)},
      {"a string", "\"" + std::string(1 << 20, 'x') + "\"", failsWith(json::JsonError::wrongType)},
      {"null", "null", failsWith(json::JsonError::nullValue)},
      // Refused for what the whole text holds, also where nothing reads it.
      {"an unknown member too large as a tree", "{" + both + ",\"x\":" + testing::tinyValues(1 << 20) + "}",
       failsWith(json::JsonError::malformed)},
      {"an unknown member naming a key twice", "{" + both + R"(,"x":{"a":1,"a":2}})",
       failsWith(json::JsonError::malformed)},
      {"a syntax fault after the members read", "{" + both + R"(,"x":[1,]})", failsWith(json::JsonError::malformed)},
      {"no learning", R"({"clipboard":false})", failsWith(json::JsonError::missingKey)},
      {"null clipboard", R"({"clipboard":null,"learning":false})", failsWith(json::JsonError::nullValue)},
      {"wrong type", "{" + both + R"(,"idleDays":"30"})", failsWith(json::JsonError::wrongType)},
      {"negative time", "{" + both + R"(,"lastActivity":-1})", failsWith(json::JsonError::invalidValue)},
      {"bad UUID", "{" + both + R"(,"group":"not-a-uuid"})", failsWith(json::JsonError::invalidValue)},
      {"bad Base64", "{" + both + R"(,"lastRecencyDigest":"!!"})", failsWith(json::JsonError::invalidValue)},
      {"bad URL", "{" + both + R"(,"endpoint":"https://a b"})", failsWith(UrlError::malformed)},
      {"relative URL", "{" + both + R"(,"pendingQuickURL":"pair/here"})", failsWith(UrlError::malformed)},
      {"peer event not text", "{" + both + R"(,"recencyPeerEvents":{"p":1}})", failsWith(json::JsonError::wrongType)},
      {"nested record", "{" + both + R"(,"ticket":{"code":"1"}})", failsWith(json::JsonError::missingKey)},
      {"one byte over the limit", std::string(kConfigurationByteLimit + 1, ' '), failsWith(files::FileError::oversized)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.file);
    c.check([&] { loadConfiguration(file); });
  }
}

// ---- The mirror into the app group ---------------------------------------

struct MirrorCase {
  const char* name;
  std::function<void(SyncConfiguration&)> configure;
  std::vector<std::pair<std::string, defaults::DefaultsValue>> before;
  // Expected afterwards; nothing means the key is absent.
  std::vector<std::pair<std::string, std::optional<defaults::DefaultsValue>>> after;
};

const encoding::Uuid kGroup = encoding::Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");

std::vector<std::pair<std::string, defaults::DefaultsValue>> automaticState(const std::string& generation) {
  return {{"automatic-clipboard-consent-generation", generation},
          {"automatic-clipboard-scope", "scope"},
          {"automatic-clipboard-device", "device"},
          {"automatic-clipboard-receive-ready", true},
          {"automatic-clipboard-outgoing-pending", true}};
}

TEST_F(SyncConfigurationTest, SavingMirrorsTheSharingSwitchesIntoTheAppGroup) {
  const std::vector<MirrorCase> cases = {
      {"cloud learning needs learning",
       [](SyncConfiguration& c) { c.cloudMigrationRequested = true; },
       {},
       {{"learning-sharing-enabled", false}, {"cloud-learning-enabled", false}}},
      {"cloud learning with learning",
       [](SyncConfiguration& c) {
         c.learning = true;
         c.cloudMigrationRequested = true;
       },
       {},
       {{"learning-sharing-enabled", true}, {"cloud-learning-enabled", true}}},
      {"automatic exchange needs clipboard",
       [](SyncConfiguration& c) {
         c.automaticClipboard = true;
         c.automaticClipboardGeneration = "G1";
       },
       automaticState("G1"),
       {{"clipboard-sharing-enabled", false},
        {"automatic-clipboard-enabled", false},
        {"automatic-clipboard-scope", std::nullopt},
        {"automatic-clipboard-device", std::nullopt},
        {"automatic-clipboard-receive-ready", false},
        {"automatic-clipboard-outgoing-pending", false}}},
      {"a new generation while the exchange stays on",
       [](SyncConfiguration& c) {
         c.clipboard = true;
         c.automaticClipboard = true;
         c.automaticClipboardGeneration = "G2";
       },
       automaticState("G1"),
       {{"automatic-clipboard-enabled", true},
        {"automatic-clipboard-consent-generation", "G2"},
        {"automatic-clipboard-scope", std::nullopt},
        {"automatic-clipboard-device", std::nullopt},
        {"automatic-clipboard-receive-ready", false},
        {"automatic-clipboard-outgoing-pending", true}}},
      {"the same generation touches nothing",
       [](SyncConfiguration& c) {
         c.clipboard = true;
         c.automaticClipboard = true;
         c.automaticClipboardGeneration = "G1";
       },
       automaticState("G1"),
       {{"automatic-clipboard-consent-generation", "G1"},
        {"automatic-clipboard-scope", "scope"},
        {"automatic-clipboard-device", "device"},
        {"automatic-clipboard-receive-ready", true},
        {"automatic-clipboard-outgoing-pending", true}}},
      {"no generation removes the stored one",
       [](SyncConfiguration& c) { c.clipboard = true;
         c.automaticClipboard = true; },
       automaticState("G1"),
       {{"automatic-clipboard-consent-generation", std::nullopt}, {"automatic-clipboard-scope", std::nullopt}}},
      {"clipboard and group name the group",
       [](SyncConfiguration& c) {
         c.clipboard = true;
         c.group = kGroup;
       },
       {},
       {{"clipboard-group-id", kGroup.text()}}},
      {"clipboard without a group",
       [](SyncConfiguration& c) { c.clipboard = true; },
       {{"clipboard-group-id", "old"}},
       {{"clipboard-group-id", std::nullopt}}},
      {"a group without clipboard",
       [](SyncConfiguration& c) { c.group = kGroup; },
       {{"clipboard-group-id", "old"}},
       {{"clipboard-group-id", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(appGroup.file());
    for (const auto& [key, value] : c.before) appGroup.set(key, value);
    SyncConfiguration configuration;
    c.configure(configuration);
    save(configuration);
    for (const auto& [key, value] : c.after) {
      SCOPED_TRACE(key);
      EXPECT_EQ(appGroup.object(key), value);
    }
  }
}

TEST_F(SyncConfigurationTest, AFailedWriteLeavesTheFileAndTheAppGroupAsTheyWere) {
  SyncConfiguration before;
  before.learning = true;
  save(before);
  const std::string file = stored();
  const auto keys = textOf(files::read(appGroup.file(), 1 << 20));
  testing::ChildProcess child([&](testing::Channel&) {
    // The file system refuses to grow any file: the write fails, not the process.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit tiny{8, 8};
    if (::setrlimit(RLIMIT_FSIZE, &tiny) != 0) return 2;
    SyncConfiguration after;
    after.clipboard = true;
    after.group = kGroup;
    try {
      save(after);
    } catch (const Failure<files::FileError>&) {
      return 0;
    }
    return 3;
  });
  ASSERT_EQ(child.wait(), 0);
  EXPECT_EQ(stored(), file);
  EXPECT_EQ(textOf(files::read(appGroup.file(), 1 << 20)), keys);
}

// The file and its mirror are saved all or nothing: a mirror that fails
// leaves the file as it was, or absent when there was none.
TEST_F(SyncConfigurationTest, AnAppGroupThatCannotBeWrittenLeavesTheFileAsItWas) {
  files::writeAtomically(home.root() / "not-a-folder", bytesOf("x"));
  Defaults unwritable(home.root() / "not-a-folder" / "group.json");
  SyncConfiguration refused;
  refused.learning = true;
  refused.clipboard = true;

  EXPECT_FAILURE(saveConfiguration(refused, file, unwritable), files::FileError::notRegularFile);
  EXPECT_FALSE(std::filesystem::exists(file));

  SyncConfiguration earlier;
  earlier.clipboard = true;
  save(earlier);
  const std::string saved = stored();
  EXPECT_FAILURE(saveConfiguration(refused, file, unwritable), files::FileError::notRegularFile);
  EXPECT_EQ(stored(), saved);
  EXPECT_FALSE(loadConfiguration(file).learning);
}

}  // namespace
}  // namespace quillix::sync
