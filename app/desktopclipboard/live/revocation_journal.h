#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_certificate.h"
#include "kit/clipboard/live/clipboard_live_revocation.h"
#include "kit/identity/device_identity.h"
#include "platform/json/json.h"
#include "platform/url/url.h"

namespace quillix {

// Whether `identity` issued the grant: only it can sign the grant's revocation.
bool grantedBy(const ClipboardLiveCertificate& certificate, const DeviceIdentity& identity);

// One revocation waiting to be sent to the service of the grant it revokes.
struct PendingRevocation {
  Url endpoint;
  ClipboardLiveCertificate certificate;
  ClipboardLiveRevocation request;

  // Fresh: signed no later than `now` and less than 290 s before it.
  bool fresh(std::uint64_t now) const;
  bool expired(std::uint64_t now) const { return now >= certificate.expiresAt; }

  json::Value toJson() const;
  static PendingRevocation fromJson(const json::Value& value);

  // The same endpoint, certificate and revocation nonce.
  friend bool operator==(const PendingRevocation& a, const PendingRevocation& b);
};

// The revocations still to be sent, oldest first, and per "group:device"
// the highest certificate issue time revoked or chosen there.
struct RevocationJournal {
  static constexpr std::size_t mostPending = 128;
  static constexpr std::uint64_t freshness = 290;

  std::vector<PendingRevocation> pending;
  std::map<std::string, std::uint64_t> lastIssued;

  static std::string issuerKey(const encoding::Uuid& group, const encoding::Uuid& device);

  void dropExpired(std::uint64_t now);
  // Raises the issuer's last issue time to `issuedAt` when that is higher.
  void raiseLastIssued(const std::string& key, std::uint64_t issuedAt);

  // Both keys are required on reading, and every entry's three keys.
  json::Value toJson() const;
  static RevocationJournal fromJson(const json::Value& value);
};

}  // namespace quillix
