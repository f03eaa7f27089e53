// The sender of journalled revocations, one run at a time per process.

#include <atomic>

#include "app/desktopclipboard/live/apple_clipboard_live_storage.h"
#include "kit/clipboard/service/clipboard_live_client.h"
#include "kit/relay/endpoint_rule.h"

namespace quillix {

// Makes sender runs single-flight within the process.
class AppleClipboardLiveRevocationGate {
 public:
  static AppleClipboardLiveRevocationGate& shared() {
    static AppleClipboardLiveRevocationGate gate;
    return gate;
  }
  bool enter() { return !running_.exchange(true); }
  void leave() { running_.store(false); }

 private:
  std::atomic<bool> running_{false};
};

namespace AppleClipboardLiveStorage {
namespace {

constexpr std::size_t sendsPerRun = 2;

void sendRun(const Clock& clock) {
  const AppleClipboardLiveManagement management = AppleClipboardLiveStorage::management(false);
  const std::uint64_t now = clock.now();
  std::size_t sent = 0;
  // Entries that cannot be sent now (stale, or for an endpoint the sender
  // refuses) are passed over without counting, so they never hold back the
  // revocations behind them.
  for (const AppleClipboardLiveManagement::Pending& entry : management.pendingRevocations(now)) {
    if (sent == sendsPerRun) break;
    if (!entry.fresh(now) || !isAcceptableEndpoint(entry.endpoint, false)) continue;
    ++sent;
    try {
      ClipboardLiveClient(entry.endpoint, false).revoke(entry.request);
    } catch (...) {
      continue;  // stays journalled for a later run
    }
    try {
      management.acknowledgeRevocation(entry);
    } catch (...) {
      // Sent again later; the service takes a repeated revocation.
    }
  }
}

}  // namespace

void sendPendingRevocations(const Clock& clock) {
  AppleClipboardLiveRevocationGate& gate = AppleClipboardLiveRevocationGate::shared();
  if (!gate.enter()) return;
  try {
    sendRun(clock);
  } catch (...) {
    // No management value or no pending list: the run ends.
  }
  gate.leave();
}

}  // namespace AppleClipboardLiveStorage
}  // namespace quillix
