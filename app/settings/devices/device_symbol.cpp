#include "app/settings/devices/device_symbol.h"

#include <string_view>

#include "app/settings/symbol_icons.h"

namespace quillix {

const char* deviceSymbolName(const GroupDeviceStatus& member) {
  return member.mobile() ? "iphone" : "desktopcomputer";
}

QIcon deviceSymbolIcon(const char* symbol, const QPalette& palette) {
  const bool phone = std::string_view(symbol) == "iphone";
  return QIcon::fromTheme(phone ? "phone" : "computer", symbolIcon(symbol, palette));
}

}  // namespace quillix
