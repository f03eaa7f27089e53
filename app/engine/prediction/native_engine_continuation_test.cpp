#include <gtest/gtest.h>

#include <fstream>

#include "app/engine/native_engine.h"
#include "testing/engine_harness.h"

namespace quillix {
namespace {

using testing::EngineHarness;

// A next-word file with no records: "QXNEXT01", count 0, record size 20.
const std::string emptyTable("QXNEXT01\0\0\0\0\x14\0\0\0", 16);

TEST(NativeEngineStart, TheNextWordLexiconIsHeldOnlyWhenItOpens) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"a valid file", emptyTable},
      {"no file", std::nullopt},
      {"a refused header", std::string("QXNEXT01\0\0\0\0\x18\0\0\0", 16)},
      {"a short file", emptyTable.substr(0, 15)},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    EngineHarness harness;
    const auto semantic = harness.shared.parent_path() / "semantic";
    if (file) {
      std::filesystem::create_directories(semantic);
      std::ofstream(semantic / "continuation.bin", std::ios::binary) << *file;
    }
    const auto engine = harness.make();
    EXPECT_TRUE(engine->isUsable());
    EXPECT_EQ(engine->continuationLexicon() != nullptr, name == std::string("a valid file"));
  }
}

}  // namespace
}  // namespace quillix
