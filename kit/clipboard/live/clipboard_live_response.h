#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// The clipboard service's answer to a batch call: the items after the
// asked cursor, and the event it took when a clip was published.
struct ClipboardLiveResponse {
  static constexpr std::size_t mostItems = 32;
  static constexpr std::size_t largestWire = 131'072;

  // One item of the group's clip stream: "live" carries the JSON of a live
  // envelope, "legacy" the wire bytes of a clipboard group event.
  struct Item {
    std::uint64_t cursor = 0;
    std::string kind;
    Bytes wire;

    json::Value toJson() const;
    static Item fromJson(const json::Value& value);
    // The members fromJson reads: a reader of a larger text builds only these.
    static const json::Kept readMembers[3];

    friend bool operator==(const Item&, const Item&) = default;
  };

  std::uint8_t version = 1;
  std::optional<encoding::Uuid> accepted;
  std::uint64_t head = 0;
  std::uint64_t next = 0;
  std::vector<Item> items;

  // Checks the answer against the `after` that asked for it, before any of
  // it is used: Failure<ClipboardLiveError>(invalid).
  void validate(std::uint64_t after) const;

  // "accepted" is left out when absent and read as absent when missing or
  // null; every other member is required; unknown members are ignored.
  json::Value toJson() const;
  static ClipboardLiveResponse fromJson(const json::Value& value);
  // The service's answer, holding only the members read and one item's tree
  // at a time; more than `mostItems` items: Failure<ClipboardLiveError>(invalid).
  static ClipboardLiveResponse decode(ByteView answer);

  friend bool operator==(const ClipboardLiveResponse&, const ClipboardLiveResponse&) = default;
};

inline constexpr json::Kept ClipboardLiveResponse::Item::readMembers[3] = {{"cursor"}, {"kind"}, {"wire"}};

}  // namespace quillix
