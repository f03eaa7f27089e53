#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/signed_membership.h"
#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

// A history entry may carry a history of its own, which verification
// refuses; one level deeper is refused here, so a crafted document cannot
// nest statements as deep as its size allows.
constexpr int deepestHistory = 1;

}  // namespace

json::Value MembershipAnchor::toJson() const {
  return {{"group", group.text()}, {"ownerID", ownerID.text()}, {"ownerPublic", encoding::base64(ownerPublic)}};
}

MembershipAnchor MembershipAnchor::fromJson(const json::Value& value) {
  return {json::read<encoding::Uuid>(value, "group"), json::read<encoding::Uuid>(value, "ownerID"),
          json::read<Bytes>(value, "ownerPublic")};
}

json::Value SignedMembership::toJson() const {
  json::Value list = json::Value::array();
  for (const auto& member : members) list.push_back(member.toJson());
  json::Value object{{"version", version},
                     {"group", group.text()},
                     {"ownerID", ownerID.text()},
                     {"ownerPublic", encoding::base64(ownerPublic)},
                     {"revision", revision},
                     {"epoch", epoch},
                     {"members", std::move(list)},
                     {"signature", encoding::base64(signature)}};
  if (issuer) object["issuer"] = issuer->text();
  if (parent) object["parent"] = encoding::base64(*parent);
  if (history) {
    json::Value entries = json::Value::array();
    for (const auto& entry : *history) entries.push_back(entry.toJson());
    object["history"] = std::move(entries);
  }
  return object;
}

SignedMembership SignedMembership::fromJson(const json::Value& value, int depth) {
  SignedMembership statement;
  statement.version = json::read<std::uint8_t>(value, "version");
  statement.group = json::read<encoding::Uuid>(value, "group");
  statement.ownerID = json::read<encoding::Uuid>(value, "ownerID");
  statement.ownerPublic = json::read<Bytes>(value, "ownerPublic");
  statement.revision = json::read<std::uint64_t>(value, "revision");
  statement.epoch = json::read<std::uint64_t>(value, "epoch");
  for (const auto& member : json::asArray(json::member(value, "members"))) {
    statement.members.push_back(GroupMember::fromJson(member));
  }
  statement.signature = json::read<Bytes>(value, "signature");
  statement.issuer = json::readIfPresent<encoding::Uuid>(value, "issuer");
  statement.parent = json::readIfPresent<Bytes>(value, "parent");
  if (const auto* entries = json::findMember(value, "history")) {
    if (depth > deepestHistory) fail(MembershipError::malformed);
    statement.history.emplace();
    for (const auto& entry : json::asArray(*entries)) statement.history->push_back(fromJson(entry, depth + 1));
  }
  return statement;
}

Bytes SignedMembership::encoded() const {
  canonical();
  return bytesOf(json::write(toJson()));
}

SignedMembership SignedMembership::decode(ByteView bytes) {
  if (bytes.size() > maximumEncodedBytes) fail(MembershipError::malformed);
  SignedMembership statement = fromJson(json::parse(bytes));
  statement.canonical();
  return statement;
}

}  // namespace quillix
