#pragma once

#include <cstdint>
#include <string_view>

#include "platform/bytes.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix::signed_request_form {

// The form every signed request to a group server shares: the fields
// version, group, sender, nonce, issuedAt, operation, body and signature.
// What is signed is a label of the service, one zero byte, version 1, the
// three identifiers, the issue time, the operation byte and the body's
// SHA-256; the caller checks its own limits first.
template <typename Request>
Bytes canonical(std::string_view tag, const Request& request, std::uint8_t operation) {
  Bytes out(tag.begin(), tag.end());
  out.push_back(0x00);
  out.push_back(0x01);
  request.group.appendTo(out);
  request.sender.appendTo(out);
  request.nonce.appendTo(out);
  encoding::appendBigEndian(out, request.issuedAt);
  out.push_back(operation);
  const Bytes digest = crypto::sha256(request.body);
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

// UUIDs as upper-case text, body and signature as Base64.
template <typename Request>
json::Value toJson(const Request& request, std::uint8_t operation) {
  return {{"version", request.version},
          {"group", request.group.text()},
          {"sender", request.sender.text()},
          {"nonce", request.nonce.text()},
          {"issuedAt", request.issuedAt},
          {"operation", operation},
          {"body", encoding::base64(request.body)},
          {"signature", encoding::base64(request.signature)}};
}

// Every key but "operation", which the caller has read its own way; only
// the JSON types are checked.
template <typename Request>
Request fromJson(const json::Value& value, decltype(Request::operation) operation) {
  json::asObject(value);
  return Request{json::read<std::uint8_t>(value, "version"),
                 json::read<encoding::Uuid>(value, "group"),
                 json::read<encoding::Uuid>(value, "sender"),
                 json::read<encoding::Uuid>(value, "nonce"),
                 json::read<std::uint64_t>(value, "issuedAt"),
                 operation,
                 json::read<Bytes>(value, "body"),
                 json::read<Bytes>(value, "signature")};
}

}  // namespace quillix::signed_request_form
