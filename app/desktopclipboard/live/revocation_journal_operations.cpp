// The journal operations of the management value: one transaction each.

#include <sys/stat.h>

#include <algorithm>

#include "app/desktopclipboard/live/apple_clipboard_live_management.h"
#include "kit/clipboard/state/unreadable_file.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "platform/crypto/aead.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"

namespace quillix {
namespace {

constexpr std::size_t largestJournal = 1'048'576;
constexpr std::string_view additionalData("Quillix/clipboard-live-management/v1\0", 37);

files::FileLock lockJournal(const std::filesystem::path& folder) {
  try {
    return files::FileLock::tryAcquire(folder / "journal.lock");
  } catch (const Failure<files::FileError>&) {
    fail(ClipboardLiveError::busy);
  }
}

// The stored journal; an empty one when there is none or it was set aside.
RevocationJournal loadJournal(const std::filesystem::path& file, const crypto::SymmetricKey& key) {
  RevocationJournal journal;
  clipboardLiveFiles::readOrSetAside(file, [&] {
    Bytes box;
    try {
      box = files::read(file, largestJournal);
    } catch (const Failure<files::FileError>& failure) {
      if (failure.error() == files::FileError::notFound) return;
      // Never written by this code: no journal can be that large.
      if (failure.error() == files::FileError::oversized) fail(json::JsonError::malformed);
      throw;
    }
    journal = RevocationJournal::fromJson(json::parse(crypto::chaChaPoly::open(key, box, viewOf(additionalData))));
  });
  return journal;
}

}  // namespace

void AppleClipboardLiveManagement::transaction(const std::function<void(RevocationJournal&)>& body) const {
  files::createPrivateFolder(journalDirectory);
  const files::FileLock lock = lockJournal(journalDirectory);
  const std::filesystem::path file = journalDirectory / "revocations-v1.enc";
  RevocationJournal journal = loadJournal(file, journalKey);
  const std::string before = json::write(journal.toJson());
  body(journal);
  const std::string after = json::write(journal.toJson());
  if (after == before) return;
  if (after.size() > largestJournal) fail(ClipboardLiveError::quota);
  files::writeAtomically(file, crypto::chaChaPoly::seal(journalKey, viewOf(after), viewOf(additionalData)));
  ::chmod(file.c_str(), 0600);
}

void AppleClipboardLiveManagement::queue(const ClipboardLiveConfiguration& configuration,
                                         const std::optional<DeviceIdentity>& identity, std::uint64_t now) const {
  const ClipboardLiveCertificate& certificate = configuration.certificate();
  if (!identity || !grantedBy(certificate, *identity)) fail(ClipboardLiveError::invalid);
  const ClipboardLiveRevocation revocation = ClipboardLiveRevocation::sign(certificate, identity->signingKey(), now);
  transaction([&](RevocationJournal& journal) {
    journal.raiseLastIssued(RevocationJournal::issuerKey(certificate.group, certificate.parent), certificate.issuedAt);
    journal.dropExpired(now);
    const bool waiting = std::any_of(journal.pending.begin(), journal.pending.end(), [&](const Pending& entry) {
      return entry.certificate.generation == certificate.generation;
    });
    if (waiting) return;
    if (journal.pending.size() >= RevocationJournal::mostPending) fail(ClipboardLiveError::quota);
    journal.pending.push_back(Pending{configuration.endpoint(), certificate, revocation});
  });
}

void AppleClipboardLiveManagement::refreshPendingRevocations(const DeviceIdentity& identity, std::uint64_t now) const {
  transaction([&](RevocationJournal& journal) {
    journal.dropExpired(now);
    for (Pending& entry : journal.pending) {
      if (!grantedBy(entry.certificate, identity) || entry.fresh(now)) continue;
      entry.request = ClipboardLiveRevocation::sign(entry.certificate, identity.signingKey(), now);
    }
  });
}

std::vector<AppleClipboardLiveManagement::Pending> AppleClipboardLiveManagement::pendingRevocations(
    std::uint64_t now) const {
  std::vector<Pending> pending;
  transaction([&](RevocationJournal& journal) {
    journal.dropExpired(now);
    pending = journal.pending;
  });
  return pending;
}

void AppleClipboardLiveManagement::acknowledgeRevocation(const Pending& entry) const {
  transaction([&](RevocationJournal& journal) {
    std::erase_if(journal.pending, [&](const Pending& waiting) {
      return waiting.certificate.generation == entry.certificate.generation &&
             waiting.request.nonce == entry.request.nonce;
    });
  });
}

}  // namespace quillix
