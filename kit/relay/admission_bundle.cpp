#include "kit/relay/admission_bundle.h"

#include "platform/json/json_read.h"

namespace quillix {

json::Value AdmissionBundle::toJson() const {
  json::Value list = json::Value::array();
  for (const WrappedGroupKey& package : packages) list.push_back(package.toJson());
  return json::Value{{"session", session.text()},
                     {"challenge", challenge.toJson()},
                     {"membership", membership.toJson()},
                     {"packages", std::move(list)}};
}

AdmissionBundle AdmissionBundle::fromJson(const json::Value& value) {
  AdmissionBundle bundle{json::read<encoding::Uuid>(value, "session"),
                         PairingChallenge::fromJson(json::member(value, "challenge")),
                         SignedMembership::fromJson(json::member(value, "membership")),
                         {}};
  for (const json::Value& package : json::asArray(json::member(value, "packages"))) {
    bundle.packages.push_back(WrappedGroupKey::fromJson(package));
    bundle.packages.back().header();
  }
  return bundle;
}

Bytes AdmissionBundle::encoded() const { return bytesOf(json::write(toJson())); }

AdmissionBundle AdmissionBundle::decode(ByteView bytes) { return fromJson(json::parse(bytes)); }

}  // namespace quillix
