#include "app/archivecapture/activity_archive_delegate_keys.h"

#include "kit/identity/identity_store_error.h"
#include "platform/keychain/keychain.h"

namespace quillix {
namespace {

keychain::ItemAddress addressOf(const ActivityArchiveConnection& connection) {
  return {ActivityArchiveDelegateKeys::service(), ActivityArchiveDelegateKeys::account(connection), std::nullopt};
}

[[noreturn]] void failWith(keychain::Status status) {
  throw IdentityStoreStatusFailure(static_cast<std::int32_t>(status));
}

}  // namespace

std::string ActivityArchiveDelegateKeys::service() { return std::string(QUILLIX_APP_ID_PREFIX) + ".activity-delegate.v1"; }

std::string ActivityArchiveDelegateKeys::account(const ActivityArchiveConnection& connection) {
  return connection.group.text() + ":" + connection.device.text();
}

ActivityRequestSigner ActivityArchiveDelegateKeys::load(const ActivityArchiveConnection& connection, bool create) {
  const keychain::ItemAddress address = addressOf(connection);
  const keychain::ReadOutcome stored = keychain::read(address);
  if (stored.status == keychain::Status::success) {
    if (!stored.data || stored.data->size() != crypto::kEd25519KeySize) fail(IdentityStoreError::corrupt);
    return ActivityRequestSigner(connection.device, crypto::Ed25519PrivateKey::fromSeed(*stored.data));
  }
  if (stored.status != keychain::Status::itemNotFound || !create) failWith(stored.status);
  crypto::Ed25519PrivateKey key = crypto::Ed25519PrivateKey::generate();
  const keychain::Status added = keychain::add(address, key.seed());
  // Another process stored its key first: both go on with that one.
  if (added == keychain::Status::duplicateItem) return load(connection, false);
  if (added != keychain::Status::success) failWith(added);
  return ActivityRequestSigner(connection.device, std::move(key));
}

void ActivityArchiveDelegateKeys::removeAllForConfirmedDeparture() {
  const keychain::Status removed = keychain::removeAll(service());
  if (removed != keychain::Status::success && removed != keychain::Status::itemNotFound) failWith(removed);
}

}  // namespace quillix
