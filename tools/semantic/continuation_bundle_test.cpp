#include <gtest/gtest.h>

#include <filesystem>

#include "kit/lexicon/context/continuation_lexicon.h"

namespace quillix {
namespace {

TEST(ContinuationBundle, TheBuiltFileLoadsAndKnowsEverydayContexts) {
  const auto file = std::filesystem::path(QUILLIX_RESOURCES_DIR) / "semantic" / "continuation.bin";
  EXPECT_LE(std::filesystem::file_size(file), ContinuationLexicon::maximumFileSize);
  const ContinuationLexicon lexicon(file);
  EXPECT_GT(lexicon.count(), 10000u);
  EXPECT_FALSE(lexicon.suggestions("我们", 10).empty());
  EXPECT_FALSE(lexicon.suggestions("安装", 10).empty());
}

}  // namespace
}  // namespace quillix
