#pragma once

#include <optional>
#include <string>

#include "kit/identity/identity_secret_store.h"
#include "platform/keychain/keychain.h"

namespace quillix {

// One generic-password keychain item of the service prefix + ".sync" (or
// ".sync.tests" in testing mode) under `account`. It has no lock of its own:
// outside the vault, callers serialise themselves.
class KeychainIdentityStore final : public IdentitySecretStore {
 public:
  // The account must be 1 to 128 bytes and a given access group non-empty,
  // else `corrupt`.
  KeychainIdentityStore(std::string account, bool testing, std::optional<std::string> accessGroup = std::nullopt);

  const std::string& service() const { return address_.service; }
  const std::string& account() const { return address_.account; }
  const std::optional<std::string>& accessGroup() const { return address_.accessGroup; }

  std::optional<Bytes> read() override;
  void insert(ByteView record) override;
  void replace(ByteView record) override;

  // Deletes the item; a missing item is fine.
  void removeForConfirmedDeparture();
  // The same, only for a store in testing mode; else `corrupt` and nothing deleted.
  void removeTestRecord();

 private:
  keychain::ItemAddress address_;
};

}  // namespace quillix
