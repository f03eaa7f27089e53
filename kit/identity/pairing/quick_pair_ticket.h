#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// A ticket the relay issued to the owner's device: its id, the short access
// code shown to the user and its expiry.
struct QuickPairTicket {
  encoding::Uuid ticket;
  std::string code;
  std::uint64_t expiresAt = 0;

  static constexpr std::size_t codeLength = 6;
  // Six bytes, each "0" to "9": a digit of another script is several bytes
  // and never passes.
  static bool isAccessCode(std::string_view code);

  json::Value toJson() const;
  static QuickPairTicket fromJson(const json::Value& value);
  // The relay's answer, holding only the members read.
  static QuickPairTicket decode(ByteView reply);

  friend bool operator==(const QuickPairTicket&, const QuickPairTicket&) = default;
};

}  // namespace quillix
