#include "kit/clipboard/live/clipboard_live_request.h"

#include <string_view>

#include "kit/clipboard/live/clipboard_live_canonical.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view label = "Quillix/clipboard-live-request/v1";

}  // namespace

ClipboardLiveRequest ClipboardLiveRequest::sign(const ClipboardLiveCertificate& certificate,
                                                const crypto::Ed25519PrivateKey& delegate, ByteView body,
                                                std::uint64_t now) {
  if (delegate.publicKey().raw() != certificate.delegatePublic) fail(ClipboardLiveError::invalid);
  ClipboardLiveRequest request;
  request.group = certificate.group;
  request.sender = certificate.parent;
  request.epoch = certificate.epoch;
  request.nonce = encoding::Uuid::random();
  request.issuedAt = now;
  request.certificate = certificate;
  request.body.assign(body.begin(), body.end());
  request.signature = delegate.sign(request.canonical());
  return request;
}

Bytes ClipboardLiveRequest::canonical() const {
  if (version != 1 || epoch == 0 || body.size() > largestBody || certificate.group != group ||
      certificate.parent != sender || certificate.epoch != epoch) {
    fail(ClipboardLiveError::invalid);
  }
  const Bytes certificateDigest = certificate.digest();
  Bytes out = clipboardLive::canonicalStart(label);
  group.appendTo(out);
  sender.appendTo(out);
  encoding::appendBigEndian(out, epoch);
  nonce.appendTo(out);
  encoding::appendBigEndian(out, issuedAt);
  clipboardLive::append(out, certificateDigest);
  clipboardLive::append(out, crypto::sha256(body));
  return out;
}

json::Value ClipboardLiveRequest::toJson() const {
  return {{"version", version},
          {"group", group.text()},
          {"sender", sender.text()},
          {"epoch", epoch},
          {"nonce", nonce.text()},
          {"issuedAt", issuedAt},
          {"certificate", certificate.toJson()},
          {"body", encoding::base64(body)},
          {"signature", encoding::base64(signature)}};
}

ClipboardLiveRequest ClipboardLiveRequest::fromJson(const json::Value& value) {
  ClipboardLiveRequest request;
  request.version = json::read<std::uint8_t>(value, "version");
  request.group = json::read<encoding::Uuid>(value, "group");
  request.sender = json::read<encoding::Uuid>(value, "sender");
  request.epoch = json::read<std::uint64_t>(value, "epoch");
  request.nonce = json::read<encoding::Uuid>(value, "nonce");
  request.issuedAt = json::read<std::uint64_t>(value, "issuedAt");
  request.certificate = ClipboardLiveCertificate::fromJson(json::member(value, "certificate"));
  request.body = json::read<Bytes>(value, "body");
  request.signature = json::read<Bytes>(value, "signature");
  return request;
}

}  // namespace quillix
