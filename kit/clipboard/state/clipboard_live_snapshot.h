#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_envelope.h"
#include "kit/clipboard/state/clipboard_live_configuration.h"
#include "kit/identity/replica/received_clipboard.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// One sealed outgoing clip waiting to be published.
class ClipboardLivePending {
 public:
  explicit ClipboardLivePending(ClipboardLiveEnvelope envelope) : envelope_(std::move(envelope)) {}

  const ClipboardLiveEnvelope& envelope() const { return envelope_; }
  const encoding::Uuid& id() const { return envelope_.event; }

  json::Value toJson() const;
  static ClipboardLivePending fromJson(const json::Value& value);

  friend bool operator==(const ClipboardLivePending&, const ClipboardLivePending&) = default;

 private:
  ClipboardLiveEnvelope envelope_;
};

// Everything a device remembers of live clipboard sharing between two polls.
// The bounds of the lists are kept by the operations that change them.
struct ClipboardLiveSnapshot {
  ClipboardLiveConfiguration configuration;
  std::optional<std::uint64_t> cursor;  // the next batch fetches after it (0 when absent)
  std::vector<ClipboardLivePending> pending;  // oldest first; the first goes out next
  std::vector<ReceivedClipboard> received;    // delivered remote clips, oldest first
  std::vector<ReceivedClipboard> compat;      // copies of queued clips for the relay path
  std::vector<ClipboardLivePending> failed;   // clips of a refused grant
  std::map<std::string, std::uint64_t> seen;  // "sender/event" → expiry of items taken in
  std::map<std::string, Bytes> receipts;      // "kind/sender/event" → digest of its bytes
  std::uint64_t revision = 0;
  std::optional<encoding::Uuid> lease;
  std::optional<std::uint64_t> leaseUntil;
  std::optional<std::int64_t> lastLocalVersion;  // the caller's stamp of the last text queued
  std::optional<Bytes> lastLocalDigest;          // its SHA-256
  std::optional<encoding::Uuid> lastLocalEvent;  // its envelope's event

  // A fresh state: nothing queued, received or seen, revision 0.
  explicit ClipboardLiveSnapshot(ClipboardLiveConfiguration configuration)
      : configuration(std::move(configuration)) {}

  // The state file's form. Absent fields leave no key; reading takes a
  // missing key and null alike as absent, requires every other key and
  // checks the JSON types only.
  json::Value toJson() const;
  static ClipboardLiveSnapshot fromJson(const json::Value& value);

  friend bool operator==(const ClipboardLiveSnapshot&, const ClipboardLiveSnapshot&) = default;
};

// Drops the oldest clips until at most `count` remain and their list takes
// at most `bytes` bytes in the state file's form.
void keepNewestClips(std::vector<ReceivedClipboard>& clips, std::size_t count, std::size_t bytes);

}  // namespace quillix
