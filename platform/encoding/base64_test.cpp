#include "platform/encoding/base64.h"

#include <gtest/gtest.h>

#include "platform/encoding/encoding_error.h"
#include "testing/expect_failure.h"

namespace quillix::encoding {
namespace {

struct Vector {
  std::string_view raw;
  std::string_view standard;
  std::string_view url;
};

// RFC 4648 section 10, plus bytes that differ between the two alphabets.
const Vector kVectors[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {"\xfb\xff\xbf", "+/+/", "-_-_"},
};

TEST(Base64, PublishedVectorsRoundTrip) {
  for (const Vector& v : kVectors) {
    Bytes raw = bytesOf(v.raw);
    EXPECT_EQ(base64(raw), v.standard);
    EXPECT_EQ(base64Url(raw), v.url);
    EXPECT_EQ(fromBase64(v.standard), raw) << v.standard;
    EXPECT_EQ(fromBase64Url(v.url), raw) << v.url;
  }
}

TEST(Base64, StandardReaderRefusesLooseText) {
  for (std::string_view text : {"Zg", "Zg=", "Zg===", "Z===", "====", "Zm9v\n", " Zm9v", "Zm=v",
                                "Zh==", "Zm9=", "-_-_", "Zm9vYg=a"}) {
    EXPECT_FAILURE(fromBase64(text), EncodingError::invalidBase64);
  }
}

TEST(Base64, UrlReaderRefusesPaddingAndStandardAlphabet) {
  for (std::string_view text : {"Zg==", "Zm8=", "+/+/", "Z", "Zh"}) {
    EXPECT_FAILURE(fromBase64Url(text), EncodingError::invalidBase64);
  }
}

}  // namespace
}  // namespace quillix::encoding
