#include "kit/identity/replica/sealed_record.h"

#include "kit/identity/replica/replica_store_error.h"
#include "platform/crypto/aead.h"

namespace quillix {

Bytes SealedRecord::associatedData(std::string_view kind, const encoding::Uuid& id) const {
  const std::string label = "Quillix/local/" + std::string(kind) + "/v1";
  Bytes out(label.begin(), label.end());
  out.push_back(0);
  device_.appendTo(out);
  id.appendTo(out);
  return out;
}

Bytes SealedRecord::seal(const json::Value& record, std::string_view kind, const encoding::Uuid& id) const {
  return sealText(json::write(record), kind, id);
}

Bytes SealedRecord::sealText(std::string_view text, std::string_view kind, const encoding::Uuid& id) const {
  if (text.size() > maximumPlaintext) fail(ReplicaStoreError::quota);
  return crypto::chaChaPoly::seal(storageKey_, viewOf(text), associatedData(kind, id));
}

json::Value SealedRecord::open(ByteView stored, std::string_view kind, const encoding::Uuid& id) const {
  return json::parse(openText(stored, kind, id));
}

std::string SealedRecord::openText(ByteView stored, std::string_view kind, const encoding::Uuid& id) const {
  const Bytes plaintext = crypto::chaChaPoly::open(storageKey_, stored, associatedData(kind, id));
  return std::string(plaintext.begin(), plaintext.end());
}

}  // namespace quillix
