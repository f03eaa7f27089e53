#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/desktopclipboard/live/revocation_journal.h"
#include "kit/clipboard/state/clipboard_live_configuration.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "kit/identity/device_identity.h"
#include "kit/identity/pairing/group_setup.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/defaults/defaults.h"
#include "platform/url/url.h"

namespace quillix {

// This device's live clipboard grant and the journal of the revocations of
// the grants it replaced, built afresh for each operation of a caller by
// AppleClipboardLiveStorage::management. Failures pass on the errors of the
// live store, the journal's files, cryptography and JSON, the keychain and
// the membership unchanged.
struct AppleClipboardLiveManagement {
  using Pending = PendingRevocation;

  std::optional<ClipboardLiveStore> store;
  std::filesystem::path directory;  // the shared directory, where the live state lies
  std::filesystem::path journalDirectory;
  crypto::SymmetricKey journalKey;
  std::optional<defaults::Defaults> preferences;  // the app group's suite

  // Runs `body` on the journal under "journal.lock", taken without waiting
  // (else Failure<ClipboardLiveError>(busy), nothing read or written), and
  // writes the journal when the body changed its encoding. A journal that
  // cannot be opened or decoded is set aside as "revocations-v1.enc.damaged"
  // and the body runs on an empty journal: keeping it would refuse every
  // later transaction for good.
  void transaction(const std::function<void(RevocationJournal&)>& body) const;

  // Signs and journals the revocation of the configuration's grant, once per
  // grant generation; invalid without an identity or for a grant this
  // identity did not sign, quota with 128 entries waiting.
  void queue(const ClipboardLiveConfiguration& configuration, const std::optional<DeviceIdentity>& identity,
             std::uint64_t now) const;
  // Drops expired entries and re-signs the identity's stale revocations.
  void refreshPendingRevocations(const DeviceIdentity& identity, std::uint64_t now) const;
  // The unexpired entries in journal order, dropping the expired ones.
  std::vector<Pending> pendingRevocations(std::uint64_t now) const;
  // Removes the entries with the entry's grant generation and nonce.
  void acknowledgeRevocation(const Pending& entry) const;

  // Makes sure that a usable grant for this scope and endpoint is installed,
  // reusing a good one; journals the revocation of every grant it replaces.
  void provision(const std::string& scope, const Url& endpoint, const DeviceIdentity& identity,
                 const GroupSetup& setup, std::uint64_t now) const;
  // Clears the grant's keys, journals the revocation of the installed grant
  // and deletes the live state, in every case.
  void revokeAndClear(const std::optional<DeviceIdentity>& identity, std::uint64_t now) const;

 private:
  std::uint64_t chooseIssueTime(const std::string& issuer, const std::optional<ClipboardLiveSnapshot>& stored,
                                std::uint64_t now) const;
};

}  // namespace quillix
