#pragma once

#include <string>

#include "kit/archive/connection/activity_archive_connection.h"
#include "kit/archive/request/activity_request_signer.h"

namespace quillix {

// The capture-delegate keys, one keychain item per group and device, with
// which the input method signs its uploads without the device identity.
struct ActivityArchiveDelegateKeys {
  static std::string service();
  // "GROUP:DEVICE" in upper-case UUID text.
  static std::string account(const ActivityArchiveConnection& connection);

  // The signer of the connection's key. With `create` a missing key is made;
  // when another process made one meanwhile, that one is used. A stored item
  // of other than 32 bytes is `IdentityStoreError::corrupt`; any other status
  // (not found without `create` too) `osStatus` with it.
  static ActivityRequestSigner load(const ActivityArchiveConnection& connection, bool create);
  // Every delegate key of every group and device; none there is no failure.
  static void removeAllForConfirmedDeparture();
};

}  // namespace quillix
