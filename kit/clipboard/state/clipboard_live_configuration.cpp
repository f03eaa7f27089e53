#include "kit/clipboard/state/clipboard_live_configuration.h"

#include <algorithm>
#include <set>
#include <utility>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/relay/endpoint_rule.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

bool keysHaveTheirSize(const ClipboardLiveSenderKeys& keys) {
  constexpr auto size = ClipboardLiveSenderKeys::keySize;
  return keys.signingPublic.size() == size && keys.legacy.size() == size && keys.live.size() == size;
}

}  // namespace

ClipboardLiveConfiguration::ClipboardLiveConfiguration(std::string scope, Url endpoint,
                                                       ClipboardLiveCertificate certificate, Bytes delegatePrivate,
                                                       std::vector<ClipboardLiveSenderKeys> senders)
    : scope_(std::move(scope)),
      endpoint_(std::move(endpoint)),
      certificate_(std::move(certificate)),
      delegatePrivate_(std::move(delegatePrivate)),
      senders_(std::move(senders)) {}

void ClipboardLiveConfiguration::validate(std::uint64_t now) const {
  requireRelayEndpoint(endpoint_, true);
  if (scope_.empty() || scope_.size() > longestScope) fail(ClipboardLiveError::invalid);
  if (delegatePrivate_.size() != crypto::kEd25519KeySize) fail(ClipboardLiveError::invalid);
  if (senders_.empty() || senders_.size() > mostSenders) fail(ClipboardLiveError::invalid);
  std::set<encoding::Uuid> members;
  for (const auto& keys : senders_) {
    if (!members.insert(keys.sender).second) fail(ClipboardLiveError::invalid);
  }
  if (!std::ranges::all_of(senders_, keysHaveTheirSize)) fail(ClipboardLiveError::invalid);
  const ClipboardLiveSenderKeys& own = ownKeys();
  const auto delegate = crypto::Ed25519PrivateKey::fromSeed(delegatePrivate_);
  if (delegate.publicKey().raw() != certificate_.delegatePublic) fail(ClipboardLiveError::invalid);
  // The grant checked against this device's own key: the signer, its
  // signature's size, the issue time, the expiry and the signature itself.
  certificate_.verify(own.signingPublic, certificate_.group, certificate_.epoch, now);
}

const ClipboardLiveSenderKeys& ClipboardLiveConfiguration::ownKeys() const {
  const auto own = std::ranges::find(senders_, certificate_.parent, &ClipboardLiveSenderKeys::sender);
  if (own == senders_.end()) fail(ClipboardLiveError::invalid);
  return *own;
}

json::Value ClipboardLiveConfiguration::toJson() const {
  json::Value senders = json::Value::array();
  for (const auto& keys : senders_) senders.push_back(keys.toJson());
  return {{"scope", scope_},
          {"endpoint", endpoint_.text()},
          {"certificate", certificate_.toJson()},
          {"delegatePrivate", encoding::base64(delegatePrivate_)},
          {"senders", std::move(senders)}};
}

ClipboardLiveConfiguration ClipboardLiveConfiguration::fromJson(const json::Value& value) {
  std::vector<ClipboardLiveSenderKeys> senders;
  for (const auto& keys : json::asArray(json::member(value, "senders"))) {
    senders.push_back(ClipboardLiveSenderKeys::fromJson(keys));
  }
  return {json::read<std::string>(value, "scope"), Url::parse(json::read<std::string>(value, "endpoint")),
          ClipboardLiveCertificate::fromJson(json::member(value, "certificate")),
          json::read<Bytes>(value, "delegatePrivate"), std::move(senders)};
}

bool operator==(const ClipboardLiveConfiguration& a, const ClipboardLiveConfiguration& b) {
  return a.scope_ == b.scope_ && a.endpoint_.text() == b.endpoint_.text() && a.certificate_ == b.certificate_ &&
         a.delegatePrivate_ == b.delegatePrivate_ && a.senders_ == b.senders_;
}

}  // namespace quillix
