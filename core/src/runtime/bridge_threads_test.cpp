#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "testing/core/bridge_test_support.h"

namespace quillix::bridge {
namespace {

// The bridge functions documented as callable from any thread, run on other
// threads while the bridge's lock holder works; the thread sanitizer
// configuration runs these.
class BridgeThreads : public testing::BridgeTest {
 protected:
  // Runs `body` on `count` threads until `work` returns on this one.
  template <typename Body, typename Work>
  static void alongside(int count, Body body, Work work) {
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&] {
        while (!done.load()) body();
      });
    }
    work();
    done = true;
    for (std::thread& thread : threads) thread.join();
  }
};

TEST_F(BridgeThreads, TheFilterAnswersEveryThreadAlikeWhileSessionsType) {
  struct Case {
    const char* text;
    const char* reading;
    int allowed;
    int readingAllowed;
  };
  const std::vector<Case> cases = {{"ok后", "hou", 1, 1}, {"ok後", "hou", 0, 0}, {"乾", "gan", 1, 0},
                                   {"乾", "qian", 1, 1},  {"\xC0\x80", "x", 0, 0}};
  std::atomic<int> disagreements{0};
  alongside(
      4,
      [&] {
        for (const Case& c : cases) {
          if (qx_candidate_text_allowed(c.text) != c.allowed) disagreements++;
          if (qx_candidate_reading_allowed(c.text, c.reading) != c.readingAllowed) disagreements++;
        }
      },
      [&] {
        for (int i = 0; i < 20; ++i) {
          type("nihao");
          EXPECT_GT(qx_candidate_count(session_), 0u);
          qx_clear(session_);
        }
      });
  EXPECT_EQ(disagreements.load(), 0);
}

TEST_F(BridgeThreads, TheEngineVersionIsReadWhileTheBridgeStopsAndStarts) {
  const std::string version = api().get_version();
  std::atomic<int> others{0};
  alongside(
      2,
      [&] {
        const std::string read = qx_engine_version();
        if (read != version && read != "not-initialized") others++;
      },
      [&] {
        const auto user = home() / "rime";
        for (int i = 0; i < 3; ++i) {
          qx_finalize();
          ASSERT_TRUE(qx_initialize(shared_.c_str(), user.c_str(), 0));
        }
      });
  EXPECT_EQ(others.load(), 0);
}

TEST_F(BridgeThreads, RepairRowsLoadWhileTheirResourcesAreRebuilt) {
  type("nihoa");
  // Another spelling of the same folder builds the resources anew each time.
  // The builds are counted, not spun: a builder that never lets go of the
  // resources' gate starves the rows' own preparation on a slow host.
  const std::string folders[] = {shared_.string() + "/", shared_.string()};
  std::atomic<bool> building{true};
  std::thread builder([&] {
    for (const std::string& folder : {folders[0], folders[1], folders[0], folders[1]}) {
      qx_prepare_repair_resources(folder.c_str());
    }
    building = false;
  });
  // While the other spelling is published the rows may find none; never others.
  int loads = 0;
  while (building.load() || loads < 20) {
    if (qx_load_repair_candidates(session_, 8) > 0) {
      EXPECT_STREQ(qx_repair_candidate_text(session_, 0), "你好");
    }
    ++loads;
  }
  builder.join();
  ASSERT_GT(qx_load_repair_candidates(session_, 8), 0u);
  EXPECT_STREQ(qx_repair_candidate_text(session_, 0), "你好");
}

}  // namespace
}  // namespace quillix::bridge
