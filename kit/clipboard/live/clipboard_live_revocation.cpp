#include "kit/clipboard/live/clipboard_live_revocation.h"

#include <string_view>

#include "kit/clipboard/live/clipboard_live_canonical.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view label = "Quillix/clipboard-live-revoke/v1";

}  // namespace

ClipboardLiveRevocation ClipboardLiveRevocation::sign(const ClipboardLiveCertificate& certificate,
                                                      const crypto::Ed25519PrivateKey& signer, std::uint64_t now) {
  if (signer.publicKey().raw() != certificate.signingPublic) fail(ClipboardLiveError::invalid);
  ClipboardLiveRevocation revocation;
  revocation.group = certificate.group;
  revocation.parent = certificate.parent;
  revocation.epoch = certificate.epoch;
  revocation.generation = certificate.generation;
  revocation.issuedAt = now;
  revocation.nonce = encoding::Uuid::random();
  revocation.signature = signer.sign(revocation.canonical());
  return revocation;
}

Bytes ClipboardLiveRevocation::canonical() const {
  if (version != 1 || epoch == 0) fail(ClipboardLiveError::invalid);
  Bytes out = clipboardLive::canonicalStart(label);
  group.appendTo(out);
  parent.appendTo(out);
  encoding::appendBigEndian(out, epoch);
  generation.appendTo(out);
  encoding::appendBigEndian(out, issuedAt);
  nonce.appendTo(out);
  return out;
}

json::Value ClipboardLiveRevocation::toJson() const {
  return {{"version", version},
          {"group", group.text()},
          {"parent", parent.text()},
          {"epoch", epoch},
          {"generation", generation.text()},
          {"issuedAt", issuedAt},
          {"nonce", nonce.text()},
          {"signature", encoding::base64(signature)}};
}

ClipboardLiveRevocation ClipboardLiveRevocation::fromJson(const json::Value& value) {
  ClipboardLiveRevocation revocation;
  revocation.version = json::read<std::uint8_t>(value, "version");
  revocation.group = json::read<encoding::Uuid>(value, "group");
  revocation.parent = json::read<encoding::Uuid>(value, "parent");
  revocation.epoch = json::read<std::uint64_t>(value, "epoch");
  revocation.generation = json::read<encoding::Uuid>(value, "generation");
  revocation.issuedAt = json::read<std::uint64_t>(value, "issuedAt");
  revocation.nonce = json::read<encoding::Uuid>(value, "nonce");
  revocation.signature = json::read<Bytes>(value, "signature");
  return revocation;
}

}  // namespace quillix
