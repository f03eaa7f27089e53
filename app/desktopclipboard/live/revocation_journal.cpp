#include "app/desktopclipboard/live/revocation_journal.h"

#include <algorithm>

#include "platform/json/json_read.h"

namespace quillix {

bool grantedBy(const ClipboardLiveCertificate& certificate, const DeviceIdentity& identity) {
  return certificate.parent == identity.device() && certificate.signingPublic == identity.signingKey().publicKey().raw();
}

bool PendingRevocation::fresh(std::uint64_t now) const {
  return request.issuedAt <= now && now - request.issuedAt < RevocationJournal::freshness;
}

json::Value PendingRevocation::toJson() const {
  return {{"endpoint", endpoint.text()}, {"certificate", certificate.toJson()}, {"request", request.toJson()}};
}

PendingRevocation PendingRevocation::fromJson(const json::Value& value) {
  return PendingRevocation{Url::parse(json::read<std::string>(value, "endpoint")),
                           ClipboardLiveCertificate::fromJson(json::member(value, "certificate")),
                           ClipboardLiveRevocation::fromJson(json::member(value, "request"))};
}

bool operator==(const PendingRevocation& a, const PendingRevocation& b) {
  return a.endpoint.text() == b.endpoint.text() && a.certificate == b.certificate &&
         a.request.nonce == b.request.nonce;
}

std::string RevocationJournal::issuerKey(const encoding::Uuid& group, const encoding::Uuid& device) {
  return group.text() + ":" + device.text();
}

void RevocationJournal::dropExpired(std::uint64_t now) {
  std::erase_if(pending, [&](const PendingRevocation& entry) { return entry.expired(now); });
}

void RevocationJournal::raiseLastIssued(const std::string& key, std::uint64_t issuedAt) {
  std::uint64_t& last = lastIssued[key];
  last = std::max(last, issuedAt);
}

json::Value RevocationJournal::toJson() const {
  json::Value entries = json::Value::array();
  for (const PendingRevocation& entry : pending) entries.push_back(entry.toJson());
  json::Value issued = json::Value::object();
  for (const auto& [key, time] : lastIssued) issued[key] = time;
  return {{"pending", std::move(entries)}, {"lastIssued", std::move(issued)}};
}

RevocationJournal RevocationJournal::fromJson(const json::Value& value) {
  json::asObject(value);
  RevocationJournal journal;
  for (const json::Value& entry : json::asArray(json::member(value, "pending"))) {
    journal.pending.push_back(PendingRevocation::fromJson(entry));
  }
  for (const auto& [key, time] : json::asObject(json::member(value, "lastIssued")).items()) {
    journal.lastIssued[key] = json::read<std::uint64_t>(time);
  }
  return journal;
}

}  // namespace quillix
