// The pasteboard bridge over an in-memory general pasteboard, with real
// once-only receipts, origin marker and defaults in a temporary home; the
// test pumps the main queue and plays the other applications.

#include "app/desktopclipboard/automatic/automatic_clipboard_bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include "app/desktopclipboard/automatic/apple_clipboard_once.h"
#include "app/desktopclipboard/automatic/automatic_clipboard_origin.h"
#include "platform/defaults/defaults.h"
#include "platform/files/folders.h"
#include "platform/imk/secure_event_input.h"
#include "platform/paths/paths.h"
#include "testing/app/automatic_clipboard_fixtures.h"
#include "testing/identity_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidOf;
using Session = sync::AutomaticClipboardSession;

const std::string scope = "GROUP:7:initial:1";
const encoding::Uuid ownDevice = uuidOf(0x1);
const encoding::Uuid otherDevice = uuidOf(0x2);

ReceivedClipboard clip(int n, std::string text, std::optional<encoding::Uuid> wireEvent = std::nullopt,
                       std::uint64_t expiresAt = liveNow + 300) {
  return ReceivedClipboard{uuidOf(0x100 + n), otherDevice, std::move(text), expiresAt, wireEvent};
}

// Plays an application that copies while the bridge reads the pasteboard.
class CopyingWhileRead final : public AutomaticClipboardBoard {
 public:
  explicit CopyingWhileRead(pasteboard::InMemoryPasteboard& board) : board_(board) {}
  bool automaticWriteAllowed() const override { return native_.automaticWriteAllowed(); }
  std::optional<std::string> readText() override {
    auto text = native_.readText();
    if (copies_ > 0) {
      --copies_;
      board_.copyText("copied during the read");
    }
    return text;
  }
  bool writeText(const std::string& text) override { return native_.writeText(text); }

 private:
  pasteboard::InMemoryPasteboard& board_;
  NativeAutomaticClipboardBoard native_;
  int copies_ = 1;
};

class AutomaticClipboardBridgeTest : public ::testing::Test, protected testing::AutomaticClipboardSurroundings {
 protected:
  AutomaticClipboardBridgeTest() {
    files::createPrivateFolder(paths::sharedFolder());
    defaults::Defaults::appGroup().set("automatic-clipboard-scope", scope);
  }

  std::shared_ptr<AutomaticClipboardBridge> makeBridge(std::unique_ptr<AutomaticClipboardBoard> board = nullptr) {
    return AutomaticClipboardBridge::make(bridge(), std::move(board));
  }
  static Session session(std::vector<ReceivedClipboard> clips = {}, bool outgoingPending = false) {
    return Session{scope, ownDevice, std::move(clips), outgoingPending};
  }
  // A first quiet pass with nothing received: from then on clips may be written.
  void arm(AutomaticClipboardBridge& bridge) {
    bridge.prepare(session(), false);
    bridge.begin();
    finish(bridge, session(), 0, liveNow);
    ASSERT_FALSE(bridge.isPreparing());
  }
  // A new pasteboard in place of the last case's.
  static std::shared_ptr<pasteboard::InMemoryPasteboard> freshBoard() {
    auto board = std::make_shared<pasteboard::InMemoryPasteboard>();
    pasteboard::install(board);
    return board;
  }
  // An armed bridge with a new pass begun.
  std::shared_ptr<AutomaticClipboardBridge> bridgeInAPass() {
    auto bridge = makeBridge();
    arm(*bridge);
    bridge->prepare(session(), false);
    bridge->begin();
    return bridge;
  }
  // One whole pass; answers what was staged.
  std::optional<AutomaticClipboardPort::Upload> pass(AutomaticClipboardBridge& bridge,
                                                     std::vector<ReceivedClipboard> clips, int received) {
    auto upload = bridge.prepare(session(clips), false);
    if (upload) bridge.queued(*upload, false);
    bridge.begin();
    finish(bridge, session(std::move(clips)), received, liveNow);
    return upload;
  }
  static std::filesystem::path markerFile() { return paths::sharedFolder() / AutomaticClipboardOrigin::fileName; }

  testing::TemporaryHome home;
};

TEST_F(AutomaticClipboardBridgeTest, DigestIsLowerCaseHexOfSha256) {
  EXPECT_EQ(AutomaticClipboardBridge::digest("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// What the pasteboard holds decides whether the bridge may read it and write onto it.
TEST_F(AutomaticClipboardBridgeTest, ReadsAndWritesOnlyWherePasteboardAccessIsAllowed) {
  struct Case {
    const char* name;
    std::function<void(pasteboard::InMemoryPasteboard&)> content;
    bool secureInput;
    bool staged;
    bool written;
  };
  const std::vector<Case> cases = {
      {"text", [](auto& b) { b.copyText("你好"); }, false, true, true},
      {"empty pasteboard", [](auto&) {}, false, false, true},
      {"image only", [](auto& b) { b.copy({{"image/png", "PNG"}}); }, false, false, false},
      {"text under secure input", [](auto& b) { b.copyText("你好"); }, true, false, false},
      // Never read, and so, like any copy that could not be read, never overwritten.
      {"text marked secret", [](auto& b) { b.copyText("hunter2", true); }, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto board = freshBoard();
    const auto bridge = makeBridge();
    arm(*bridge);
    c.content(*board);
    imk::setSecureEventInput(c.secureInput);
    const std::int64_t before = board->changeCount();
    EXPECT_EQ(pass(*bridge, {}, 0).has_value(), c.staged);
    // A text of its own per case: the receipts outlive the bridges.
    pass(*bridge, {clip(static_cast<int>(&c - cases.data()), c.name)}, 1);
    EXPECT_EQ(board->changeCount() != before, c.written);
    if (c.written) {
      EXPECT_EQ(board->plainText(), c.name);
    }
    imk::setSecureEventInput(false);
  }
}

TEST_F(AutomaticClipboardBridgeTest, ACopyDuringTheReadIsDiscardedAndReadInTheNextPass) {
  const auto bridge = makeBridge(std::make_unique<CopyingWhileRead>(*board));
  bridge->prepare(session(), false);  // what the pasteboard held before sharing began stays here
  board->copyText("first");
  EXPECT_FALSE(bridge->prepare(session(), false));
  const auto next = bridge->prepare(session(), false);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text, "copied during the read");
  EXPECT_EQ(next->digest, AutomaticClipboardBridge::digest("copied during the read"));
  EXPECT_EQ(next->scope, scope);
}

TEST_F(AutomaticClipboardBridgeTest, OnlyValidTextsAreStagedOrWritten) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"empty", "", false},
      {"holding NUL", std::string("a\0b", 3), false},
      {"65,537 bytes", std::string(65'537, 'x'), false},
      {"exactly 65,536 bytes", std::string(65'534, 'x') + "é", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AutomaticClipboardBridge::valid(c.text), c.valid);
    const auto board = freshBoard();
    const auto bridge = makeBridge();
    bridge->prepare(session(), false);
    board->copyText(c.text);
    EXPECT_EQ(bridge->prepare(session(), false).has_value(), c.valid);

    auto writer = std::make_shared<pasteboard::InMemoryPasteboard>();
    pasteboard::install(writer);
    const auto receiving = makeBridge();
    arm(*receiving);
    pass(*receiving, {clip(static_cast<int>(&c - cases.data()), c.text)}, 1);
    EXPECT_EQ(writer->changeCount(), c.valid ? 1 : 0);
  }
}

TEST_F(AutomaticClipboardBridgeTest, AWrittenClipIsNeverStagedByAnyBridgeNorWrittenAgainAfterARestart) {
  auto first = makeBridge();
  auto second = makeBridge();
  arm(*first);
  pass(*first, {clip(1, "再见")}, 1);
  ASSERT_EQ(board->plainText(), "再见");
  ASSERT_EQ(board->changeCount(), 1);

  EXPECT_FALSE(first->prepare(session({clip(1, "再见")}), false));
  EXPECT_FALSE(second->prepare(session({clip(1, "再见")}), false));

  // As at a restart: new bridges with nothing in memory.
  first = makeBridge();
  second = makeBridge();
  for (auto* bridge : {&first, &second}) {
    EXPECT_FALSE(pass(**bridge, {clip(1, "再见")}, 1));
    arm(**bridge);
    EXPECT_FALSE(pass(**bridge, {clip(1, "再见")}, 0));
  }
  EXPECT_EQ(board->changeCount(), 1);
}

TEST_F(AutomaticClipboardBridgeTest, PausedReadingStagesNothingYetStillWritesReceivedClips) {
  defaults::Defaults::appGroup().set("automatic-clipboard-read-paused", true);
  const auto bridge = makeBridge();
  arm(*bridge);
  pass(*bridge, {clip(1, "再见")}, 1);
  EXPECT_EQ(board->plainText(), "再见");
  board->copyText("mine");
  EXPECT_FALSE(bridge->prepare(session(), false));
  defaults::Defaults::appGroup().set("automatic-clipboard-read-paused", false);
  // Reading allowed again at the same change count: the copy is read now.
  const auto staged = bridge->prepare(session(), false);
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->text, "mine");
}

TEST_F(AutomaticClipboardBridgeTest, AClipExpiringThisSecondIsNotWritten) {
  const auto bridge = makeBridge();
  arm(*bridge);
  clock.setWallTime(static_cast<double>(liveNow + 300) + 0.5);
  // The pass itself still thinks the clip has a second to live.
  bridge->prepare(session(), false);
  bridge->begin();
  finish(*bridge, session({clip(1, "再见", std::nullopt, liveNow + 300)}), 1, liveNow + 299);
  EXPECT_EQ(board->changeCount(), 0);
}

TEST_F(AutomaticClipboardBridgeTest, AFinishWithoutItsOwnOpenPassWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(AutomaticClipboardBridge&)> between;
  };
  const std::vector<Case> cases = {
      {"a second finish", [](AutomaticClipboardBridge& b) { finish(b, session(), 1, liveNow); }},
      {"after suspend", [](AutomaticClipboardBridge& b) { b.suspend(); }},
      {"after the pass was abandoned", [](AutomaticClipboardBridge& b) { b.abandonPass(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto board = freshBoard();
    const auto bridge = bridgeInAPass();
    c.between(*bridge);
    finish(*bridge, session({clip(static_cast<int>(&c - cases.data()), "再见")}), 1, liveNow);
    EXPECT_EQ(board->changeCount(), 0);
  }
}

TEST_F(AutomaticClipboardBridgeTest, AFinishUnderWayWritesNothingOnceThePassIsDroppedOrNoLongerValid) {
  struct Case {
    const char* name;
    std::function<void(AutomaticClipboardBridge&)> during;
    bool validating;
  };
  const std::vector<Case> cases = {
      {"suspended", [](AutomaticClipboardBridge& b) { b.suspend(); }, true},
      {"abandoned", [](AutomaticClipboardBridge& b) { b.abandonPass(); }, true},
      {"a new pass begun", [](AutomaticClipboardBridge& b) { b.begin(); }, true},
      {"the caller no longer valid", [](AutomaticClipboardBridge&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto board = freshBoard();
    const auto bridge = bridgeInAPass();
    bool done = false;
    bridge->finish(session({clip(10 + static_cast<int>(&c - cases.data()), "再见")}), 1, liveNow,
                   [v = c.validating] { return v; }, [&done] { done = true; });
    c.during(*bridge);
    ASSERT_TRUE(until([&done] { return done; }));
    EXPECT_EQ(board->changeCount(), 0);
  }
}

TEST_F(AutomaticClipboardBridgeTest, QueuedOfAnotherDigestKeepsThePendingUpload) {
  const auto bridge = makeBridge();
  bridge->prepare(session(), false);
  board->copyText("你好");
  const auto upload = bridge->prepare(session(), false).value();
  bridge->queued({upload.scope, upload.text, AutomaticClipboardBridge::digest("other")}, false);
  EXPECT_EQ(bridge->prepare(session(), false), upload);
  bridge->queued({"another scope", upload.text, upload.digest}, false);
  EXPECT_EQ(bridge->prepare(session(), false), upload);
  bridge->queued(upload, false);
  EXPECT_FALSE(bridge->prepare(session(), false));
}

TEST_F(AutomaticClipboardBridgeTest, ANewScopeDropsThePendingUploadAndStartsAtTheCurrentContent) {
  const auto bridge = makeBridge();
  EXPECT_FALSE(bridge->prepare(session(), false));
  board->copyText("你好");
  ASSERT_TRUE(bridge->prepare(session(), false));
  Session other = session();
  other.scope = "GROUP:8:initial:1";
  EXPECT_FALSE(bridge->prepare(other, false));
  board->copyText("再见");
  const auto staged = bridge->prepare(other, false);
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->scope, other.scope);
  EXPECT_EQ(staged->text, "再见");
}

TEST_F(AutomaticClipboardBridgeTest, AOnceResetDuringTheClaimWritesNothingAndLeavesNoReceipt) {
  const auto bridge = makeBridge();
  arm(*bridge);
  bridge->prepare(session(), false);
  bridge->begin();
  // Hold the utility queue until the reset has happened.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  utility.async([released] { released.wait(); });
  bool done = false;
  bridge->finish(session({clip(1, "再见")}), 1, liveNow, [] { return true; }, [&done] { done = true; });
  defaults::Defaults::appGroup().set(AppleClipboardOnce::generationKey, "after-reset");
  release.set_value();
  ASSERT_TRUE(until([&done] { return done; }));
  EXPECT_EQ(board->changeCount(), 0);
  EXPECT_EQ(AppleClipboardOnce::claim(ClipboardOnceReceipts::Kind::delivery, {"再见"}, "after-reset"),
            std::vector<bool>{true});
}

TEST_F(AutomaticClipboardBridgeTest, TheOriginMarkerIsIgnoredWhenTooLargeAndRemovedByClear) {
  const auto bridge = makeBridge();
  arm(*bridge);
  pass(*bridge, {clip(1, "再见")}, 1);
  ASSERT_TRUE(AutomaticClipboardOrigin::matches(scope, 1, AutomaticClipboardBridge::digest("再见")));
  EXPECT_EQ(std::filesystem::status(markerFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(AutomaticClipboardOrigin::receivedOrigin(1, "再见"), std::pair(uuidOf(0x101), otherDevice));
  EXPECT_FALSE(AutomaticClipboardOrigin::receivedOrigin(2, "再见"));
  EXPECT_FALSE(AutomaticClipboardOrigin::receivedOrigin(1, "other"));

  const auto marker = AutomaticClipboardOrigin::read().value();
  std::string padded = "{\"digest\":\"" + marker.digest + "\",\"event\":\"" + marker.event.text() +
                       "\",\"pad\":\"" + std::string(4'700, ' ') + "\",\"scope\":\"" + scope +
                       "\",\"sender\":\"" + marker.sender.text() + "\",\"version\":1}";
  padded.resize(5'000, ' ');
  std::ofstream(markerFile(), std::ios::trunc) << padded;
  EXPECT_FALSE(AutomaticClipboardOrigin::matches(scope, 1, marker.digest));

  AutomaticClipboardOrigin::write(marker);
  AutomaticClipboardOrigin::clear();
  EXPECT_FALSE(std::filesystem::exists(markerFile()));
}

TEST_F(AutomaticClipboardBridgeTest, IsPreparingFromANewScopeUntilAPassReceivesNothing) {
  const auto bridge = makeBridge();
  EXPECT_FALSE(bridge->isPreparing());
  bridge->prepare(session(), false);
  EXPECT_TRUE(bridge->isPreparing());
  bridge->begin();
  finish(*bridge, session({clip(1, "backlog")}), 1, liveNow);
  EXPECT_TRUE(bridge->isPreparing());
  bridge->prepare(session(), false);
  bridge->begin();
  finish(*bridge, session({clip(1, "backlog")}), 0, liveNow);
  EXPECT_FALSE(bridge->isPreparing());
  EXPECT_EQ(board->changeCount(), 0);  // the backlog stays unwritten

  bridge->prepare(session(), false);
  bridge->suspend();
  EXPECT_FALSE(bridge->isPreparing());
}

TEST_F(AutomaticClipboardBridgeTest, AWrittenClipTellsTheArchiveItsChangeCountEventAndSender) {
  struct Case {
    const char* name;
    std::optional<encoding::Uuid> wireEvent;
    encoding::Uuid expected;
  };
  const std::vector<Case> cases = {
      {"with a wire event", uuidOf(0xE1), uuidOf(0xE1)},
      {"without one", std::nullopt, uuidOf(0x100 + 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto board = freshBoard();
    written.clear();
    const auto bridge = makeBridge();
    arm(*bridge);
    pass(*bridge, {clip(7, std::string("再见") + c.name, c.wireEvent)}, 1);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].version, board->changeCount());
    EXPECT_EQ(written[0].event, c.expected);
    EXPECT_EQ(written[0].sender, otherDevice);
  }
}

// Kept as it is: the receipt is claimed before the write checks, so a clip
// held back by the user's own copy is never written later over it.
TEST_F(AutomaticClipboardBridgeTest, AClipHeldBackByACopyDuringThePassIsNeverWrittenLater) {
  auto first = makeBridge();
  auto second = makeBridge();
  arm(*first);
  arm(*second);
  first->prepare(session(), false);
  first->begin();
  bool done = false;
  first->finish(session({clip(1, "再见")}), 1, liveNow, [] { return true; }, [&done] { done = true; });
  board->copyText("the user's copy");  // after begin, before the write
  ASSERT_TRUE(until([&done] { return done; }));
  EXPECT_EQ(board->plainText(), "the user's copy");
  EXPECT_EQ(AppleClipboardOnce::claim(ClipboardOnceReceipts::Kind::delivery, {"再见"}, "initial"),
            std::vector<bool>{false});

  for (auto* bridge : {&first, &second}) {
    for (int round = 0; round < 2; ++round) pass(**bridge, {clip(1, "再见")}, round == 0 ? 1 : 0);
  }
  // A new bridge after a restart, armed afresh.
  auto restarted = makeBridge();
  arm(*restarted);
  pass(*restarted, {clip(1, "再见")}, 1);
  EXPECT_EQ(board->plainText(), "the user's copy");
  EXPECT_TRUE(written.empty());
}

}  // namespace
}  // namespace quillix
