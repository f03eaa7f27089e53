#include "kit/clipboard/live/clipboard_live_sender_keys.h"

#include <string_view>

#include "kit/clipboard/live/clipboard_live_canonical.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/identity/envelope/secure_message.h"
#include "platform/crypto/hkdf.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view liveKeyLabel = "Quillix/clipboard-live-key/v1";

Bytes bytesOfKey(const crypto::SymmetricKey& key) { return Bytes(key.bytes().begin(), key.bytes().end()); }

}  // namespace

ClipboardLiveSenderKeys ClipboardLiveSenderKeys::derive(const crypto::SymmetricKey& groupKey,
                                                        const encoding::Uuid& group, std::uint64_t epoch,
                                                        const GroupMember& member) {
  if (!member.permissions.contains(DevicePermissions::clipboard) || epoch == 0) fail(ClipboardLiveError::invalid);
  const auto legacy =
      SecureMessage::domainKey(groupKey, group, epoch, member.device, SyncDomain::clipboard, member.signingPublic);
  // From the legacy key, not the group key, as every member derives it.
  Bytes salt;
  group.appendTo(salt);
  encoding::appendBigEndian(salt, epoch);
  Bytes info(liveKeyLabel.begin(), liveKeyLabel.end());
  info.push_back(0);
  member.device.appendTo(info);
  clipboardLive::append(info, member.signingPublic);
  const auto live = crypto::hkdfSha256(legacy.bytes(), salt, info, keySize);
  return {member.device, member.signingPublic, bytesOfKey(legacy), bytesOfKey(live)};
}

json::Value ClipboardLiveSenderKeys::toJson() const {
  return {{"sender", sender.text()},
          {"signingPublic", encoding::base64(signingPublic)},
          {"legacy", encoding::base64(legacy)},
          {"live", encoding::base64(live)}};
}

ClipboardLiveSenderKeys ClipboardLiveSenderKeys::fromJson(const json::Value& value) {
  return {json::read<encoding::Uuid>(value, "sender"), json::read<Bytes>(value, "signingPublic"),
          json::read<Bytes>(value, "legacy"), json::read<Bytes>(value, "live")};
}

}  // namespace quillix
