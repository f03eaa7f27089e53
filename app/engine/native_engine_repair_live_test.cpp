#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/engine/native_engine.h"
#include "testing/live_engine_harness.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

using testing::LiveEngineHarness;

class RepairOnTheBundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

void type(NativeEngine& engine, std::string_view keys) {
  for (char key : keys) engine.key(static_cast<unsigned char>(key), 0);
}

std::vector<InputCandidate> repairRows(NativeEngine& engine) {
  auto rows = engine.candidateBatch(0, 36, false, 256);
  std::erase_if(rows, [](const InputCandidate& row) { return !row.pinyinRepair; });
  return rows;
}

TEST_F(RepairOnTheBundle, AMistypedEverydayWordOffersItsRepairAndChoosingItCommitsIt) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  type(*engine, "zhognguo");
  const auto rows = repairRows(*engine);
  const auto found = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.text == "中国"; });
  ASSERT_NE(found, rows.end());
  EXPECT_EQ(found->pinyinRepair, "zhongguo");
  EXPECT_EQ(engine->chooseCandidate(*found), "中国");
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_EQ(engine->preedit(), "");
}

TEST_F(RepairOnTheBundle, LettersTheBridgeSpellsInFullGetNoRepairRows) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  for (const std::string letters : {"zhongguo", "nihao", "women"}) {
    type(*engine, letters);
    EXPECT_TRUE(repairRows(*engine).empty()) << letters;
    engine->clear();
  }
}

}  // namespace
}  // namespace quillix
