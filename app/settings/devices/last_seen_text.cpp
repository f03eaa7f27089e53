#include "app/settings/devices/last_seen_text.h"

namespace quillix {

std::string lastSeenText(std::uint64_t lastSeen, std::uint64_t now) {
  constexpr std::uint64_t kMinute = 60;
  constexpr std::uint64_t kHour = 60 * kMinute;
  constexpr std::uint64_t kDay = 24 * kHour;
  const std::uint64_t elapsed = now > lastSeen ? now - lastSeen : 0;
  if (elapsed < kMinute) return "刚刚";
  if (elapsed < kHour) return std::to_string(elapsed / kMinute) + " 分钟前";
  if (elapsed < kDay) return std::to_string(elapsed / kHour) + " 小时前";
  return std::to_string(elapsed / kDay) + " 天前";
}

}  // namespace quillix
