#include "kit/clipboard/live/clipboard_live_response.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/read_alike.h"
#include "testing/json_shapes.h"

namespace quillix {
namespace {

using Item = ClipboardLiveResponse::Item;

constexpr std::uint64_t twoTo63 = 9'223'372'036'854'775'808u;

ClipboardLiveResponse answer(std::uint64_t head, std::uint64_t next, std::vector<Item> items = {}) {
  return {1, std::nullopt, head, next, std::move(items)};
}

std::vector<Item> itemsAt(std::uint64_t first, std::size_t count) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < count; ++i) items.push_back({first + i, "live", bytesOf("{}")});
  return items;
}

TEST(ClipboardLiveResponse, ValidateAgainstTheAskedCursor) {
  struct Case {
    std::string name;
    ClipboardLiveResponse response;
    std::uint64_t after;
    bool valid;
  };
  auto versioned = answer(5, 5);
  versioned.version = 2;
  const std::vector<Case> cases{
      {"nothing new", answer(5, 5), 5, true},
      {"nothing yet", answer(0, 0), 0, true},
      {"a page of a longer stream", answer(100, 7, itemsAt(6, 2)), 5, true},
      {"version 2", versioned, 5, false},
      {"head 2^63", answer(twoTo63, twoTo63), twoTo63, false},
      {"head 2^63 - 1", answer(twoTo63 - 1, twoTo63 - 1), twoTo63 - 1, true},
      {"next before after", answer(9, 4), 5, false},
      {"next after head", answer(9, 10), 5, false},
      {"an item at after", answer(9, 9, {{5, "live", {}}}), 5, false},
      {"an item at next", answer(9, 9, {{9, "live", {}}}), 5, true},
      {"an item past next", answer(10, 9, {{10, "live", {}}}), 5, false},
      {"two items at one cursor", answer(9, 9, {{6, "live", {}}, {6, "legacy", {}}}), 5, false},
      {"falling cursors", answer(9, 9, {{7, "live", {}}, {6, "live", {}}}), 5, false},
      {"a legacy item", answer(9, 9, {{6, "legacy", {}}}), 5, true},
      {"kind Live", answer(9, 9, {{6, "Live", {}}}), 5, false},
      {"an empty kind", answer(9, 9, {{6, "", {}}}), 5, false},
      {"a wire of 131,072 bytes", answer(9, 9, {{6, "live", Bytes(131'072, 1)}}), 5, true},
      {"a wire of 131,073 bytes", answer(9, 9, {{6, "live", Bytes(131'073, 1)}}), 5, false},
      {"32 items", answer(100, 100, itemsAt(1, 32)), 0, true},
      {"a 33rd item", answer(100, 100, itemsAt(1, 33)), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.valid) {
      EXPECT_NO_THROW(c.response.validate(c.after));
    } else {
      EXPECT_FAILURE(c.response.validate(c.after), ClipboardLiveError::invalid);
    }
  }
}

TEST(ClipboardLiveResponse, JsonFormLeavesAcceptedOutWhenAbsent) {
  const auto plain = answer(9, 7, {{6, "legacy", bytesOf("wire")}});
  EXPECT_EQ(json::write(plain.toJson()),
            R"({"head":9,"items":[{"cursor":6,"kind":"legacy","wire":"d2lyZQ=="}],"next":7,"version":1})");
  EXPECT_EQ(ClipboardLiveResponse::fromJson(plain.toJson()), plain);

  auto accepted = answer(0, 0);
  accepted.accepted = testing::uuidOf(0xE);
  EXPECT_EQ(json::write(accepted.toJson()),
            R"({"accepted":"00000000-0000-4000-8000-00000000000E","head":0,"items":[],"next":0,"version":1})");
  EXPECT_EQ(ClipboardLiveResponse::fromJson(accepted.toJson()), accepted);
}

TEST(ClipboardLiveResponse, ReaderRequiresAllButAccepted) {
  const auto read = [](std::string_view text) { return ClipboardLiveResponse::decode(viewOf(text)); };
  EXPECT_EQ(read(R"({"version":1,"accepted":null,"head":3,"next":3,"items":[],"extra":[1]})"), answer(3, 3));
  EXPECT_EQ(read(R"({"version":1,"head":3,"next":3,"items":[{"cursor":1,"kind":"x","wire":"","more":0}]})"),
            answer(3, 3, {{1, "x", {}}}));
  EXPECT_EQ(read(R"({"version":1,"accepted":"00000000-0000-4000-8000-00000000000e","head":3,"next":3,"items":[]})")
                .accepted,
            testing::uuidOf(0xE));

  struct Case {
    std::string text;
    json::JsonError error;
  };
  const std::vector<Case> cases{
      {R"({"head":3,"next":3,"items":[]})", json::JsonError::missingKey},
      {R"({"version":1,"next":3,"items":[]})", json::JsonError::missingKey},
      {R"({"version":1,"head":3,"items":[]})", json::JsonError::missingKey},
      {R"({"version":1,"head":3,"next":3})", json::JsonError::missingKey},
      {R"({"version":1,"head":3,"next":3,"items":null})", json::JsonError::nullValue},
      {R"({"version":1,"head":3,"next":3,"items":{}})", json::JsonError::wrongType},
      {R"({"version":1,"head":-3,"next":3,"items":[]})", json::JsonError::invalidValue},
      {R"({"version":1,"accepted":"nope","head":3,"next":3,"items":[]})", json::JsonError::invalidValue},
      {R"({"version":1,"head":3,"next":3,"items":[{"cursor":1,"kind":"live"}]})", json::JsonError::missingKey},
      {R"({"version":1,"head":3,"next":3,"items":[{"cursor":1.5,"kind":"live","wire":""}]})",
       json::JsonError::invalidValue},
      {"[]", json::JsonError::wrongType},
      {"\"" + std::string(1 << 20, 'x') + "\"", json::JsonError::wrongType},
      {"null", json::JsonError::nullValue},
      {R"({"version":1,"head":3,"next":3,"items":[])", json::JsonError::malformed},
      // Refused for what the whole answer holds, also where nothing reads it.
      {R"({"version":1,"head":3,"next":3,"items":[],"extra":)" + testing::tinyValues(1 << 20) + "}",
       json::JsonError::malformed},
      {R"({"version":1,"head":3,"next":3,"items":[],"extra":{"a":1,"a":2}})", json::JsonError::malformed},
      {R"({"head":3,"next":3,"items":[],"extra":[1,]})", json::JsonError::malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FAILURE(read(c.text), c.error);
  }
}

// The answer is read for the members the response reads, at every depth;
// it reads, and refuses, as the whole tree would.
TEST(ClipboardLiveResponse, ReadsTheAnswerAsTheWholeTree) {
  auto response = answer(9, 7, {{6, "legacy", {1, 2}}, {7, "live", {}}});
  response.accepted = testing::uuidOf(0xE);
  testing::expectReadsAsTheTree<ClipboardLiveResponse>(response.toJson(), ClipboardLiveResponse::decode);
}

// An answer of more items than a batch holds is refused as its list streams
// by, with the refusal the answer's check gives once it is read whole; a
// fault in an item past the bound, or anywhere in the text, still decides.
TEST(ClipboardLiveResponse, MoreItemsThanABatchHoldsAreRefusedAsTheWholeAnswerIs) {
  const auto validated = [](const ClipboardLiveResponse& read) { read.validate(0); };
  for (const std::size_t count : {ClipboardLiveResponse::mostItems, ClipboardLiveResponse::mostItems + 1}) {
    SCOPED_TRACE(count);
    testing::expectReadsAsTheTree<ClipboardLiveResponse, ClipboardLiveError>(
        answer(100, 100, itemsAt(1, count)).toJson(), ClipboardLiveResponse::decode, validated);
  }
  std::string items;
  for (int n = 1; n <= 40; ++n) items += R"({"cursor":)" + std::to_string(n) + R"(,"kind":"live","wire":""},)";
  const auto text = [&](const std::string& last, const std::string& tail = "") {
    return R"({"version":1,"head":99,"next":99,"items":[)" + items + last + "]" + tail + "}";
  };
  EXPECT_FAILURE(ClipboardLiveResponse::decode(viewOf(text(R"({"cursor":41,"kind":"live","wire":""})"))),
                 ClipboardLiveError::invalid);
  EXPECT_FAILURE(ClipboardLiveResponse::decode(viewOf(text(R"({"cursor":41,"kind":"live"})"))),
                 json::JsonError::missingKey);
  EXPECT_FAILURE(ClipboardLiveResponse::decode(viewOf(text(R"({"cursor":41,"kind":"live","wire":""})", ",\"x\":[1,]"))),
                 json::JsonError::malformed);
}

}  // namespace
}  // namespace quillix
