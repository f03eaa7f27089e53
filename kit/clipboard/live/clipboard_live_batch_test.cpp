#include "kit/clipboard/live/clipboard_live_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "platform/json/json_error.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

TEST(ClipboardLiveBatch, WriterBoundsCursorAndLimit) {
  struct Case {
    std::string name;
    std::uint64_t after;
    std::int64_t limit;
    bool valid;
  };
  const std::vector<Case> cases{
      {"from the start", 0, 32, true},
      {"after the largest cursor", 9'223'372'036'854'775'807u, 1, true},
      {"after 2^63", 9'223'372'036'854'775'808u, 32, false},
      {"a limit of 0", 5, 0, false},
      {"a limit of 33", 5, 33, false},
      {"a negative limit", 5, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ClipboardLiveBatch batch{c.after, c.limit, std::nullopt};
    if (!c.valid) {
      EXPECT_FAILURE(batch.toJson(), ClipboardLiveError::invalid);
      continue;
    }
    EXPECT_EQ(json::write(batch.toJson()),
              R"({"after":)" + std::to_string(c.after) + R"(,"limit":)" + std::to_string(c.limit) +
                  R"(,"publish":null})");
    EXPECT_EQ(ClipboardLiveBatch::fromJson(batch.toJson()), batch);
  }
}

TEST(ClipboardLiveBatch, CarriesAtMostOneClip) {
  const testing::LiveClipboardGroup g;
  const ClipboardLiveBatch batch{12, 32, g.seal("clip")};
  const json::Value object = batch.toJson();
  EXPECT_EQ(object["publish"], batch.publish->toJson());
  const auto read = ClipboardLiveBatch::fromJson(json::parse(json::write(object)));
  EXPECT_EQ(read, batch);
  EXPECT_EQ(g.open(*read.publish).text, "clip");
}

TEST(ClipboardLiveBatch, ReaderTakesMissingOrNullAsNoClipAndChecksNoRange) {
  const auto read = [](std::string_view text) { return ClipboardLiveBatch::fromJson(json::parse(text)); };
  EXPECT_EQ(read(R"({"after":1,"limit":2,"publish":null})"), (ClipboardLiveBatch{1, 2, std::nullopt}));
  EXPECT_EQ(read(R"({"after":1,"limit":2})"), (ClipboardLiveBatch{1, 2, std::nullopt}));
  EXPECT_EQ(read(R"({"after":18446744073709551615,"limit":-5,"extra":true})"),
            (ClipboardLiveBatch{18'446'744'073'709'551'615u, -5, std::nullopt}));
  EXPECT_FAILURE(read(R"({"limit":2})"), json::JsonError::missingKey);
  EXPECT_FAILURE(read(R"({"after":-1,"limit":2})"), json::JsonError::invalidValue);
  EXPECT_FAILURE(read(R"({"after":1,"limit":2,"publish":{}})"), json::JsonError::missingKey);
  EXPECT_FAILURE(read(R"({"after":1,"limit":2,"publish":"clip"})"), json::JsonError::wrongType);
}

}  // namespace
}  // namespace quillix
