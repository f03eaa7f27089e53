#include "kit/identity/keychain_identity_store.h"

#include <gtest/gtest.h>

#include "kit/identity/identity_store_error.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(KeychainIdentityStoreAddress, AccountAndAccessGroupAreChecked) {
  testing::TemporaryHome home;
  const std::string ink = "\xE5\xA2\xA8";  // three bytes in UTF-8
  for (const std::string& account : {repeated("a", 128), repeated(ink, 42) + "ab", std::string("p")}) {
    EXPECT_EQ(KeychainIdentityStore(account, false).account(), account);
  }
  for (const std::string& account : {repeated("a", 129), repeated(ink, 43), std::string()}) {
    EXPECT_FAILURE(KeychainIdentityStore(account, false), IdentityStoreError::corrupt);
  }
  EXPECT_FAILURE(KeychainIdentityStore("primary", false, ""), IdentityStoreError::corrupt);
  EXPECT_EQ(KeychainIdentityStore("primary", false, "group").accessGroup(), "group");
}

TEST(KeychainIdentityStoreAddress, ServiceFollowsTheTestingFlag) {
  testing::TemporaryHome home;
  EXPECT_EQ(KeychainIdentityStore("primary", false).service(), std::string(QUILLIX_APP_ID_PREFIX) + ".sync");
  EXPECT_EQ(KeychainIdentityStore("primary", true).service(), std::string(QUILLIX_APP_ID_PREFIX) + ".sync.tests");
}

class KeychainIdentityStoreItems : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  KeychainIdentityStore store{"primary", true};
  KeychainIdentityStore real{"primary", false};
};

TEST_F(KeychainIdentityStoreItems, OutcomesOfTheProtocolOperations) {
  EXPECT_EQ(store.read(), std::nullopt);
  try {
    store.replace(bytesOf("x"));
    ADD_FAILURE() << "replace without an item succeeded";
  } catch (const IdentityStoreStatusFailure& failure) {
    EXPECT_EQ(failure.error(), IdentityStoreError::osStatus);
    EXPECT_EQ(failure.status(), static_cast<std::int32_t>(keychain::Status::itemNotFound));
  }
  store.insert(bytesOf("first"));
  EXPECT_FAILURE(store.insert(bytesOf("second")), IdentityStoreError::alreadyExists);
  EXPECT_EQ(store.read(), bytesOf("first"));
  store.replace(bytesOf("third"));
  EXPECT_EQ(store.read(), bytesOf("third"));
}

TEST_F(KeychainIdentityStoreItems, TestingAndRealStoresNeverMeet) {
  store.insert(bytesOf("test"));
  EXPECT_EQ(real.read(), std::nullopt);
  real.insert(bytesOf("real"));
  EXPECT_EQ(store.read(), bytesOf("test"));
  KeychainIdentityStore otherAccount("clipboard-live-cache", true);
  EXPECT_EQ(otherAccount.read(), std::nullopt);
}

TEST_F(KeychainIdentityStoreItems, Removal) {
  real.removeForConfirmedDeparture();  // nothing there: fine
  real.insert(bytesOf("real"));
  EXPECT_FAILURE(real.removeTestRecord(), IdentityStoreError::corrupt);
  EXPECT_EQ(real.read(), bytesOf("real"));
  real.removeForConfirmedDeparture();
  EXPECT_EQ(real.read(), std::nullopt);

  store.removeTestRecord();
  store.insert(bytesOf("test"));
  store.removeTestRecord();
  EXPECT_EQ(store.read(), std::nullopt);
}

}  // namespace
}  // namespace quillix
