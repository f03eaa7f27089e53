#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_certificate.h"
#include "kit/clipboard/live/clipboard_live_sender_keys.h"
#include "platform/bytes.h"
#include "platform/json/json.h"
#include "platform/url/url.h"

namespace quillix {

// The installed grant of live clipboard sharing: the sharing scope it was
// installed for, the service it talks to, the delegate certificate with the
// delegate's private key, and the keys of every member that may exchange
// clips, this device's own among them. Fixed once built.
class ClipboardLiveConfiguration {
 public:
  static constexpr std::size_t longestScope = 512;
  static constexpr std::size_t mostSenders = 64;

  // Checks nothing: `validate` does.
  ClipboardLiveConfiguration(std::string scope, Url endpoint, ClipboardLiveCertificate certificate,
                             Bytes delegatePrivate, std::vector<ClipboardLiveSenderKeys> senders);

  const std::string& scope() const { return scope_; }
  const Url& endpoint() const { return endpoint_; }
  const ClipboardLiveCertificate& certificate() const { return certificate_; }
  const Bytes& delegatePrivate() const { return delegatePrivate_; }
  const std::vector<ClipboardLiveSenderKeys>& senders() const { return senders_; }

  // Whether the grant may be used at `now`: Failure<ClipboardLiveError>(invalid),
  // an endpoint the group services refuse as RelayClientError::invalidEndpoint,
  // and the cryptography layer's refusal of a key it cannot use.
  void validate(std::uint64_t now) const;

  // The keys of this device: the entry whose sender is the certificate's
  // parent; Failure<ClipboardLiveError>(invalid) when there is none.
  const ClipboardLiveSenderKeys& ownKeys() const;

  // Reading checks the JSON types only.
  json::Value toJson() const;
  static ClipboardLiveConfiguration fromJson(const json::Value& value);

  // Field by field; the endpoint by its text.
  friend bool operator==(const ClipboardLiveConfiguration& a, const ClipboardLiveConfiguration& b);

 private:
  std::string scope_;
  Url endpoint_;
  ClipboardLiveCertificate certificate_;
  Bytes delegatePrivate_;
  std::vector<ClipboardLiveSenderKeys> senders_;
};

}  // namespace quillix
