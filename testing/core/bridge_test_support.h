#pragma once

// Test support for the bridge's own tests: a bridge set up on the librime
// fixture data inside a temporary home, with one session open.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "testing/rime_fixture.h"
#include "testing/temporary_home.h"

namespace quillix::bridge::testing {

class BridgeTest : public ::testing::Test {
 protected:
  explicit BridgeTest(std::filesystem::path shared = quillix::testing::rimeFixtureFolder()) : shared_(std::move(shared)) {}

  void SetUp() override {
    const auto user = home_.root() / "rime";
    std::filesystem::create_directories(user);
    ASSERT_TRUE(qx_initialize(shared_.c_str(), user.c_str(), 0));
    session_ = qx_create_session();
    ASSERT_NE(session_, 0u);
  }

  void TearDown() override { qx_finalize(); }

  // Types ASCII keys one by one.
  void type(std::string_view keys) { type(session_, keys); }
  static void type(std::uint64_t session, std::string_view keys) {
    for (char key : keys) qx_process_key(session, static_cast<unsigned char>(key), 0);
  }

  std::vector<std::string> page() const {
    std::vector<std::string> texts;
    for (std::uint64_t i = 0; i < qx_candidate_count(session_); ++i) texts.emplace_back(qx_candidate_text(session_, i));
    return texts;
  }

  // Selects the visible row showing `text`; false when the page has none.
  bool selectText(const std::string& text) {
    for (std::uint64_t i = 0; i < qx_candidate_count(session_); ++i) {
      if (text == qx_candidate_text(session_, i)) return qx_select_candidate(session_, i) != 0;
    }
    return false;
  }

  // Puts a confirmed nine-key path in force under the current selection.
  void confirmPath(pinyin::NinePath path) {
    auto& s = snapshot();
    s.nine_path = std::move(path);
    s.nine_path_prefix = s.selected_prefix;
    s.nine_path_valid = true;
  }

  std::vector<std::string> batchTexts() const {
    std::vector<std::string> texts;
    for (const auto& row : snapshot().batch) texts.push_back(row.text);
    return texts;
  }

  Snapshot& snapshot() const { return *findSnapshot(session_); }
  RimeApi& api() const { return *rime(); }
  const std::filesystem::path& home() const { return home_.root(); }

  quillix::testing::TemporaryHome home_;
  std::filesystem::path shared_;
  std::uint64_t session_ = 0;
};

// The same with the session switched to nine-key input.
class NineKeyBridgeTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    ASSERT_TRUE(qx_set_nine_key(session_, 1));
  }
};

}  // namespace quillix::bridge::testing
