#include "app/archivecapture/activity_archive_delegate_keys.h"

#include <gtest/gtest.h>

#include <optional>

#include "kit/identity/identity_store_error.h"
#include "platform/encoding/hex.h"
#include "platform/keychain/keychain.h"
#include "testing/archive_connection_fixture.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/secret_service_session.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::KeychainBackend;

class DelegateKeys : public ::testing::TestWithParam<KeychainBackend> {
 protected:
  DelegateKeys() {
    if (GetParam() == KeychainBackend::secretService) session.emplace(home.root());
  }

  testing::TemporaryHome home;
  std::optional<testing::SecretServiceSession> session;
  testing::ArchiveConnectionGroup g;
  ActivityArchiveConnection connection = g.connection();
  keychain::ItemAddress address{ActivityArchiveDelegateKeys::service(), ActivityArchiveDelegateKeys::account(connection),
                                std::nullopt};
};

TEST_P(DelegateKeys, MadeOnceThenReadBack) {
  EXPECT_EQ(ActivityArchiveDelegateKeys::service(), std::string(QUILLIX_APP_ID_PREFIX) + ".activity-delegate.v1");
  EXPECT_EQ(address.account, g.group.text() + ":" + g.self.device().text());
  try {
    ActivityArchiveDelegateKeys::load(connection, false);
    ADD_FAILURE() << "a key without create";
  } catch (const IdentityStoreStatusFailure& failure) {
    EXPECT_EQ(failure.status(), -25300);
  }
  const ActivityRequestSigner made = ActivityArchiveDelegateKeys::load(connection, true);
  EXPECT_EQ(made.device, g.self.device());
  EXPECT_EQ(made.scope, ActivityRequestSigner::Scope::captureDelegate);
  const ActivityRequestSigner again = ActivityArchiveDelegateKeys::load(connection, true);
  EXPECT_EQ(again.signingKey.publicKey(), made.signingKey.publicKey());
  EXPECT_EQ(keychain::read(address).data, Bytes(made.signingKey.seed().begin(), made.signingKey.seed().end()));
}

TEST_P(DelegateKeys, AStoredItemOfAnotherSizeIsCorrupt) {
  ASSERT_EQ(keychain::add(address, Bytes(31, 7)), keychain::Status::success);
  EXPECT_FAILURE(ActivityArchiveDelegateKeys::load(connection, true), IdentityStoreError::corrupt);
}

TEST_P(DelegateKeys, TwoProcessesCreatingAtOnceEndWithOneKey) {
  auto contender = [this](testing::Channel& channel) {
    channel.read(1);
    const ActivityRequestSigner signer = ActivityArchiveDelegateKeys::load(connection, true);
    channel.write(encoding::hex(signer.signingKey.publicKey().raw()));
    return 0;
  };
  testing::ChildProcess first(contender);
  testing::ChildProcess second(contender);
  first.closeInput();
  second.closeInput();
  const std::string a = first.channel().readAll();
  const std::string b = second.channel().readAll();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(encoding::hex(ActivityArchiveDelegateKeys::load(connection, false).signingKey.publicKey().raw()), a);
}

TEST_P(DelegateKeys, DepartureRemovesEveryDelegateKeyAndNothingElse) {
  testing::ArchiveConnectionGroup other;
  other.group = testing::uuidOf(0xA2);
  ActivityArchiveDelegateKeys::load(connection, true);
  ActivityArchiveDelegateKeys::load(other.connection(), true);
  const keychain::ItemAddress identity{std::string(QUILLIX_APP_ID_PREFIX) + ".sync", "primary", std::nullopt};
  ASSERT_EQ(keychain::add(identity, bytesOf("identity")), keychain::Status::success);

  ActivityArchiveDelegateKeys::removeAllForConfirmedDeparture();
  EXPECT_EQ(keychain::read(address).status, keychain::Status::itemNotFound);
  EXPECT_FAILURE(ActivityArchiveDelegateKeys::load(other.connection(), false), IdentityStoreError::osStatus);
  EXPECT_EQ(keychain::read(identity).data, bytesOf("identity"));
  ActivityArchiveDelegateKeys::removeAllForConfirmedDeparture();
}

INSTANTIATE_TEST_SUITE_P(Backends, DelegateKeys,
                         ::testing::Values(KeychainBackend::files, KeychainBackend::secretService),
                         [](const auto& info) { return testing::nameOf(info.param); });

}  // namespace
}  // namespace quillix
