#include "kit/identity/stored_device_identity.h"

#include "kit/identity/identity_store_error.h"
#include "platform/encoding/base64.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix {

void StoredDeviceIdentity::validate() const {
  if (version != kVersion) fail(IdentityStoreError::corrupt);
  for (const Bytes* key : {&signingSeed, &ownerSigningSeed, &exchangeSecret, &storageKey}) {
    if (key->size() != kKeySize) fail(IdentityStoreError::corrupt);
  }
}

Bytes StoredDeviceIdentity::encoded() const {
  json::Value record{
      {"version", version},
      {"device", device.text()},
      {"signingSeed", encoding::base64(signingSeed)},
      {"ownerID", ownerID.text()},
      {"ownerSigningSeed", encoding::base64(ownerSigningSeed)},
      {"exchangeSecret", encoding::base64(exchangeSecret)},
      {"storageKey", encoding::base64(storageKey)},
      {"reservedSequence", reservedSequence},
  };
  return bytesOf(json::write(record));
}

StoredDeviceIdentity StoredDeviceIdentity::decoded(ByteView bytes) {
  json::Value record = json::parse(bytes);
  return StoredDeviceIdentity{
      .version = json::read<std::uint8_t>(record, "version"),
      .device = json::read<encoding::Uuid>(record, "device"),
      .signingSeed = json::read<Bytes>(record, "signingSeed"),
      .ownerID = json::read<encoding::Uuid>(record, "ownerID"),
      .ownerSigningSeed = json::read<Bytes>(record, "ownerSigningSeed"),
      .exchangeSecret = json::read<Bytes>(record, "exchangeSecret"),
      .storageKey = json::read<Bytes>(record, "storageKey"),
      .reservedSequence = json::read<std::uint64_t>(record, "reservedSequence"),
  };
}

}  // namespace quillix
