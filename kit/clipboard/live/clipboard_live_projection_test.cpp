#include "kit/clipboard/live/clipboard_live_projection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/clipboard_live_fixtures.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidOf;

const encoding::Uuid group = uuidOf(0xA);
constexpr std::uint64_t epoch = 7;
const encoding::Uuid alice = uuidOf(0x101);
const encoding::Uuid bob = uuidOf(0x102);

ReceivedClipboard clip(unsigned id, const encoding::Uuid& sender, std::string text, std::uint64_t expiresAt,
                       std::optional<encoding::Uuid> wireEvent = std::nullopt) {
  return {uuidOf(id), sender, std::move(text), expiresAt, wireEvent};
}

std::vector<std::string> textsOf(const std::vector<ReceivedClipboard>& clips) {
  std::vector<std::string> texts;
  for (const auto& c : clips) texts.push_back(c.text);
  return texts;
}

TEST(ClipboardLiveProjection, TheIdentifierDependsOnGroupEpochSenderAndEventOnly) {
  using ClipboardLiveProjection::presentationIdentifier;
  const auto id = presentationIdentifier(group, epoch, alice, uuidOf(0xE));
  EXPECT_EQ(id.text(), "B388F77D-E45F-5A13-A87E-34BFEEDCE805");
  EXPECT_NE(presentationIdentifier(group, epoch + 1, alice, uuidOf(0xE)), id);
  EXPECT_NE(presentationIdentifier(uuidOf(0xB), epoch, alice, uuidOf(0xE)), id);
  EXPECT_NE(presentationIdentifier(group, epoch, bob, uuidOf(0xE)), id);

  // By either road: a relay clip names its event in `wireEvent`, a live clip in `id`.
  const auto relay = clip(0x77, alice, "t", liveNow + 10, uuidOf(0xE));
  const auto live = clip(0xE, alice, "t", liveNow + 10);
  EXPECT_EQ(ClipboardLiveProjection::merge({relay}, {}, group, epoch, liveNow).at(0).id, id);
  EXPECT_EQ(ClipboardLiveProjection::merge({}, {live}, group, epoch, liveNow).at(0).id, id);
}

TEST(ClipboardLiveProjection, MergeKeepsEachUnexpiredClipOnce) {
  struct Case {
    std::string name;
    std::vector<ReceivedClipboard> first;
    std::vector<ReceivedClipboard> second;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      {"two empty lists", {}, {}, {}},
      {"expiring now, and a second later",
       {clip(1, alice, "now", liveNow), clip(2, alice, "later", liveNow + 1)},
       {},
       {"later"}},
      {"one clip by both roads: the first list's wins",
       {clip(0x50, alice, "relay", liveNow + 20, uuidOf(1))},
       {clip(1, alice, "live", liveNow + 90)},
       {"relay"}},
      {"one clip twice in one list", {clip(1, alice, "a", liveNow + 5), clip(1, alice, "b", liveNow + 9)}, {}, {"a"}},
      {"one event from two senders", {clip(1, alice, "alice", liveNow + 5)}, {clip(1, bob, "bob", liveNow + 6)},
       {"alice", "bob"}},
      {"ordered by expiry", {clip(1, alice, "late", liveNow + 9)}, {clip(2, alice, "soon", liveNow + 2)},
       {"soon", "late"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textsOf(ClipboardLiveProjection::merge(c.first, c.second, group, epoch, liveNow)), c.texts);
  }
}

TEST(ClipboardLiveProjection, OutputsCarryTheirEventAndPresentationIdentifier) {
  const auto merged = ClipboardLiveProjection::merge({clip(1, alice, "t", liveNow + 5)}, {}, group, epoch, liveNow);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0], (ReceivedClipboard{ClipboardLiveProjection::presentationIdentifier(group, epoch, alice, uuidOf(1)),
                                          alice, "t", liveNow + 5, uuidOf(1)}));
}

TEST(ClipboardLiveProjection, TheLatest32ComeOutOldestFirstWithTiesByIdentifier) {
  std::vector<ReceivedClipboard> clips;
  for (unsigned n = 1; n <= 40; ++n) clips.push_back(clip(n, alice, std::to_string(n), liveNow + n));
  const auto merged = ClipboardLiveProjection::merge(clips, {}, group, epoch, liveNow);
  ASSERT_EQ(merged.size(), 32u);
  EXPECT_EQ(merged.front().text, "9");
  EXPECT_EQ(merged.back().text, "40");

  std::vector<ReceivedClipboard> ties;
  for (unsigned n = 1; n <= 6; ++n) ties.push_back(clip(n, alice, std::to_string(n), liveNow + 5));
  const auto tied = ClipboardLiveProjection::merge(ties, {}, group, epoch, liveNow);
  ASSERT_EQ(tied.size(), 6u);
  for (std::size_t i = 1; i < tied.size(); ++i) EXPECT_LT(tied[i - 1].id.text(), tied[i].id.text());
}

}  // namespace
}  // namespace quillix
