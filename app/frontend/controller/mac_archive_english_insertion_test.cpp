#include <gtest/gtest.h>

#include <cstdint>

#include "app/frontend/controller/mac_archive_english_insertion.h"

namespace quillix {
namespace {

TEST(MacArchiveEnglishInsertion, PrintablePhysicalKeys) {
  for (const std::int64_t code : {36, 48, 51, 53, 71, 76, 66, 90, 96, 122, -1}) {
    EXPECT_FALSE(MacArchiveEnglishInsertion::printablePhysicalKey(code)) << code;
  }
  for (const std::int64_t code : {0, 10, 35, 37, 47, 49, 50, 65, 67, 69, 75, 78, 81, 89, 91, 95}) {
    EXPECT_TRUE(MacArchiveEnglishInsertion::printablePhysicalKey(code)) << code;
  }
}

}  // namespace
}  // namespace quillix
