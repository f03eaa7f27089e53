#include "kit/clipboard/live/clipboard_live_certificate.h"

#include <algorithm>
#include <string_view>

#include "kit/clipboard/live/clipboard_live_canonical.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/live/clipboard_live_time.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view label = "Quillix/clipboard-live-certificate/v1";

}  // namespace

ClipboardLiveCertificate ClipboardLiveCertificate::issue(const encoding::Uuid& group, const encoding::Uuid& parent,
                                                         std::uint64_t epoch, const encoding::Uuid& generation,
                                                         const crypto::Ed25519PrivateKey& delegate,
                                                         const crypto::Ed25519PrivateKey& signer, std::uint64_t now,
                                                         std::uint64_t lease) {
  if (lease == 0 || lease > longestLease || !clipboardLive::fitsAfter(now, lease)) fail(ClipboardLiveError::invalid);
  ClipboardLiveCertificate certificate;
  certificate.group = group;
  certificate.parent = parent;
  certificate.epoch = epoch;
  certificate.generation = generation;
  certificate.signingPublic = signer.publicKey().raw();
  certificate.delegatePublic = delegate.publicKey().raw();
  certificate.issuedAt = now;
  certificate.expiresAt = now + lease;
  certificate.signature = signer.sign(certificate.canonical());
  return certificate;
}

Bytes ClipboardLiveCertificate::canonical() const {
  if (version != 1 || epoch == 0 || signingPublic.size() != crypto::kEd25519KeySize ||
      delegatePublic.size() != crypto::kEd25519KeySize || issuedAt >= expiresAt ||
      expiresAt - issuedAt > longestLease) {
    fail(ClipboardLiveError::invalid);
  }
  Bytes out = clipboardLive::canonicalStart(label);
  group.appendTo(out);
  parent.appendTo(out);
  encoding::appendBigEndian(out, epoch);
  generation.appendTo(out);
  clipboardLive::append(out, signingPublic);
  clipboardLive::append(out, delegatePublic);
  encoding::appendBigEndian(out, issuedAt);
  encoding::appendBigEndian(out, expiresAt);
  return out;
}

Bytes ClipboardLiveCertificate::digest() const {
  Bytes hashed = canonical();
  clipboardLive::append(hashed, signature);
  return crypto::sha256(hashed);
}

void ClipboardLiveCertificate::verify(ByteView publicKey, const encoding::Uuid& group, std::uint64_t epoch,
                                      std::uint64_t now) const {
  // Identity and time first, so a foreign or stale grant costs no key work.
  if (this->group != group || this->epoch != epoch) fail(ClipboardLiveError::invalid);
  if (!std::ranges::equal(signingPublic, publicKey)) fail(ClipboardLiveError::invalid);
  if (signature.size() != crypto::kEd25519SignatureSize) fail(ClipboardLiveError::invalid);
  if (!clipboardLive::issuedInTime(issuedAt, now) || now >= expiresAt) fail(ClipboardLiveError::invalid);
  const auto key = crypto::Ed25519PublicKey::fromRaw(publicKey);
  if (!key.isValidSignature(signature, canonical())) fail(ClipboardLiveError::invalid);
}

json::Value ClipboardLiveCertificate::toJson() const {
  return {{"version", version},
          {"group", group.text()},
          {"parent", parent.text()},
          {"epoch", epoch},
          {"generation", generation.text()},
          {"signingPublic", encoding::base64(signingPublic)},
          {"delegatePublic", encoding::base64(delegatePublic)},
          {"issuedAt", issuedAt},
          {"expiresAt", expiresAt},
          {"signature", encoding::base64(signature)}};
}

ClipboardLiveCertificate ClipboardLiveCertificate::fromJson(const json::Value& value) {
  ClipboardLiveCertificate certificate;
  certificate.version = json::read<std::uint8_t>(value, "version");
  certificate.group = json::read<encoding::Uuid>(value, "group");
  certificate.parent = json::read<encoding::Uuid>(value, "parent");
  certificate.epoch = json::read<std::uint64_t>(value, "epoch");
  certificate.generation = json::read<encoding::Uuid>(value, "generation");
  certificate.signingPublic = json::read<Bytes>(value, "signingPublic");
  certificate.delegatePublic = json::read<Bytes>(value, "delegatePublic");
  certificate.issuedAt = json::read<std::uint64_t>(value, "issuedAt");
  certificate.expiresAt = json::read<std::uint64_t>(value, "expiresAt");
  certificate.signature = json::read<Bytes>(value, "signature");
  return certificate;
}

}  // namespace quillix
