#include "kit/clipboard/live/clipboard_live_projection.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <string_view>
#include <utility>

#include "platform/crypto/sha256.h"
#include "platform/encoding/big_endian.h"

namespace quillix::ClipboardLiveProjection {
namespace {

constexpr std::string_view label = "Quillix/clipboard-presentation/v1";

}  // namespace

encoding::Uuid presentationIdentifier(const encoding::Uuid& group, std::uint64_t epoch, const encoding::Uuid& sender,
                                      const encoding::Uuid& event) {
  Bytes input(label.begin(), label.end());
  input.push_back(0);
  group.appendTo(input);
  encoding::appendBigEndian(input, epoch);
  sender.appendTo(input);
  event.appendTo(input);
  const Bytes digest = crypto::sha256(input);
  encoding::Uuid::Raw raw;
  std::copy_n(digest.begin(), raw.size(), raw.begin());
  raw[6] = (raw[6] & 0x0F) | 0x50;  // version 5
  raw[8] = (raw[8] & 0x3F) | 0x80;  // the standard variant
  return encoding::Uuid(raw);
}

std::vector<ReceivedClipboard> merge(const std::vector<ReceivedClipboard>& first,
                                     const std::vector<ReceivedClipboard>& second, const encoding::Uuid& group,
                                     std::uint64_t epoch, std::uint64_t now) {
  std::set<std::pair<encoding::Uuid, encoding::Uuid>> taken;
  std::vector<ReceivedClipboard> merged;
  for (const auto* list : {&first, &second}) {
    for (const ReceivedClipboard& clip : *list) {
      if (now >= clip.expiresAt || !taken.emplace(clip.sender, clip.eventID()).second) continue;
      merged.push_back({presentationIdentifier(group, epoch, clip.sender, clip.eventID()), clip.sender, clip.text,
                        clip.expiresAt, clip.eventID()});
    }
  }
  // Raw bytes compare as the upper-case text does.
  std::ranges::stable_sort(merged, [](const ReceivedClipboard& a, const ReceivedClipboard& b) {
    return std::tie(a.expiresAt, a.id) < std::tie(b.expiresAt, b.id);
  });
  if (merged.size() > mostClips) merged.erase(merged.begin(), merged.end() - static_cast<std::ptrdiff_t>(mostClips));
  return merged;
}

}  // namespace quillix::ClipboardLiveProjection
