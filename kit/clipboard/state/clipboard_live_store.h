#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/clipboard/live/clipboard_live_response.h"
#include "kit/clipboard/state/clipboard_live_configuration.h"
#include "kit/clipboard/state/clipboard_live_snapshot.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/encoding/uuid.h"

namespace quillix {

struct OpenedClipboardAnswer;

// The device's live clipboard state, one snapshot sealed in
// "clipboard-live-state-v1.enc" of `directory`. Every operation is one
// transaction under "clipboard-live-state-v1.lock", taken without waiting:
// a lock held by another thread or process is Failure<ClipboardLiveError>(busy)
// at once. A file that cannot be read, opened or decoded fails every
// operation with that error and is never deleted or replaced, since it may
// hold the only copy of queued clips. File, cryptography and JSON failures
// pass through; a failed operation writes nothing. Holds nothing between calls.
class ClipboardLiveStore {
 public:
  static constexpr std::size_t largestFile = 4'194'304;
  static constexpr std::size_t mostPending = 16;
  static constexpr std::size_t mostFailed = 16;
  static constexpr std::size_t mostCompat = 64;
  static constexpr std::size_t largestCompat = 524'288;
  static constexpr std::uint64_t leaseLength = 30;
  static constexpr std::size_t mostReceived = 32;
  static constexpr std::size_t largestReceived = 524'288;
  static constexpr std::size_t mostSeen = 512;

  // Touches no file; the key must be 256 bits (else every operation is invalid).
  ClipboardLiveStore(std::filesystem::path directory, crypto::SymmetricKey key);

  // The state as stored, unchecked: to find the installed grant.
  std::optional<ClipboardLiveSnapshot> managementSnapshot() const;
  // The same, except that a file which no longer opens under the key or no
  // longer decodes is moved aside as "clipboard-live-state-v1.enc.damaged"
  // and counts as none: for the grant's owner, who replaces it.
  std::optional<ClipboardLiveSnapshot> managementSnapshotSettingAsideDamage() const;
  // The state, when its grant is valid at `now`; another scope than a given
  // one is stale.
  std::optional<ClipboardLiveSnapshot> snapshot(std::optional<std::string_view> scope, std::uint64_t now) const;
  // Installs a grant. Another scope starts a fresh state. The same scope
  // keeps the state and takes the new grant when it is the same group, parent
  // and epoch (else stale) and either the same certificate or no unexpired
  // clip still waits under the old one (else busy).
  void install(const ClipboardLiveConfiguration& configuration, std::uint64_t now) const;

  // Seals `text` as a clip of this device and queues it with a copy for the
  // relay path; the same text at the same `version` again gives the event of
  // the first time and queues nothing.
  encoding::Uuid enqueue(std::string_view text, std::string_view scope, std::int64_t version,
                         std::uint64_t now) const;
  // Takes the poll lease for leaseLength seconds and gives the state it
  // leaves; nothing while another poller's lease runs.
  std::optional<ClipboardLiveSnapshot> claim(std::string_view scope, std::uint64_t now) const;
  // Ends `lease` if it is still the state's; never fails on its own account.
  void release(const encoding::Uuid& lease, std::string_view scope) const;
  // Drops the relay copies with this id.
  void acknowledgeCompatibility(const encoding::Uuid& id, std::string_view scope) const;
  // Sets the queue of the grant `generation` aside after the service refused it.
  void quarantineRejectedPending(std::string_view scope, const encoding::Uuid& generation) const;
  // Removes the state, after reading it: a file it cannot open stays.
  void clear() const;

  // What an applied answer held.
  struct Applied {
    std::int64_t items = 0;               // every item of the answer
    // The cursors of the items that can never be opened, past the first poll.
    std::vector<std::uint64_t> unopened;
    // While the cursor waits before a clip ahead of this clock and the stream
    // holds more than this answer: the cursor after which the same poll reads
    // on, so that the clips past it do not wait for that one (applyReadOn).
    std::optional<std::uint64_t> readOnAfter;
    friend bool operator==(const Applied&, const Applied&) = default;
  };
  // Folds a batch answer into the state. `request` is what `claim` gave for
  // this poll and `published` the event its batch published. Every item is
  // opened before the lock is taken; one that cannot be decoded or opened,
  // or whose sender is no member, is skipped as if it had never been served.
  // One issued ahead of this device's clock, that opens once the clock
  // reaches it, holds the cursor before it, so that the next poll serves it
  // again; the items after it are delivered meanwhile. The whole answer is
  // invalid when it fails its own checks, disagrees on the published event
  // or gives one item two digests; stale when the grant, the cursor or the
  // lease moved since the claim.
  Applied apply(const ClipboardLiveResponse& response, const ClipboardLiveSnapshot& request,
                const std::optional<encoding::Uuid>& published, std::uint64_t now) const;
  // Folds an answer fetched after `after` (an earlier answer's readOnAfter)
  // under a later claim: its clips are delivered as apply delivers them,
  // and the cursor stays before the clip it waits for. Invalid for a state
  // never polled or an `after` before its cursor; otherwise as apply.
  Applied applyReadOn(const ClipboardLiveResponse& response, const ClipboardLiveSnapshot& request,
                      std::uint64_t after, std::uint64_t now) const;

 private:
  template <typename Step>
  auto transaction(Step&& step) const;
  // Phase two of both applies: the opened answer folded in, the cursor set to `cursor`.
  void fold(const OpenedClipboardAnswer& answer, const ClipboardLiveSnapshot& request,
            const std::optional<encoding::Uuid>& published, std::uint64_t cursor, std::uint64_t now) const;

  std::filesystem::path folder_;
  crypto::SymmetricKey key_;
};

}  // namespace quillix
