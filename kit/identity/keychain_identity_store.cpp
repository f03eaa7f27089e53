#include "kit/identity/keychain_identity_store.h"

#include <string_view>

#include "kit/identity/identity_store_error.h"

namespace quillix {
namespace {

constexpr std::size_t kLongestAccount = 128;
constexpr std::string_view kTestingSuffix = ".tests";

[[noreturn]] void failWith(keychain::Status status) {
  throw IdentityStoreStatusFailure(static_cast<std::int32_t>(status));
}

void deleteItem(const keychain::ItemAddress& address) {
  keychain::Status status = keychain::remove(address);
  if (status != keychain::Status::success && status != keychain::Status::itemNotFound) failWith(status);
}

}  // namespace

KeychainIdentityStore::KeychainIdentityStore(std::string account, bool testing,
                                             std::optional<std::string> accessGroup) {
  if (account.empty() || account.size() > kLongestAccount) fail(IdentityStoreError::corrupt);
  if (accessGroup && accessGroup->empty()) fail(IdentityStoreError::corrupt);
  std::string service = std::string(QUILLIX_APP_ID_PREFIX) + ".sync";
  if (testing) service += kTestingSuffix;
  address_ = {std::move(service), std::move(account), std::move(accessGroup)};
}

std::optional<Bytes> KeychainIdentityStore::read() {
  keychain::ReadOutcome outcome = keychain::read(address_);
  if (outcome.status == keychain::Status::itemNotFound) return std::nullopt;
  if (outcome.status != keychain::Status::success) failWith(outcome.status);
  return std::move(outcome.data);
}

void KeychainIdentityStore::insert(ByteView record) {
  keychain::Status status = keychain::add(address_, record);
  if (status == keychain::Status::duplicateItem) fail(IdentityStoreError::alreadyExists);
  if (status != keychain::Status::success) failWith(status);
}

void KeychainIdentityStore::replace(ByteView record) {
  keychain::Status status = keychain::update(address_, record);
  if (status != keychain::Status::success) failWith(status);
}

void KeychainIdentityStore::removeForConfirmedDeparture() { deleteItem(address_); }

void KeychainIdentityStore::removeTestRecord() {
  if (!address_.service.ends_with(kTestingSuffix)) fail(IdentityStoreError::corrupt);
  deleteItem(address_);
}

}  // namespace quillix
