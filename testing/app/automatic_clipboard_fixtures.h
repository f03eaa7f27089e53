#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktopclipboard/live/apple_clipboard_live_storage.h"
#include "app/desktopclipboard/automatic/automatic_clipboard_bridge.h"
#include "app/desktopclipboard/live/clipboard_live_coordinator.h"
#include "app/desktopclipboard/live/clipboard_live_grant_keys.h"
#include "kit/clipboard/live/clipboard_live_certificate.h"
#include "kit/clipboard/live/clipboard_live_sender_keys.h"
#include "kit/clipboard/service/clipboard_live_client.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "platform/crypto/ed25519.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/files/folders.h"
#include "platform/imk/secure_event_input.h"
#include "platform/paths/paths.h"
#include "platform/pasteboard/in_memory_pasteboard.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/clipboard_live_management_fixture.h"
#include "testing/manual_clock.h"

namespace quillix::testing {

// What a bridge runs on in a test: an in-memory general pasteboard whose
// test writes play the other applications, a virtual clock, the main queue
// the test pumps, a utility queue of its own, and the clips it handed to the
// archive capture. Touches no file.
struct AutomaticClipboardSurroundings {
  struct Written {
    std::int64_t version;
    encoding::Uuid event;
    encoding::Uuid sender;
  };

  AutomaticClipboardSurroundings() {
    clock.setWallTime(static_cast<double>(liveNow));
    pasteboard::install(board);
  }
  ~AutomaticClipboardSurroundings() {
    imk::setSecureEventInput(false);
    pasteboard::install(std::make_shared<pasteboard::InMemoryPasteboard>());
  }

  AutomaticClipboardBridge::Surroundings bridge() {
    AutomaticClipboardBridge::Surroundings surroundings;
    surroundings.clock = &clock;
    surroundings.main = &dispatch::MainQueue::shared();
    surroundings.utility = &utility;
    surroundings.written = [this](std::int64_t version, const encoding::Uuid& event, const encoding::Uuid& sender) {
      written.push_back({version, event, sender});
    };
    return surroundings;
  }
  ClipboardLiveCoordinator::Surroundings coordinator() {
    return {bridge(), &storeQueue, &network};
  }

  // Pumps the main queue until `predicate` holds; bounded.
  static bool until(const std::function<bool()>& predicate) {
    return dispatch::MainQueue::shared().runUntil(predicate, std::chrono::seconds(60));
  }
  // Lets the queues' steps in flight end, and what they post to the main
  // queue run: the live state's lock never waits, so a test that reads the
  // store itself waits for them first.
  void settle() {
    for (int round = 0; round < 4; ++round) {
      utility.sync([] {});
      storeQueue.sync([] {});
      network.sync([] {});
      dispatch::MainQueue::shared().drain();
    }
  }
  // Runs a finish to its end.
  static void finish(AutomaticClipboardBridge& bridge, const std::optional<sync::AutomaticClipboardSession>& session,
                     int received, std::uint64_t now, std::function<bool()> validating = [] { return true; }) {
    bool done = false;
    bridge.finish(session, received, now, std::move(validating), [&done] { done = true; });
    ASSERT_TRUE(until([&done] { return done; }));
  }

  ManualClock clock;
  std::shared_ptr<pasteboard::InMemoryPasteboard> board = std::make_shared<pasteboard::InMemoryPasteboard>();
  std::vector<Written> written;
  // Destroyed first: their work may still reach the fields above.
  dispatch::SerialQueue utility{dispatch::queueLabel(".test-automatic-clipboard")};
  dispatch::SerialQueue storeQueue{dispatch::queueLabel(".test-clipboard-live-store")};
  dispatch::SerialQueue network{dispatch::queueLabel(".test-clipboard-live-network")};
};

// Another device of the group, with directories of its own: it polls the
// clipboard service with a grant of its own as the desktop does, without a
// pasteboard.
struct LiveClipboardPeer {
  LiveClipboardPeer(const LiveManagementHome& world, const std::filesystem::path& folder, const Url& endpoint)
      : device(world.peer),
        store(folder, crypto::SymmetricKey::random()),
        client(endpoint, false),
        scope(world.scope) {
    const auto& statement = world.setup.membership().statement();
    const auto delegate = crypto::Ed25519PrivateKey::generate();
    std::vector<ClipboardLiveSenderKeys> senders;
    for (const DeviceIdentity* member : {&world.identity, &world.peer}) {
      senders.push_back(ClipboardLiveSenderKeys::derive(world.setup.key(), statement.group, statement.epoch,
                                                        world.setup.membership().member(member->device())));
    }
    store.install(ClipboardLiveConfiguration(
                      scope, endpoint,
                      ClipboardLiveCertificate::issue(statement.group, device.device(), statement.epoch,
                                                      encoding::Uuid::random(), delegate, device.signingKey(), liveNow,
                                                      ClipboardLiveCertificate::longestLease),
                      Bytes(delegate.seed().begin(), delegate.seed().end()), senders),
                  liveNow);
  }

  void copy(const std::string& text, std::uint64_t now) { store.enqueue(text, scope, ++version, now); }
  // One exchange: publishes the first waiting clip and takes in what follows.
  void poll(std::uint64_t now) {
    const auto leased = store.claim(scope, now).value();
    const auto response = client.batch(leased, now);
    const std::optional<encoding::Uuid> published =
        leased.pending.empty() ? std::nullopt : std::optional(leased.pending.front().id());
    store.apply(response, leased, published, now);
    store.release(*leased.lease, scope);
  }
  std::vector<std::string> receivedTexts(std::uint64_t now) const {
    std::vector<std::string> texts;
    const ClipboardLiveSnapshot state = store.snapshot(scope, now).value();
    for (const auto& clip : state.received) texts.push_back(clip.text);
    return texts;
  }

  DeviceIdentity device;
  ClipboardLiveStore store;
  ClipboardLiveClient client;
  std::string scope;
  std::int64_t version = 0;
};

// This device in a group of two with a live grant installed by provisioning,
// clipboard sharing and the automatic clipboard on, and the group's
// clipboard service over HTTPS on loopback.
struct LiveClipboardWorld : LiveManagementFixture, AutomaticClipboardSurroundings {
  LiveClipboardWorld() {
    files::createPrivateFolder(paths::sharedFolder());
    setNow(liveNow);
    management().provision(scope, endpoint, identity, setup, liveNow);
    defaults::Defaults preferences = suite();
    preferences.set("clipboard-sharing-enabled", true);
    preferences.set("automatic-clipboard-enabled", true);
    preferences.set("automatic-clipboard-scope", scope);
  }

  void setNow(double now) {
    clock.setWallTime(now);
    service.setClock(static_cast<std::uint64_t>(now));
  }
  ClipboardLiveStore store() const { return AppleClipboardLiveStorage::store(false); }
  // The clips the service holds for the group.
  std::size_t published() const { return service.stream(setup.membership().statement().group).size(); }
  std::size_t requests(std::string_view ending) const {
    std::size_t count = 0;
    for (const LoggedRequest& request : server.log()) count += request.path.ends_with(ending);
    return count;
  }
};

}  // namespace quillix::testing
