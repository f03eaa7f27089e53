#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "runtime/rime_api_source.h"
#include "testing/temporary_home.h"

namespace quillix::bridge {
namespace {

// What the bridge handed librime, captured by a table that stands in for
// librime's own and answers without touching any data.
struct Recorded {
  int setups = 0;
  int initializations = 0;
  int maintenances = 0;
  int joins = 0;
  int finalizations = 0;
  std::string shared, user, prebuilt, staging, distribution, code_name, version, app_name, log_dir;
  bool prebuilt_null = true;
  bool staging_null = true;
  bool modules_null = false;
  int min_log_level = -1;
  int data_size = 0;
  // The folders of the last initialisation.
  std::string initialized_shared, initialized_user, initialized_prebuilt;
};
Recorded recorded;

std::string copy(const char* text) { return text != nullptr ? text : ""; }

void recordSetup(RimeTraits* t) {
  ++recorded.setups;
  recorded.data_size = t->data_size;
  recorded.shared = copy(t->shared_data_dir);
  recorded.user = copy(t->user_data_dir);
  recorded.distribution = copy(t->distribution_name);
  recorded.code_name = copy(t->distribution_code_name);
  recorded.version = copy(t->distribution_version);
  recorded.app_name = copy(t->app_name);
  recorded.modules_null = t->modules == nullptr;
  recorded.min_log_level = t->min_log_level;
  recorded.log_dir = copy(t->log_dir);
  recorded.prebuilt_null = t->prebuilt_data_dir == nullptr;
  recorded.staging_null = t->staging_dir == nullptr;
  recorded.prebuilt = copy(t->prebuilt_data_dir);
  recorded.staging = copy(t->staging_dir);
}

RimeApi* recordingApi() {
  static RimeApi table = [] {
    RimeApi t = *rime_get_api();
    t.setup = recordSetup;
    t.initialize = [](RimeTraits* traits) {
      ++recorded.initializations;
      recorded.initialized_shared = copy(traits->shared_data_dir);
      recorded.initialized_user = copy(traits->user_data_dir);
      recorded.initialized_prebuilt = copy(traits->prebuilt_data_dir);
    };
    t.start_maintenance = [](Bool full_check) -> Bool {
      if (full_check) ++recorded.maintenances;
      return True;
    };
    t.join_maintenance_thread = [] { ++recorded.joins; };
    t.finalize = [] { ++recorded.finalizations; };
    t.create_session = []() -> RimeSessionId { return 41; };
    t.select_schema = [](RimeSessionId, const char*) -> Bool { return True; };
    t.destroy_session = [](RimeSessionId) -> Bool { return True; };
    t.get_input = [](RimeSessionId) -> const char* { return ""; };
    t.get_context = [](RimeSessionId, RimeContext*) -> Bool { return False; };
    return t;
  }();
  return &table;
}

class BridgeRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    recorded = {};
    setRimeApiSource(recordingApi);
    shared_ = (home_.root() / "shared").string();
    user_ = (home_.root() / "user").string();
    placeCompiledSchema(shared_ + "/build");
  }
  // The three files librime needs of the default schema, only their heads.
  static void placeCompiledSchema(const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/quillix_pinyin.schema.yaml") << "schema: {}\n";
    std::ofstream(folder + "/quillix_pinyin.table.bin") << "Rime::Table/4.0";
    std::ofstream(folder + "/quillix_pinyin.prism.bin") << "Rime::Prism/3.0";
  }
  void TearDown() override {
    qx_finalize();
    setRimeApiSource(nullptr);
  }

  quillix::testing::TemporaryHome home_;
  std::string shared_;
  std::string user_;
};

TEST_F(BridgeRuntime, PrebuiltSetUpHandsLibrimeTheBundleFoldersAndRunsNoMaintenance) {
  ASSERT_TRUE(qx_initialize(shared_.c_str(), user_.c_str(), 0));
  EXPECT_EQ(recorded.setups, 1);
  EXPECT_EQ(recorded.initializations, 1);
  EXPECT_EQ(recorded.maintenances, 0);
  EXPECT_EQ(recorded.joins, 0);
  EXPECT_EQ(recorded.data_size, static_cast<int>(sizeof(RimeTraits) - sizeof(int)));
  EXPECT_EQ(recorded.shared, shared_);
  EXPECT_EQ(recorded.user, user_);
  EXPECT_EQ(recorded.prebuilt, shared_ + "/build");
  EXPECT_EQ(recorded.staging, user_ + "/ManagedPrebuilt-v1");
  EXPECT_EQ(recorded.distribution, "Quillix");
  EXPECT_EQ(recorded.code_name, "quillix");
  EXPECT_EQ(recorded.version, "0.2.0");
  EXPECT_EQ(recorded.app_name, "rime.quillix");
  EXPECT_TRUE(recorded.modules_null);
  EXPECT_EQ(recorded.min_log_level, 3);
  EXPECT_EQ(recorded.log_dir, "");
}

TEST_F(BridgeRuntime, FullDeployGivesNoPrebuiltFoldersAndWaitsForMaintenance) {
  ASSERT_TRUE(qx_initialize(shared_.c_str(), user_.c_str(), 1));
  EXPECT_TRUE(recorded.prebuilt_null);
  EXPECT_TRUE(recorded.staging_null);
  EXPECT_EQ(recorded.maintenances, 1);
  EXPECT_EQ(recorded.joins, 1);
}

TEST_F(BridgeRuntime, NullOrEmptyFoldersAreRefusedAndLeaveTheBridgeUninitialised) {
  EXPECT_FALSE(qx_initialize(nullptr, user_.c_str(), 0));
  EXPECT_FALSE(qx_initialize(shared_.c_str(), nullptr, 0));
  EXPECT_FALSE(qx_initialize("", user_.c_str(), 0));
  EXPECT_FALSE(qx_initialize(shared_.c_str(), "", 0));
  EXPECT_EQ(recorded.setups, 0);
  EXPECT_EQ(qx_create_session(), 0u);
}

// Sessions of a set-up without the compiled schema would open and type
// nothing: the set-up fails instead and leaves the bridge down, until a
// folder that holds the schema is given.
TEST_F(BridgeRuntime, SetUpWithoutTheCompiledSchemaFails) {
  const std::string empty = (home_.root() / "empty").string();
  std::filesystem::create_directories(empty);
  EXPECT_FALSE(qx_initialize(empty.c_str(), user_.c_str(), 0));
  EXPECT_FALSE(qx_initialize(empty.c_str(), user_.c_str(), 1));
  EXPECT_EQ(qx_create_session(), 0u);
  EXPECT_TRUE(state().shared_path.empty());
  // A table that is not librime's is no table.
  placeCompiledSchema(empty + "/build");
  std::ofstream(empty + "/build/quillix_pinyin.table.bin") << "not a table";
  EXPECT_FALSE(qx_initialize(empty.c_str(), user_.c_str(), 0));
  // Compiled by a full deployment into the user's folder, or staged there.
  EXPECT_FALSE(qx_initialize(empty.c_str(), user_.c_str(), 1));
  placeCompiledSchema(user_ + "/build");
  EXPECT_TRUE(qx_initialize(empty.c_str(), user_.c_str(), 1));
  qx_finalize();
  placeCompiledSchema(user_ + "/ManagedPrebuilt-v1");
  EXPECT_TRUE(qx_initialize(empty.c_str(), user_.c_str(), 0));
}

TEST_F(BridgeRuntime, SecondSetUpAnswersFromTheFirstWithoutCallingLibrime) {
  ASSERT_TRUE(qx_initialize(shared_.c_str(), user_.c_str(), 0));
  EXPECT_TRUE(qx_initialize(shared_.c_str(), user_.c_str(), 1));
  const std::string other = user_ + "-other";
  EXPECT_FALSE(qx_initialize(shared_.c_str(), other.c_str(), 0));
  EXPECT_FALSE(qx_initialize((shared_ + "/").c_str(), user_.c_str(), 0));
  EXPECT_EQ(recorded.setups, 1);
  EXPECT_EQ(recorded.maintenances, 0);
  EXPECT_EQ(state().user_path, user_);
}

TEST_F(BridgeRuntime, ExactProbeIsAvailableOnlyWhenItsSchemaExistsAtSetUp) {
  ASSERT_TRUE(qx_initialize(shared_.c_str(), user_.c_str(), 0));
  EXPECT_FALSE(state().exact_probe_available);
  std::filesystem::create_directories(shared_ + "/build");
  std::ofstream(shared_ + "/build/quillix_pinyin_exact.schema.yaml") << "schema: {}\n";
  qx_finalize();
  ASSERT_TRUE(qx_initialize(shared_.c_str(), user_.c_str(), 0));
  EXPECT_TRUE(state().exact_probe_available);
}

TEST_F(BridgeRuntime, FinalizeShutsLibrimeDownOnlyWhenItWasSetUp) {
  qx_finalize();
  EXPECT_EQ(recorded.finalizations, 0);
  ASSERT_TRUE(qx_initialize(shared_.c_str(), user_.c_str(), 0));
  qx_finalize();
  EXPECT_EQ(recorded.finalizations, 1);
  EXPECT_TRUE(state().shared_path.empty());
  const std::string nextShared = shared_ + "-next";
  const std::string nextUser = user_ + "-next";
  placeCompiledSchema(nextShared + "/build");
  EXPECT_TRUE(qx_initialize(nextShared.c_str(), nextUser.c_str(), 0));
  EXPECT_EQ(recorded.initializations, 2);
  // librime's logging starts once per process; the new folders reach it
  // through the initialisation.
  EXPECT_EQ(recorded.setups, 1);
  EXPECT_EQ(recorded.initialized_shared, nextShared);
  EXPECT_EQ(recorded.initialized_user, nextUser);
  EXPECT_EQ(recorded.initialized_prebuilt, nextShared + "/build");
  EXPECT_EQ(state().user_path, nextUser);
}

struct ProfileCase {
  const char* name;
  int version;
  int expected;
};

class CapacityProfileSelection : public BridgeRuntime, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(CapacityProfileSelection, AcceptsOnlyTheBuiltInProfilesWithTheirVersions) {
  const auto& c = GetParam();
  EXPECT_EQ(qx_set_learning_capacity_profile(c.name, c.version), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CapacityProfileSelection,
                         ::testing::Values(ProfileCase{"expanded-10000", 2, 1}, ProfileCase{"legacy-5000", 1, 1},
                                           ProfileCase{"expanded-10000", 1, 0}, ProfileCase{"legacy-5000", 2, 0},
                                           ProfileCase{"legacy-5000 ", 1, 0}, ProfileCase{"", 1, 0},
                                           ProfileCase{nullptr, 1, 0}));

TEST_F(BridgeRuntime, RefusedProfileLeavesTheOneInForce) {
  ASSERT_EQ(qx_set_learning_capacity_profile("expanded-10000", 2), 1);
  EXPECT_EQ(qx_set_learning_capacity_profile("expanded-10000", 1), 0);
  EXPECT_EQ(state().learning_profile, &learning_capacity::Definitions::expanded_10000);
}

TEST_F(BridgeRuntime, ProfileChangeIsRefusedWhileASessionIsOpen) {
  ASSERT_TRUE(qx_initialize(shared_.c_str(), user_.c_str(), 0));
  const auto session = qx_create_session();
  ASSERT_NE(session, 0u);
  EXPECT_EQ(qx_set_learning_capacity_profile("expanded-10000", 2), -2);
  EXPECT_EQ(qx_set_learning_capacity_profile("legacy-5000", 1), 1);
  EXPECT_EQ(state().learning_profile, &learning_capacity::Definitions::legacy_5000);
  qx_destroy_session(session);
  EXPECT_EQ(qx_set_learning_capacity_profile("expanded-10000", 2), 1);
}

TEST_F(BridgeRuntime, FinalizeForgetsSessionsLearningAndTheProfile) {
  ASSERT_TRUE(qx_initialize(shared_.c_str(), user_.c_str(), 0));
  ASSERT_EQ(qx_set_learning_capacity_profile("expanded-10000", 2), 1);
  ASSERT_NE(qx_create_session(), 0u);
  state().preferences.set({"nihao", "你好"}, 5);
  state().pinned_words.insert({"nihao", "你好"});
  qx_finalize();
  EXPECT_EQ(qx_active_session_count(), 0u);
  EXPECT_TRUE(state().preferences.empty());
  EXPECT_TRUE(state().pinned_words.empty());
  EXPECT_EQ(state().learning_profile, &learning_capacity::Definitions::legacy_5000);
}

}  // namespace
}  // namespace quillix::bridge
