#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/engine/native_engine.h"
#include "testing/live_engine_harness.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

using testing::LiveEngineHarness;

class MixedEnglishOnTheBundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

// A built-in word that no reading spells: it leads the page, the letters show
// as typed, and choosing it commits the word and leaves the bridge empty.
TEST_F(MixedEnglishOnTheBundle, ABuiltInWordLeadsShowsAsTypedAndCommitsDirectly) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  ASSERT_TRUE(engine->setMixedEnglishEnabled(true));
  for (char key : std::string("hello")) engine->key(static_cast<unsigned char>(key), 0);

  const auto rows = engine->candidateBatch(0, 36, false, 256);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].text, "hello");
  EXPECT_EQ(rows[0].comment, "英文");
  EXPECT_TRUE(engine->mixedLeads());
  EXPECT_EQ(engine->displayedPreedit(""), "hello");
  EXPECT_EQ(engine->compositionCursorUTF16(), 5);

  EXPECT_EQ(engine->chooseCandidate(rows[0]), "hello");
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_EQ(engine->preedit(), "");
  EXPECT_TRUE(engine->pendingRelearnIntents().empty());
}

}  // namespace
}  // namespace quillix
