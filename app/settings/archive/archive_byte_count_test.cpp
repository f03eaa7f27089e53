#include "app/settings/archive/archive_byte_count.h"

#include <gtest/gtest.h>

namespace quillix {
namespace {

TEST(ArchiveByteCount, DecimalUnitsWithOneDecimalAtMost) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 字节"},
      {999, "999 字节"},
      {1000, "1 KB"},
      {1500, "1.5 KB"},
      {1049, "1 KB"},
      {1050, "1.1 KB"},
      {999'949, "999.9 KB"},
      {999'950, "1 MB"},
      {32'000'000, "32 MB"},
      {1'250'000'000, "1.3 GB"},
      {7'000'000'000'000, "7 TB"},
      {5'000'000'000'000'000, "5000 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(archiveByteCount(bytes), text) << bytes;
}

}  // namespace
}  // namespace quillix
