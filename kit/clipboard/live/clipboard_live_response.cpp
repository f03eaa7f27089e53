#include "kit/clipboard/live/clipboard_live_response.h"

#include "kit/clipboard/live/clipboard_live_batch.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/live/clipboard_live_json.h"
#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"
#include "platform/json/json_record_list.h"

namespace quillix {

void ClipboardLiveResponse::validate(std::uint64_t after) const {
  if (version != 1 || head > ClipboardLiveBatch::largestCursor || after > next || next > head ||
      items.size() > mostItems) {
    fail(ClipboardLiveError::invalid);
  }
  std::uint64_t previous = after;
  for (const Item& item : items) {
    // Strictly rising cursors, each after the asked one and within the answer.
    if (item.cursor <= previous || item.cursor > next || (item.kind != "live" && item.kind != "legacy") ||
        item.wire.size() > largestWire) {
      fail(ClipboardLiveError::invalid);
    }
    previous = item.cursor;
  }
}

json::Value ClipboardLiveResponse::Item::toJson() const {
  return {{"cursor", cursor}, {"kind", kind}, {"wire", encoding::base64(wire)}};
}

ClipboardLiveResponse::Item ClipboardLiveResponse::Item::fromJson(const json::Value& value) {
  return {json::read<std::uint64_t>(value, "cursor"), json::read<std::string>(value, "kind"),
          json::read<Bytes>(value, "wire")};
}

json::Value ClipboardLiveResponse::toJson() const {
  json::Value object{{"version", version}, {"head", head}, {"next", next}, {"items", json::Value::array()}};
  for (const Item& item : items) object["items"].push_back(item.toJson());
  if (accepted) object["accepted"] = accepted->text();
  return object;
}

namespace {

// The answer with its items read by `items` from the member "items".
template <typename Items>
ClipboardLiveResponse readResponse(const json::Value& value, Items items) {
  ClipboardLiveResponse response;
  response.version = json::read<std::uint8_t>(value, "version");
  if (const json::Value* accepted = clipboardLive::optionalMember(value, "accepted")) {
    response.accepted = json::read<encoding::Uuid>(*accepted);
  }
  response.head = json::read<std::uint64_t>(value, "head");
  response.next = json::read<std::uint64_t>(value, "next");
  response.items = items(json::member(value, "items"));
  return response;
}

}  // namespace

ClipboardLiveResponse ClipboardLiveResponse::fromJson(const json::Value& value) {
  return readResponse(value, json::RecordList<Item>::read);
}

ClipboardLiveResponse ClipboardLiveResponse::decode(ByteView answer) {
  // More items than a batch holds make the answer invalid, as `validate`
  // finds: those past the bound are read for their faults, not kept.
  json::RecordList<Item> items(mostItems);
  ClipboardLiveResponse response = readResponse(
      json::parseMembers(answer, {"version", "accepted", "head", "next"},
                         {"items", Item::readMembers, [&](const json::Value& item) { return items.add(item); }}),
      [&](const json::Value& list) { return std::move(items).take(list); });
  if (items.beyondMost()) fail(ClipboardLiveError::invalid);
  return response;
}

}  // namespace quillix
