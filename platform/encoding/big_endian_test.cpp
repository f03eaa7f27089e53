#include "platform/encoding/big_endian.h"

#include <gtest/gtest.h>

#include <limits>

#include "testing/expect_failure.h"

namespace quillix::encoding {
namespace {

TEST(BigEndian, WritesMostSignificantByteFirst) {
  Bytes out;
  appendBigEndian<std::uint8_t>(out, 0x01);
  appendBigEndian<std::uint16_t>(out, 0x0203);
  appendBigEndian<std::uint32_t>(out, 0x04050607);
  appendBigEndian<std::uint64_t>(out, 0x08090A0B0C0D0E0Full);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));

  BigEndianReader reader(out);
  EXPECT_EQ(reader.read<std::uint8_t>(), 0x01);
  EXPECT_EQ(reader.read<std::uint16_t>(), 0x0203);
  EXPECT_EQ(reader.read<std::uint32_t>(), 0x04050607u);
  EXPECT_EQ(reader.read<std::uint64_t>(), 0x08090A0B0C0D0E0Full);
  EXPECT_TRUE(reader.atEnd());
}

TEST(BigEndian, LargestValuesRoundTrip) {
  Bytes out;
  appendBigEndian(out, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(out, Bytes(8, 0xFF));
  EXPECT_EQ(BigEndianReader(out).read<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
}

TEST(BigEndian, ReadingPastTheEndFailsAndKeepsThePosition) {
  Bytes out{1, 2, 3};
  BigEndianReader reader(out);
  EXPECT_FAILURE(reader.read<std::uint32_t>(), EncodingError::truncated);
  EXPECT_EQ(reader.remaining(), 3u);
  EXPECT_EQ(reader.read<std::uint16_t>(), 0x0102);
  EXPECT_FAILURE(reader.take(2), EncodingError::truncated);
  EXPECT_EQ(reader.take(1)[0], 3);
}

}  // namespace
}  // namespace quillix::encoding
