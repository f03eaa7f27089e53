#include "platform/clock/time_zone.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quillix {

std::string localTimeZoneName() {
  if (const char* zone = std::getenv("TZ"); zone != nullptr && *zone != '\0') {
    std::string_view name(zone);
    if (name.front() == ':') name.remove_prefix(1);
    if (!name.empty() && name.front() != '/') return std::string(name);
  }
  std::error_code error;
  const auto target = std::filesystem::read_symlink("/etc/localtime", error).string();
  constexpr std::string_view marker = "zoneinfo/";
  if (const auto at = target.find(marker); !error && at != std::string::npos) return target.substr(at + marker.size());
  return "UTC";
}

}  // namespace quillix
