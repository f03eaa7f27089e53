#include "kit/identity/pairing/quick_pair_qr.h"

#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/pairing/pairing_link.h"
#include "kit/identity/pairing/qr_envelope.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view pairHost = "pair";
constexpr std::string_view wrappedPrefix = "v2:";

Bytes strictBase64(std::string_view text) {
  try {
    return encoding::fromBase64(text);
  } catch (const Failure<encoding::EncodingError>&) {
    fail(PairingError::malformed);
  }
}

}  // namespace

Url QuickPairQR::link() const {
  if (secret.size() != secretSize) fail(PairingError::malformed);
  const Bytes sealed = qrEnvelope::seal(bytesOf(json::write(toJson())));
  return pairingLink(pairHost, std::string(wrappedPrefix) + encoding::base64(sealed));
}

QuickPairQR QuickPairQR::decode(std::string_view link, std::uint64_t now) {
  const std::string data = pairingLinkData(link, pairHost);
  if (data.size() > maximumLinkData) fail(PairingError::malformed);
  const std::string_view value(data);
  const Bytes json = value.starts_with(wrappedPrefix)
                         ? qrEnvelope::open(strictBase64(value.substr(wrappedPrefix.size())))
                         : strictBase64(value);
  QuickPairQR record = fromJson(json::parse(json));
  if (record.secret.size() != secretSize || now >= record.expiresAt || record.expiresAt - now > longestLifetime) {
    fail(PairingError::expired);
  }
  record.invitation.link(false);
  return record;
}

json::Value QuickPairQR::toJson() const {
  return json::Value{{"invitation", invitation.toJson()},
                     {"ticket", ticket.text()},
                     {"secret", encoding::base64(secret)},
                     {"expiresAt", expiresAt}};
}

QuickPairQR QuickPairQR::fromJson(const json::Value& value) {
  return {DeviceInvitation::fromJson(json::member(value, "invitation")), json::read<encoding::Uuid>(value, "ticket"),
          json::read<Bytes>(value, "secret"), json::read<std::uint64_t>(value, "expiresAt")};
}

}  // namespace quillix
