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
  const std::string text = json::write(record);
  if (text.size() > maximumPlaintext) fail(ReplicaStoreError::quota);
  return crypto::chaChaPoly::seal(storageKey_, viewOf(text), associatedData(kind, id));
}

json::Value SealedRecord::open(ByteView stored, std::string_view kind, const encoding::Uuid& id) const {
  const Bytes plaintext = crypto::chaChaPoly::open(storageKey_, stored, associatedData(kind, id));
  return json::parse(plaintext);
}

}  // namespace quillix
