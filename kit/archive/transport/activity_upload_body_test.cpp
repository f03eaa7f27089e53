#include "kit/archive/transport/activity_upload_body.h"

#include <gtest/gtest.h>

#include "platform/crypto/random.h"
#include "testing/activity_failure.h"
#include "testing/gzip_inflate.h"

namespace quillix {
namespace {

using testing::activityFailureOf;

// JSON of exactly `size` bytes that compresses well.
std::string repetitiveJson(std::size_t size) {
  std::string text = "{\"t\":\"";
  while (text.size() < size - 2) text += "ab/";
  text.resize(size - 2);
  return text + "\"}";
}

TEST(ActivityUploadBody, CompressesOnlyWhatIsNegotiatedLargeEnoughAndWorthIt) {
  struct Case {
    const char* name;
    Bytes body;
    bool negotiated;
    bool compressed;
  };
  const std::vector<Case> cases = {
      {"4,095 bytes", bytesOf(repetitiveJson(4'095)), true, false},
      {"4,096 bytes", bytesOf(repetitiveJson(4'096)), true, true},
      {"4,096 bytes, not negotiated", bytesOf(repetitiveJson(4'096)), false, false},
      {"4,096 bytes that do not shrink", crypto::randomBytes(4'096), true, false},
      {"largest", bytesOf(repetitiveJson(ActivityUploadBody::maxBodyBytes)), true, true},
      {"largest, not negotiated", bytesOf(repetitiveJson(ActivityUploadBody::maxBodyBytes)), false, false},
  };
  for (const Case& c : cases) {
    const ActivityUploadBody prepared = ActivityUploadBody::prepare(c.body, c.negotiated);
    if (!c.compressed) {
      EXPECT_EQ(prepared.data, c.body) << c.name;
      EXPECT_FALSE(prepared.contentEncoding) << c.name;
      continue;
    }
    EXPECT_EQ(prepared.contentEncoding, "gzip") << c.name;
    ASSERT_GE(prepared.data.size(), 3u) << c.name;
    EXPECT_EQ(Bytes(prepared.data.begin(), prepared.data.begin() + 3), (Bytes{0x1f, 0x8b, 0x08})) << c.name;
    EXPECT_LT(prepared.data.size() + ActivityUploadBody::minSaving, c.body.size()) << c.name;
    EXPECT_EQ(testing::inflateGzip(prepared.data, c.body.size()), textOf(c.body)) << c.name;
  }
}

TEST(ActivityUploadBody, OverTheLimitEitherWay) {
  const Bytes over = bytesOf(repetitiveJson(ActivityUploadBody::maxBodyBytes + 1));
  for (const bool negotiated : {true, false}) {
    EXPECT_EQ(activityFailureOf([&] { ActivityUploadBody::prepare(over, negotiated); }), "eventTooLarge");
  }
}

}  // namespace
}  // namespace quillix
