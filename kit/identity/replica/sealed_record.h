#pragma once

#include <string_view>

#include "platform/bytes.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// A record stored encrypted under the device's storage key, bound by its
// associated data to this device, to its kind and to its row's id.
class SealedRecord {
 public:
  static constexpr std::size_t maximumPlaintext = 16'777'151;

  SealedRecord(const crypto::SymmetricKey& storageKey, const encoding::Uuid& device)
      : storageKey_(storageKey), device_(device) {}

  // "Quillix/local/" + kind + "/v1", a zero byte, the device id, the record id.
  Bytes associatedData(std::string_view kind, const encoding::Uuid& id) const;
  // The compact JSON sealed under a fresh nonce; over maximumPlaintext
  // bytes: Failure<ReplicaStoreError>(quota).
  Bytes seal(const json::Value& record, std::string_view kind, const encoding::Uuid& id) const;
  Bytes sealText(std::string_view text, std::string_view kind, const encoding::Uuid& id) const;
  // The cipher's and the JSON reader's errors pass through unchanged.
  json::Value open(ByteView stored, std::string_view kind, const encoding::Uuid& id) const;
  // The plaintext, for records read as their text streams by.
  std::string openText(ByteView stored, std::string_view kind, const encoding::Uuid& id) const;

 private:
  const crypto::SymmetricKey& storageKey_;
  encoding::Uuid device_;
};

}  // namespace quillix
